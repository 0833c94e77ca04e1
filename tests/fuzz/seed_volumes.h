// The disks the fuzz target starts from, built once per process: small
// healthy volumes of every shape (directory trees of several levels and a
// deep chain of directories, allocation trees of one and two levels, bitmaps
// over several bands, long and odd names, logical volumes behind extended
// partitions) and one volume for every damage flag of the image builder.
//
// Each seed lists the sectors the driver reads (partition tables, boot
// block, superblock, spare block, bitmap list and bitmaps, FileNodes,
// AllocationNodes, DirectoryNodes, the first sector of each file's data),
// taken from the builder's manifest, so that an input's patches land on
// them whatever bytes it holds.
//
// The kept inputs (corpus/, regressions/) name seeds and structures by
// number: a new seed goes at the end of the list, and an existing one keeps
// its description, or the kept inputs lose their meaning.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mkhpfs/builder.h"

namespace fuzzcase {

// Sectors of one structure, absolute on the seed's disk.
struct Structure {
    uint32_t sector;       // the first
    uint16_t bytes;        // 512, or 2048 for the 4-sector structures
    uint32_t volumeStart;  // the volume it belongs to (0 for partition tables)
    uint32_t volumeSectors;
    std::string kind;  // "mbr", "superblock", "dnode", ...
};

struct SeedDisk {
    std::string name;
    std::shared_ptr<const mkhpfs::BuildResult> built;  // one disk
    std::vector<Structure> structures;                 // never empty
};

// Every seed; the order is that of the inputs' first byte.
const std::vector<SeedDisk>& seedDisks();

}  // namespace fuzzcase
