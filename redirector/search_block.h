// The first 35h bytes of a find request's disk transfer area: the search
// data block that DOS keeps between find first and find next, with
// everything needed to go on with the search, and the found entry behind it,
// a DOS directory entry that DOS builds the caller's view of the match from.
// Offsets are from the DTA's start.
//
// The block holds the counter before the root node: FreeDOS answers a find
// next itself, with "no more files", when the word at 0Dh is FFFFh, which a
// counter never is after a successful find, while the low word of a root
// node sector can be. Bytes 13h and 14h bind the search to its volume: DOS
// names no drive with a find next.
#pragma once
#include <stdint.h>

namespace searchBlock {
constexpr uint16_t tag = 0x00;               // D2h: ours, and bit 7 says "redirected drive" to DOS
constexpr uint16_t namePattern = 0x01;       // 8 bytes, zero bytes after a shorter pattern
constexpr uint16_t extensionPattern = 0x09;  // 3 bytes
constexpr uint16_t attributeMask = 0x0C;
constexpr uint16_t counter = 0x0D;      // 16 bits: where the next find next goes on
constexpr uint16_t rootNode = 0x0F;     // 32 bits: the searched directory's root DirectoryNode
constexpr uint16_t volumeIndex = 0x13;  // the volume's place in volumeTable
constexpr uint16_t volumeCheck = 0x14;  // the complement of volumeIndex
constexpr uint16_t bytes = 0x15;

constexpr uint8_t ownTag = 0xD2;
constexpr uint16_t namePatternBytes = 8;
constexpr uint16_t extensionPatternBytes = 3;
}  // namespace searchBlock

namespace foundEntry {
constexpr uint16_t name = 0x15;  // 11-byte FCB name
constexpr uint16_t attribute = 0x20;
constexpr uint16_t time = 0x2B;  // DOS time word, then the date word at 2Dh
constexpr uint16_t size = 0x31;  // 32 bits
constexpr uint16_t end = 0x35;   // the DTA bytes a find request may write end here
}  // namespace foundEntry
