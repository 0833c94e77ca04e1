// What MORVANE keeps per open file beside DOS's own SFT entry: the file's
// FileNode and the last run its reads found, in one slot per SFT index. The
// size and the position live in the SFT entry, which DOS owns.
#pragma once
#include <stdint.h>

struct OpenFileSlot {
    uint32_t fileNode;       // sector of the file's FileNode
    uint32_t runFileSector;  // the cached run: its first file sector,
    uint32_t runDiskSector;  // the volume sector holding it,
    uint32_t runLength;      // and its length; 0 when nothing is cached
};
static_assert(sizeof(OpenFileSlot) == 16, "OpenFileSlot layout");

// DOS has at most 255 SFT entries, numbered from 0: one slot each.
constexpr uint16_t openFileTableSize = 255;

// Indexed by SFT index; all zeros when the program goes resident. A slot is
// filled whole by an open and its run updated by every read; a close leaves
// it as it is, and the next open given the same SFT index overwrites it.
extern OpenFileSlot openFileTable[openFileTableSize];
