// Builds one whole disk: its partition tables (the MBR and the table of
// every extended partition), the HPFS volumes and FAT partitions inside, and
// the damage the description asks for.
#pragma once
#include <vector>

#include "mkhpfs/description.h"
#include "mkhpfs/manifest.h"
#include "mkhpfs/sparse_image.h"

namespace mkhpfs {

struct BuiltDisk {
    DiskImage image;
    DiskManifest manifest;
    std::vector<VolumeManifest> volumes;  // scan order
};

// firstVolume is the index the disk's first HPFS volume gets in the manifest.
BuiltDisk buildDisk(const DiskDescription& described, int diskIndex, int firstVolume);

}  // namespace mkhpfs
