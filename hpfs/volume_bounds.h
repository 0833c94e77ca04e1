// Node sectors taken from the disk are checked against the volume's size
// before they are read: a damaged pointer past the end would otherwise read
// the sectors of whatever follows the partition.
#pragma once
#include <stdint.h>

#include "disk/disk.h"
#include "hpfs/records.h"
#include "hpfs/volume.h"

// True when the node of count sectors at sector can be read: wholly inside
// the volume, or VolumeSector::none(), which the loaders refuse by
// themselves. Otherwise shows the loader's line for a bad node of that kind.
inline bool nodeOnVolume(const VolumeRecord& volume, VolumeSector sector, const char* badNodeMessage,
                         SectorCount count = sectors(1))
{
    const VolumeSector end = volumeEnd(volume);
    if (sector.isNone() || (sector < end && count <= end - sector)) return true;
    reportError(badNodeMessage);
    return false;
}

// The same for a DirectoryNode, 4 sectors.
inline bool directoryNodeOnVolume(const VolumeRecord& volume, VolumeSector sector)
{
    return nodeOnVolume(volume, sector, "Bad directory node", sectors(directoryNodeSectors));
}
