// Builds one HPFS volume into a disk image: places every structure, writes
// the blocks, nodes and file data, and reports it all as a VolumeManifest.
//
// Placement, in this order: the volume's own structures and the directory
// band (system_area.h); then, from low sectors upward, the root's FileNode,
// and for each directory its DirectoryNodes (preorder from the root node,
// taken from the directory band while it has room, else on the next
// multiple of 4) followed by its entries in description order, each file as
// FileNode, data runs and AllocationNodes, each subdirectory as FileNode and
// then (recursively) its contents. A run never covers a bitmap: one that
// would is split around it.
#pragma once
#include <cstdint>
#include <string>

#include "mkhpfs/description.h"
#include "mkhpfs/manifest.h"
#include "mkhpfs/sparse_image.h"

namespace mkhpfs {

struct VolumePlacement : VolumeLocation {
    uint16_t heads = 16;
    uint16_t sectorsPerTrack = 63;
};

VolumeManifest buildHpfsVolume(const HpfsDescription& described, const VolumePlacement& where, DiskImage& image);

}  // namespace mkhpfs
