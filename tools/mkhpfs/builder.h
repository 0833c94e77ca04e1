// The builder's entry points: a description in, disk images and their
// manifest out, in memory or as files.
#pragma once
#include <string>
#include <vector>

#include "mkhpfs/description.h"
#include "mkhpfs/manifest.h"
#include "mkhpfs/sparse_image.h"

namespace mkhpfs {

struct BuildResult {
    std::vector<DiskImage> images;  // one per disk, in description order
    Manifest manifest;
};

// Builds every disk of the description. Throws DescriptionError for a fault
// in the description and std::runtime_error when a disk cannot hold what it
// is asked to (or mkfs.fat is missing for a FAT partition).
BuildResult build(const Description& description);

// Writes DIR/<disk>.img for every disk and DIR/manifest.json; DIR must exist.
void writeBuildResult(const BuildResult& result, const std::string& directory);

}  // namespace mkhpfs
