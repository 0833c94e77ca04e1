// The driver's only road to a disk: the geometry of a BIOS hard disk, reads
// of 512-byte sectors numbered from the start of a partition, and the one
// resident error line. Every read goes through the BIOS (INT 13h): with
// cylinder/head/sector addressing up to cylinder 1023, by sector number
// (extended INT 13h) past it when the BIOS has that, and not at all
// otherwise, so no read ever names a sector other than the one meant.
// Nothing here ever writes a disk.
#pragma once
#include <stdint.h>

#include "disk/sector_numbers.h"
#include "platform/far_ptr.h"

constexpr uint16_t sectorBytes = 512;

// Where a partition, or a whole BIOS disk, lies and how to address it. A
// partition's location is its disk's with only startSector changed.
struct DiskLocation {
    uint32_t startSector;      // absolute first sector; 0 for a whole disk
    uint16_t sectorsPerTrack;  // as the BIOS reports it (1-63)
    uint16_t headCount;        // the BIOS's highest head number plus 1
    uint8_t biosDrive;         // 80h is the first hard disk
    uint8_t extendedReads;     // 1 when the BIOS reads this disk by sector number (AH=41h said so)
};

constexpr uint32_t chsCylinders = 1024;  // what the 10 cylinder bits of CH and CL name

// The sectors of a disk that cylinder, head and sector reach: those below
// cylinder 1024. 0 for a geometry without sectors or heads, which addresses
// nothing.
inline uint32_t cylinderReach(const DiskLocation& location)
{
    return chsCylinders * location.sectorsPerTrack * location.headCount;
}

// Whether readSectors can reach an absolute sector of a disk: below the
// cylinder reach, or past it by sector number when the BIOS has extended
// reads. For the host tool, which reads the image file itself where the
// driver could.
inline bool reachable(const DiskLocation& location, uint64_t absolute)
{
    uint32_t reach = cylinderReach(location);
    return reach != 0 && (absolute < reach || location.extendedReads != 0);
}

// INT 13h AH=08h, then AH=41h: fills location for the whole disk, with
// whether the BIOS has extended reads. False when the disk does not exist
// or the BIOS reports an error.
bool getDiskGeometry(uint8_t drive, DiskLocation& location);

// count sectors from sector (counted from location's startSector) into
// destination with one BIOS call; no retry, never split. The count is the
// one call's, as AL holds it. AH=02h when the last sector lies at or below
// cylinder 1023, else AH=42h when the disk has extended reads (at most 127
// sectors), else false without a BIOS call. True on success.
bool readSectors(const DiskLocation& location, VolumeSector sector, uint8_t count, FarPtr destination);

// A new heap buffer of count sectors read from sector, or null.
// VolumeSector::none() gives null without a read or a message; a failed
// read shows "Disk read error". The caller releases the buffer.
void* loadSectors(const DiskLocation& location, VolumeSector sector, SectorCount count);

// The resident error line: "MORVANE: ", the message, "!", CR LF, straight to
// the screen, never through DOS.
void reportError(const char* message);
