// The drive letters MORVANE.EXE would give the volumes. It pairs the
// mounted volumes, in discovery order, with the free drives from A: up; which
// drives are free depends on the DOS it runs under. The tool assumes a plain
// DOS booted from a floppy with LASTDRIVE=Z: A: and B: are the floppy drives,
// DOS has given each FAT partition of the images a letter of its own, and
// every letter after those is free.
#pragma once
#include <cstddef>
#include <vector>

#include "partition_map.h"

namespace morvane {

// The partitions DOS gives letters to: FAT partitions, primary or logical.
size_t dosDriveCount(const std::vector<PartitionMap>& disks);

// The letter of the volume at index volumeIndex (0 for the first mounted),
// or 0 when the letters run out before it.
char driveLetterFor(size_t volumeIndex, size_t dosDrives);

}  // namespace morvane
