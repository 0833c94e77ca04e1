// Byte copies and fills inside the driver's own memory. The compiler's
// built-ins become inline code or a call to the C library's routines, which
// both targets have (platform/dos/runtime.cpp on DOS).
#pragma once
#include <stdint.h>

inline void copyBytes(void* destination, const void* source, uint16_t count)
{
    __builtin_memcpy(destination, source, count);
}

inline void fillBytes(void* destination, uint8_t value, uint16_t count) { __builtin_memset(destination, value, count); }

inline bool sameBytes(const void* a, const void* b, uint16_t count) { return __builtin_memcmp(a, b, count) == 0; }
