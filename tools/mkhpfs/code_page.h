// The volume's code page: a code page directory sector naming one code page
// (850, multilingual Latin 1) and the code page sector holding its table of
// upper-case forms for bytes 80h to FFh. Directory entries name it by index 0.
#pragma once
#include <cstdint>

namespace mkhpfs {

constexpr uint32_t codePageDirectorySignature = 0x494521F7u;
constexpr uint32_t codePageDataSignature = 0x894521F7u;
constexpr uint16_t codePageNumber = 850;
constexpr uint32_t codePageTableOffset = 32;  // the table's place in the code page sector

void writeCodePageDirectory(uint8_t* sector, uint32_t codePageSector);
void writeCodePageData(uint8_t* sector);

// The upper-case form of each byte from 80h to FFh in code page 850.
extern const uint8_t codePage850UpperCase[128];

}  // namespace mkhpfs
