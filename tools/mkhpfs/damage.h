// Damage flags: deliberate faults patched into a finished image so that the
// reader's hardening can be tested. Each flag changes as few bytes as it can
// and records what it changed in the manifest. The flags are listed, with
// their arguments, in docs/image-builder.md.
#pragma once
#include <string>
#include <vector>

#include "mkhpfs/description.h"
#include "mkhpfs/manifest.h"
#include "mkhpfs/sparse_image.h"

namespace mkhpfs {

// Every flag a volume accepts, and every flag a partition table accepts.
const std::vector<std::string>& volumeDamageFlags();
const std::vector<std::string>& tableDamageFlags();

// Applies one volume flag; throws DescriptionError when the flag is unknown
// or its target does not exist in the volume.
void applyVolumeDamage(const DamageDescription& damage, VolumeManifest& volume, DiskImage& image, DiskManifest& disk);

// Applies one partition table flag to the table at tableSector (sector 0 for
// the MBR, the first sector of an extended partition otherwise).
void applyTableDamage(const DamageDescription& damage, uint64_t tableSector, DiskImage& image, DiskManifest& disk);

}  // namespace mkhpfs
