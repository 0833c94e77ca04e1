// A real-mode far address: segment:offset, stored in DOS records as the
// offset word followed by the segment word.
#pragma once
#include <stdint.h>

struct FarPtr {
    uint16_t offset;
    uint16_t segment;
};

constexpr FarPtr makeFarPtr(uint16_t segment, uint16_t offset) { return FarPtr{offset, segment}; }

// The 32-bit form used in DOS records: low word offset, high word segment.
constexpr FarPtr farPtrFromDword(uint32_t value)
{
    return FarPtr{static_cast<uint16_t>(value & 0xFFFFu), static_cast<uint16_t>(value >> 16)};
}
constexpr uint32_t farPtrToDword(FarPtr p) { return (static_cast<uint32_t>(p.segment) << 16) | p.offset; }

// Physical address of the byte a far pointer designates (segment * 16 + offset).
constexpr uint32_t linearAddress(FarPtr p) { return (static_cast<uint32_t>(p.segment) << 4) + p.offset; }

// Offset arithmetic only, as DOS does inside one record or array.
constexpr FarPtr farAdvance(FarPtr p, uint16_t bytes)
{
    return FarPtr{static_cast<uint16_t>(p.offset + bytes), p.segment};
}

// Moves all but the low 4 bits of the offset into the segment.
constexpr FarPtr normalizeFarPtr(FarPtr p)
{
    return FarPtr{static_cast<uint16_t>(p.offset & 0xFu), static_cast<uint16_t>(p.segment + (p.offset >> 4))};
}

constexpr bool operator==(FarPtr a, FarPtr b) { return a.offset == b.offset && a.segment == b.segment; }
constexpr bool operator!=(FarPtr a, FarPtr b) { return !(a == b); }
