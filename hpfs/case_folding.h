// Names are compared and shown without regard to case by turning only the
// letters a to z into A to Z; every other byte, 80h and above included, stays.
#pragma once
#include <stdint.h>

inline uint8_t upperCased(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 0x20) : c; }

inline void upperCaseInPlace(uint8_t* bytes, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) bytes[i] = upperCased(bytes[i]);
}
