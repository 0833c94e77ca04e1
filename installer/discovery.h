// Discovery of the HPFS partitions of the BIOS hard disks, once, at
// installation: every disk from 80h upward, every partition table reachable
// from its master boot record, extended partitions depth first. Each HPFS
// partition found is handed to mountVolume; the accepted ones fill
// volumeTable in the order they were found.
#pragma once
#include <stdint.h>

#include "disk/disk.h"

// Scans the partition table at the location's first sector (a whole disk or
// an extended partition).
void scanPartitionTable(const DiskLocation& location);

// Scans every BIOS hard disk; returns volumeCount afterwards.
uint16_t findVolumes();
