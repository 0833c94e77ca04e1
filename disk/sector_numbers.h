// Numbers that say what they count. A sector of the volume, a sector of a
// file, a count of sectors and a byte position in a file are all 32-bit
// numbers on disk; as types of their own they cannot be mixed up: a byte
// position has to be turned into a file sector (sectorOf) before it can be
// mapped, and only a count can be added to a sector.
//
// Each is a plain record of one uint32_t: trivially copyable, zero when
// zero-initialized, and as cheap to pass and compare as the bare number.
// none() is the one "no such sector" value of both sector types.
#pragma once
#include <stdint.h>

constexpr uint32_t noSectorValue = 0xFFFFFFFFu;
constexpr uint16_t sectorShift = 9;  // 512-byte sectors

// How many sectors.
struct SectorCount {
    uint32_t value;

    constexpr bool operator==(SectorCount other) const { return value == other.value; }
    constexpr bool operator!=(SectorCount other) const { return value != other.value; }
    constexpr bool operator<(SectorCount other) const { return value < other.value; }
    constexpr bool operator<=(SectorCount other) const { return value <= other.value; }
};

// The operations both sector numbers share, on a record of one uint32_t.
template <typename Sector>
struct SectorNumber {
    uint32_t value;

    static constexpr Sector at(uint32_t number) { return Sector{{number}}; }
    static constexpr Sector none() { return Sector{{noSectorValue}}; }

    constexpr bool isNone() const { return value == noSectorValue; }
    constexpr bool operator==(Sector other) const { return value == other.value; }
    constexpr bool operator!=(Sector other) const { return value != other.value; }
    constexpr bool operator<(Sector other) const { return value < other.value; }
    constexpr bool operator<=(Sector other) const { return value <= other.value; }

    // A sector count further on; the caller keeps it below noSector.
    constexpr Sector operator+(SectorCount count) const { return at(value + count.value); }
    // The sectors from other up to this one (other must not lie beyond).
    constexpr SectorCount operator-(Sector other) const { return SectorCount{value - other.value}; }
};

// A sector of a volume, counted from the volume's first sector (its boot
// block).
struct VolumeSector : SectorNumber<VolumeSector> {};

// A sector of a file's data, counted from the file's first byte.
struct FileSector : SectorNumber<FileSector> {};

// A byte's place in a file, counted from its first byte.
struct BytePosition {
    uint32_t value;

    constexpr bool operator==(BytePosition other) const { return value == other.value; }
    constexpr bool operator!=(BytePosition other) const { return value != other.value; }
    constexpr bool operator<(BytePosition other) const { return value < other.value; }
    constexpr bool operator<=(BytePosition other) const { return value <= other.value; }
    constexpr BytePosition operator+(uint32_t bytes) const { return BytePosition{value + bytes}; }
};

// The file sector that holds the byte, and the byte's offset inside it.
constexpr FileSector sectorOf(BytePosition position) { return FileSector::at(position.value >> sectorShift); }
constexpr uint16_t offsetInSector(BytePosition position)
{
    return static_cast<uint16_t>(position.value & ((1u << sectorShift) - 1));
}
// The first byte of a file sector.
constexpr BytePosition positionOf(FileSector sector) { return BytePosition{sector.value << sectorShift}; }
// The sectors that hold size bytes.
constexpr SectorCount sectorsFor(uint32_t bytes)
{
    return SectorCount{(bytes >> sectorShift) + ((bytes & ((1u << sectorShift) - 1)) != 0 ? 1u : 0u)};
}
