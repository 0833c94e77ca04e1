// What MORVANE keeps per open file beside DOS's own SFT entry: the file's
// FileNode and the last run its reads found, in one slot per SFT index, and a
// few slots more for the opens that come without one (MS-DOS's FCB opens,
// with the SDA's SFT index FFFFh). The size and the position live in the SFT
// entry, which DOS owns; the entry's startCluster names the slot.
#pragma once
#include <stdint.h>

#include "hpfs/records.h"

struct OpenFileSlot {
    VolumeSector fileNode;       // sector of the file's FileNode
    FileSector runFileSector;    // the cached run: its first file sector,
    VolumeSector runDiskSector;  // the volume sector holding it,
    SectorCount runLength;       // and its length; 0 when nothing is cached
};
static_assert(sizeof(OpenFileSlot) == 16, "OpenFileSlot layout");

// DOS has at most 255 SFT entries, numbered from 0: one slot each.
constexpr uint16_t sftSlotCount = 255;
// Opens without an SFT index share these; more FCB files open at once are refused.
constexpr uint16_t unindexedSlotCount = 16;
constexpr uint16_t openFileTableSize = sftSlotCount + unindexedSlotCount;

// All zeros when the program goes resident. A slot is filled whole by an
// open and its run updated by every read. A slot of an SFT index is left as
// it is by a close, and the next open given the same index overwrites it; an
// unindexed slot is in use while its fileNode is not nullNode() and is given back by
// the close that ends its file.
extern OpenFileSlot openFileTable[openFileTableSize];

// A free unindexed slot, or openFileTableSize when all are in use.
uint16_t freeUnindexedSlot();
// Gives the slot back when it is an unindexed one.
void releaseUnindexedSlot(uint16_t slotIndex);
