// The order names sort in inside a directory: byte by byte after each byte
// is upper-cased, a-z as A-Z and bytes 80h-FFh through the volume's code
// page table; the first differing pair decides by unsigned difference, and
// a name sorts before the longer names it is a prefix of.
#pragma once
#include <cstdint>

namespace morvane::check {

class NameOrder {
public:
    NameOrder();  // a-z folded only, until a code page table is set
    // table: the upper-case form of each byte 80h-FFh.
    void setCodePageTable(const uint8_t* table);
    uint16_t codePage() const { return codePage_; }
    void setCodePage(uint16_t codePage) { codePage_ = codePage; }

    // Below 0, 0 or above 0 as a sorts before, equal to or after b.
    int compare(const uint8_t* a, uint8_t aLength, const uint8_t* b, uint8_t bLength) const;

private:
    uint8_t upper_[256];
    uint16_t codePage_ = 0;
};

}  // namespace morvane::check
