// Byte copies and fills inside the driver's own memory, and little-endian
// fields read out of disk buffers. The compiler's built-ins become inline code
// or a call to the C library's routines, which both targets have
// (platform/dos/runtime.cpp on DOS).
#pragma once
#include <stdint.h>

inline void copyBytes(void* destination, const void* source, uint16_t count)
{
    __builtin_memcpy(destination, source, count);
}

inline void fillBytes(void* destination, uint8_t value, uint16_t count) { __builtin_memset(destination, value, count); }

inline bool sameBytes(const void* a, const void* b, uint16_t count) { return __builtin_memcmp(a, b, count) == 0; }

// The little-endian 16-bit and 32-bit values at offset of a buffer, whatever
// the buffer's alignment.
inline uint16_t le16At(const void* buffer, uint16_t offset)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer) + offset;
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline uint32_t le32At(const void* buffer, uint16_t offset)
{
    return le16At(buffer, offset) | (static_cast<uint32_t>(le16At(buffer, static_cast<uint16_t>(offset + 2))) << 16);
}
