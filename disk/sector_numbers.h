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

// What every one of them has: the number, and comparisons with its own kind
// only.
template <typename Self>
struct Number {
    uint32_t value;

    constexpr bool operator==(Self other) const { return value == other.value; }
    constexpr bool operator!=(Self other) const { return value != other.value; }
    constexpr bool operator<(Self other) const { return value < other.value; }
    constexpr bool operator<=(Self other) const { return value <= other.value; }
};

// How many sectors.
struct SectorCount : Number<SectorCount> {};
constexpr SectorCount sectors(uint32_t count) { return SectorCount{{count}}; }

// The operations both sector numbers share.
template <typename Sector>
struct SectorNumber : Number<Sector> {
    static constexpr Sector at(uint32_t number) { return Sector{{{number}}}; }
    static constexpr Sector none() { return at(noSectorValue); }

    constexpr bool isNone() const { return this->value == noSectorValue; }
    // A sector count further on; the caller keeps it below none().
    constexpr Sector operator+(SectorCount count) const { return at(this->value + count.value); }
    // The sectors from other up to this one (other must not lie beyond).
    constexpr SectorCount operator-(Sector other) const { return sectors(this->value - other.value); }
};

// A sector of a volume, counted from the volume's first sector (its boot
// block).
struct VolumeSector : SectorNumber<VolumeSector> {};

// A sector of a file's data, counted from the file's first byte.
struct FileSector : SectorNumber<FileSector> {};

// A byte's place in a file, counted from its first byte.
struct BytePosition : Number<BytePosition> {
    static constexpr BytePosition at(uint32_t offset) { return BytePosition{{offset}}; }
    constexpr BytePosition operator+(uint32_t bytes) const { return at(value + bytes); }
};

// The file sector that holds the byte, and the byte's offset inside it.
constexpr FileSector sectorOf(BytePosition position) { return FileSector::at(position.value >> sectorShift); }
constexpr uint16_t offsetInSector(BytePosition position)
{
    return static_cast<uint16_t>(position.value & ((1u << sectorShift) - 1));
}
// The first byte of a file sector.
constexpr BytePosition positionOf(FileSector sector) { return BytePosition::at(sector.value << sectorShift); }
// The sectors that hold size bytes.
constexpr SectorCount sectorsFor(uint32_t bytes)
{
    return sectors((bytes >> sectorShift) + ((bytes & ((1u << sectorShift) - 1)) != 0 ? 1u : 0u));
}
