// The resident cache of metadata sectors: copies of nodes the volume reader
// has read and checked (FileNodes, AllocationNodes, DirectoryNodes), kept
// between requests so that a listing, a lookup or a
// fragmented read does not read the same node again and again. An entry is
// keyed by BIOS drive, absolute sector and length, so one volume's or disk's
// sector is never handed out for another's. The least recently used entry
// of its size gives way to a new one. Only 1-sector and 4-sector reads are
// kept; file data never goes through the cache. The volumes are read-only
// and DOS never writes them, so an entry stays valid while MORVANE is
// resident. Nothing is cached while installing: the installation's heap
// takes in the cache's bytes (the bitmap list, read only to count the free
// space once, is not cached).
#pragma once
#include <stdint.h>

#include "disk/disk.h"

constexpr uint8_t cacheLargeSlots = 6;  // 4 sectors each: DirectoryNodes
constexpr uint8_t cacheSmallSlots = 4;  // 1 sector each: FileNodes, AllocationNodes
constexpr uint16_t cacheLargeSectors = 4;

// A new heap buffer holding a copy of the count sectors at sector when the
// cache has them; null otherwise (nothing is read). The caller releases it.
void* cachedSectors(const DiskLocation& location, VolumeSector sector, SectorCount count);

// Keeps a copy of count sectors just read from sector (bytes holds them),
// in place of the least recently used entry of that size. Counts other than
// 1 and 4 are not kept.
void keepSectors(const DiskLocation& location, VolumeSector sector, SectorCount count, const void* bytes);

// Forgets every entry.
void emptySectorCache();
