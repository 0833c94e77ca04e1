// Node sectors taken from the disk are checked against the volume's size
// before they are read: a damaged pointer past the end would otherwise read
// the sectors of whatever follows the partition.
#pragma once
#include <stdint.h>

#include "disk/disk.h"
#include "hpfs/volume.h"

// True when the node at sector can be read: inside the volume, or noSector,
// which the loaders refuse by themselves. Otherwise shows the loader's line
// for a bad node of that kind.
inline bool nodeOnVolume(const VolumeRecord& volume, uint32_t sector, const char* badNodeMessage)
{
    if (sector < volume.sectorCount || sector == noSector) return true;
    reportError(badNodeMessage);
    return false;
}
