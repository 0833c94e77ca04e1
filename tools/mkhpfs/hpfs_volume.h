// Builds one HPFS volume into a disk image: places every structure, writes
// the blocks, nodes and file data, and reports it all as a VolumeManifest.
//
// Placement, in this order: sectors 0-15 boot block and boot area, 16
// superblock, 17 spare block, 18-21 bitmap list (longer beyond 512 bitmaps),
// 22-25 bad-block list, then bitmap 0. Bitmap 1 starts band 1; from there
// on the bitmaps of bands 2k and 2k+1 sit side by side at the boundary
// between them, the even band's at its end and the odd band's at its start,
// so that free space runs for up to two bands. A bitmap whose place lies
// beyond the volume's end is placed like any other structure. Everything else is
// handed out from low sectors upward: the root's FileNode, then for each
// directory its DirectoryNodes (preorder from the root node) followed by its
// entries in description order, each file as FileNode, data runs and
// AllocationNodes, each subdirectory as FileNode and then (recursively) its
// contents. A run never covers a bitmap: one that would is split around it.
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

VolumeManifest buildHpfsVolume(const HpfsSpec& described, const VolumePlacement& where, DiskImage& image);

}  // namespace mkhpfs
