// Numbers that say what they count. A sector of the volume, a sector of a
// file, a count of sectors and a byte position in a file are all 32-bit
// numbers on disk; as types of their own they cannot be mixed up: a byte
// position has to be turned into a file sector (sectorOf) before it can be
// mapped, and only a count can be added to a sector.
//
// Each is a plain record of one uint32_t: trivially copyable, zero when
// zero-initialized, and as cheap to pass and compare as the bare number.
// none() is the driver's one "no such sector" result of both sector types.
// Named values are functions (none(), sectors(n)) rather than constants of
// these types: for a constant record the 16-bit build's -Os loads the value
// from memory at each use instead of folding it in.
#pragma once
#include <stdint.h>

constexpr uint32_t noSectorValue = 0xFFFFFFFFu;
constexpr uint16_t sectorShift = 9;  // 512-byte sectors

// Each kind marks itself with IsNumber; two numbers compare only when they
// are of one kind. The types have no base class, so that packed on-disk
// records can hold them as fields.
template <typename T, typename = typename T::IsNumber>
constexpr bool operator==(T a, T b)
{
    return a.value == b.value;
}
template <typename T, typename = typename T::IsNumber>
constexpr bool operator!=(T a, T b)
{
    return a.value != b.value;
}
template <typename T, typename = typename T::IsNumber>
constexpr bool operator<(T a, T b)
{
    return a.value < b.value;
}
template <typename T, typename = typename T::IsNumber>
constexpr bool operator<=(T a, T b)
{
    return a.value <= b.value;
}
template <typename T, typename = typename T::IsNumber>
constexpr bool operator>(T a, T b)
{
    return a.value > b.value;
}
template <typename T, typename = typename T::IsNumber>
constexpr bool operator>=(T a, T b)
{
    return a.value >= b.value;
}

// How many sectors.
struct SectorCount {
    using IsNumber = void;
    uint32_t value;

    constexpr SectorCount operator+(SectorCount other) const { return SectorCount{value + other.value}; }
};
constexpr SectorCount sectors(uint32_t count) { return SectorCount{count}; }

// A sector number; Kind tells what it is counted from.
template <typename Kind>
struct SectorNumber {
    using IsNumber = void;
    uint32_t value;

    static constexpr SectorNumber at(uint32_t number) { return SectorNumber{number}; }
    static constexpr SectorNumber none() { return at(noSectorValue); }

    constexpr bool isNone() const { return value == noSectorValue; }
    // A sector count further on; the caller keeps it below none().
    constexpr SectorNumber operator+(SectorCount count) const { return at(value + count.value); }
    // The sectors from other up to this one (other must not lie beyond).
    constexpr SectorCount operator-(SectorNumber other) const { return sectors(value - other.value); }
};

// A sector of a volume, counted from the volume's first sector (its boot
// block).
struct OfVolume;
using VolumeSector = SectorNumber<OfVolume>;

// A sector of a file's data, counted from the file's first byte.
struct OfFile;
using FileSector = SectorNumber<OfFile>;

// A byte's place in a file, counted from its first byte.
struct BytePosition {
    using IsNumber = void;
    uint32_t value;

    static constexpr BytePosition at(uint32_t offset) { return BytePosition{offset}; }
    constexpr BytePosition operator+(uint32_t bytes) const { return at(value + bytes); }
    // The bytes from other up to this position (other must not lie beyond).
    constexpr uint32_t operator-(BytePosition other) const { return value - other.value; }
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
