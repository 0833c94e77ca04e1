// Builds one HPFS volume into a disk image: places every structure, writes
// the blocks, nodes and file data, and reports it all as a VolumeManifest.
//
// Placement, in this order: sectors 0-15 boot block and boot area, 16
// superblock, 17 spare block, 18-21 bitmap list, 22-25 bad-block list, then
// bitmap 0; bitmap i >= 1 sits at the start of its own band (sector
// i x 16384) when it fits there. Everything else is handed out from low
// sectors upward: the root's FileNode, then for each directory its
// DirectoryNodes (preorder from the root node) followed by its entries in
// description order, each file as FileNode, AllocationNodes and data runs,
// each subdirectory as FileNode and then (recursively) its contents.
#pragma once
#include <cstdint>
#include <string>

#include "mkhpfs/description.h"
#include "mkhpfs/disk_image.h"
#include "mkhpfs/manifest.h"

namespace mkhpfs {

struct VolumePlacement {
    std::string name;
    int disk = 0;
    uint8_t partitionType = 0x07;
    uint64_t start = 0;       // absolute first sector on the disk
    uint32_t sectorCount = 0;
    uint16_t heads = 16;
    uint16_t sectorsPerTrack = 63;
};

VolumeManifest buildHpfsVolume(const HpfsSpec& spec, const VolumePlacement& where, DiskImage& image);

}  // namespace mkhpfs
