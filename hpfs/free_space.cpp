#include "hpfs/volume.h"
#include "platform/bytes.h"
#include "platform/heap.h"

namespace {

constexpr uint16_t bitmapSectors = 4;
constexpr uint16_t bitmapBytes = 2048;
constexpr uint32_t sectorsPerBitmap = 16384;
constexpr uint16_t pointersPerListPart = 512;  // one 4-sector part of the bitmap list

uint16_t setBitsOf(const uint8_t* bytes, uint16_t count)
{
    static const uint8_t nibbleBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    uint16_t total = 0;
    for (uint16_t i = 0; i < count; ++i) total = static_cast<uint16_t>(total + nibbleBits[bytes[i] & 0xF] + nibbleBits[bytes[i] >> 4]);
    return total;
}

// The free sectors one bitmap marks, every one of its bits counted; 0 for a
// damaged pointer or an unreadable bitmap (both reported).
uint32_t freeInBitmap(const VolumeRecord& record, uint32_t bitmapSector)
{
    if (bitmapSector == 0) {
        reportError("bad bit map pointer");
        return 0;
    }
    uint8_t* bitmap = static_cast<uint8_t*>(loadSectors(record.location, bitmapSector, bitmapSectors));
    if (bitmap == nullptr) return 0;
    uint32_t free = setBitsOf(bitmap, bitmapBytes);
    heap::release(bitmap);
    return free;
}

}  // namespace

// A volume of more than 512 bitmaps has a longer bitmap list: its entries
// 512 to 1023 are in the 4 sectors after the first 4, and so on. Each part is
// read on its own, so no entry is ever taken from outside a buffer.
void countFreeSectors(VolumeRecord& record)
{
    if (record.freeSectors != notCounted) return;
    uint32_t bitmapCount = (record.sectorCount + (sectorsPerBitmap - 1)) >> 14;
    uint32_t total = 0;
    for (uint32_t first = 0; first < bitmapCount; first += pointersPerListPart) {
        uint32_t partSector = record.bitmapListSector + (first / pointersPerListPart) * bitmapSectors;
        uint8_t* list = static_cast<uint8_t*>(loadSectors(record.location, partSector, bitmapSectors));
        if (list == nullptr) break;
        for (uint32_t i = first; i < bitmapCount && i < first + pointersPerListPart; ++i)
            total += freeInBitmap(record, le32At(list, static_cast<uint16_t>((i - first) * 4)));
        heap::release(list);
    }
    record.freeSectors = total;
}
