// One mounted HPFS volume, and the resident table of them. Discovery writes a
// record's location; mountVolume checks the partition and fills the rest;
// countFreeSectors counts its free space once, when it gets a drive letter.
// After installation the records are only read (apart from the find engine
// upper-casing label in place).
#pragma once
#include <stdint.h>

#include "disk/disk.h"
#include "hpfs/case_folding.h"

constexpr SectorCount notCounted() { return sectors(0xFFFFFFFFu); }
constexpr uint16_t labelBytes = 12;

struct VolumeRecord {
    VolumeSector rootFnode;         // sector of the root directory's FileNode
    SectorCount sectorCount;        // sectors in the volume
    VolumeSector bitmapListSector;  // first of the 4 sectors of the bitmap list
    SectorCount freeSectors;        // notCounted() until countFreeSectors
    uint16_t labelLength;           // significant bytes of label, 0 for none
    uint8_t label[labelBytes];      // NAME.EXT: 8 name bytes, a dot, 3 extension bytes
    // Which of the shared upper-case tables (hpfs/code_page.h) holds the
    // code page's upper-case forms of bytes 80h to FFh: volumes of one code
    // page share one table. 0 is the table of each byte itself.
    uint8_t upperCaseTable;
    DiskLocation location;  // where the partition lies; every read goes through it
};

constexpr uint16_t volumeTableSize = 20;

extern VolumeRecord volumeTable[volumeTableSize];

// The sector just past the volume's last one.
inline VolumeSector volumeEnd(const VolumeRecord& record) { return VolumeSector::at(0) + record.sectorCount; }
extern uint16_t volumeCount;  // records 0 .. volumeCount - 1 are mounted

// Checks the partition at record.location (boot block, superblock, spare
// block), prints the mount errors and warnings on standard output, and on
// acceptance fills the record. True when the volume is accepted.
bool mountVolume(VolumeRecord& record);

// Sets freeSectors from the free-space bitmaps unless it is already counted.
void countFreeSectors(VolumeRecord& record);
