// What an input of the fuzz target says: which seed disk, how the DOS
// session goes, and patches aimed at the structures the driver reads. Every
// byte string is a valid input, so that libFuzzer's own mutations always
// give a disk:
//
//   byte 0    the seed disk, modulo the number of seeds
//   byte 1    session options (below)
//   then patches, up to maxPatches, each
//     2 bytes  structure of the seed, little-endian, modulo their number
//     2 bytes  byte offset inside it, little-endian, modulo its size
//     1 byte   kind in bits 6-7:
//       0 raw      bits 0-5 + 1 bytes follow and are written as they are
//       1 pointer  bytes j and d follow: the 32-bit volume-relative first
//                  sector of structure j, plus d as a signed byte
//       2 number   a byte k follows: the 32-bit edge value k (modulo their
//                  number) of edgeValues()
//       3 fail     the sector at the offset fails every read
//   A patch is cut at its structure's end; a patch the input's end cuts
//   short is dropped.
//
// Options: bit 0 DOS 3.30 instead of 5.00; bits 1-2 the read sizes of the
// session; bit 3 only one drive letter free for MORVANE.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "seed_volumes.h"

namespace fuzzcase {

constexpr size_t maxPatches = 64;

struct Patch {
    uint32_t sector;             // absolute on the disk
    uint16_t offset;             // inside that sector
    std::vector<uint8_t> bytes;  // empty for a failing sector
    bool failsReads = false;
};

struct SessionOptions {
    bool dos3 = false;
    uint8_t readSizes = 0;  // 0 to 3
    bool oneFreeDrive = false;
};

struct FuzzInput {
    size_t seed = 0;
    SessionOptions options;
    std::vector<Patch> patches;  // sector-sized pieces, in input order
};

FuzzInput decodeInput(const uint8_t* data, size_t size);

// The 32-bit values a number patch writes: sizes and offsets at the edges
// of what nodes and volumes hold, the volume's own sector count around its
// end, and values whose sum with the volume's start wraps.
std::vector<uint32_t> edgeValues(const Structure& target);

}  // namespace fuzzcase
