/*
 * Compares names through a 256-byte upper-case table, whose upper half a code page can replace.
 */
#include "name_order.h"

namespace morvane::check {

NameOrder::NameOrder()
{
    for (int c = 0; c < 256; ++c) upper_[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
}

void NameOrder::setCodePageTable(const uint8_t* table)
{
    // Reads 128 bytes from table, entry 0 standing for byte 80h.
    for (int c = 0x80; c < 0x100; ++c) upper_[c] = table[c - 0x80];
}

int NameOrder::compare(const uint8_t* a, uint8_t aLength, const uint8_t* b, uint8_t bLength) const
{
    uint8_t shorter = aLength < bLength ? aLength : bLength;
    for (uint8_t i = 0; i < shorter; ++i) {
        int difference = upper_[a[i]] - upper_[b[i]];
        if (difference != 0) return difference;
    }
    // AB against ABC gives 2 - 3 = -1.
    return aLength - bLength;
}

}  // namespace morvane::check
