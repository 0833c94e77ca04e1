// Little-endian stores and loads into byte buffers, the byte order of every
// on-disk field the builder writes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mkhpfs {

inline void put8(uint8_t* at, size_t offset, uint8_t value) { at[offset] = value; }

inline void put16(uint8_t* at, size_t offset, uint16_t value)
{
    at[offset] = static_cast<uint8_t>(value);
    at[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void put32(uint8_t* at, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint16_t get16(const uint8_t* at, size_t offset)
{
    return static_cast<uint16_t>(at[offset] | (at[offset + 1] << 8));
}

inline uint32_t get32(const uint8_t* at, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | at[offset + i];
    return value;
}

constexpr size_t sectorBytes = 512;

}  // namespace mkhpfs
