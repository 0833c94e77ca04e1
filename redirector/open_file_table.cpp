/*
 * Hands out and takes back the slots for opens without an SFT index, 255 to 270.
 */
#include "redirector/open_file_table.h"

#include "platform/resident.h"

RESIDENT OpenFileSlot openFileTable[openFileTableSize];

uint16_t freeUnindexedSlot()
{
    for (uint16_t index = sftSlotCount; index < openFileTableSize; ++index)
        if (openFileTable[index].fileNode == nullNode()) return index;
    return openFileTableSize;
}

void releaseUnindexedSlot(uint16_t slotIndex)
{
    // An indexed slot or a number past the table is left alone.
    if (slotIndex >= sftSlotCount && slotIndex < openFileTableSize) openFileTable[slotIndex] = OpenFileSlot{};
}
