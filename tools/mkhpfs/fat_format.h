// A FAT partition formatted by mkfs.fat (dosfstools), run as an external
// program with a fixed volume id and --invariant so that the bytes are the
// same on every run.
#pragma once
#include <cstdint>

#include "mkhpfs/description.h"
#include "mkhpfs/sparse_image.h"

namespace mkhpfs {

struct FatPlacement {
    uint8_t type = 0x06;
    uint64_t start = 0;  // absolute first sector
    uint64_t sectors = 0;
    uint16_t heads = 16;
    uint16_t sectorsPerTrack = 63;
};

// FAT width for a partition type when the description does not give one.
int fatBitsForType(uint8_t type);

// Path of mkfs.fat: $MKFS_FAT if set, else the first of /usr/sbin/mkfs.fat,
// /sbin/mkfs.fat that exists; empty when there is none.
std::string findMkfsFat();

// Formats the partition inside the image; throws std::runtime_error when
// mkfs.fat is missing or fails.
void formatFatPartition(const FatDescription& described, const FatPlacement& where, DiskImage& image);

}  // namespace mkhpfs
