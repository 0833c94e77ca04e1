#include "hpfs/volume.h"
#include "platform/bytes.h"
#include "platform/owned_block.h"

namespace {

constexpr uint16_t bitmapSectors = 4;
constexpr uint16_t bitmapBytes = 2048;
constexpr uint32_t sectorsPerBitmap = 16384;
constexpr uint16_t pointersPerListPart = 512;  // one 4-sector part of the bitmap list
constexpr uint32_t largestBitmapCount = 8192;  // 64 GB, the largest volume HPFS holds

uint16_t setBitsOf(const uint8_t* bytes, uint16_t count)
{
    static const uint8_t nibbleBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    uint16_t total = 0;
    for (uint16_t i = 0; i < count; ++i)
        total = static_cast<uint16_t>(total + nibbleBits[bytes[i] & 0xF] + nibbleBits[bytes[i] >> 4]);
    return total;
}

// A 4-sector block (a bitmap, a part of the bitmap list) at sector lies
// wholly inside the volume: a damaged pointer past its end would read
// whatever follows the partition.
bool blockOnVolume(const VolumeRecord& record, uint32_t sector)
{
    return sector != 0 && sector < record.sectorCount && record.sectorCount - sector >= bitmapSectors;
}

// Adds the free sectors of the bitmaps that entries first .. end - 1 of the
// bitmap list name, from the list part holding them. A pointer that is 0 or
// lies outside the volume is reported and passed over, an unreadable bitmap
// counts nothing. In a part after the first one such a pointer, or an
// unreadable bitmap, ends the count (false): the list is damaged there, and
// whatever follows it is no list.
bool countListPart(const VolumeRecord& record, const uint8_t* list, uint32_t first, uint32_t end, uint32_t& total)
{
    const bool firstPart = first == 0;
    for (uint32_t i = first; i < end; ++i) {
        uint32_t bitmapSector = le32At(list, static_cast<uint16_t>((i - first) * 4));
        if (!blockOnVolume(record, bitmapSector)) {
            reportError("bad bit map pointer");
            if (!firstPart) return false;
            continue;
        }
        OwnedBlock<uint8_t> bitmap(static_cast<uint8_t*>(loadSectors(record.location, bitmapSector, bitmapSectors)));
        if (!bitmap) {
            if (!firstPart) return false;
            continue;
        }
        total += setBitsOf(bitmap.get(), bitmapBytes);
    }
    return true;
}

}  // namespace

// A volume of more than 512 bitmaps has a longer bitmap list: its entries
// 512 to 1023 are in the 4 sectors after the first 4, and so on. Each part is
// read on its own, so no entry is ever taken from outside a buffer. A damaged
// sector count cannot make the count endless: HPFS volumes end at 64 GB
// (8192 bitmaps), and the parts after the first are only read while they
// are sound.
void countFreeSectors(VolumeRecord& record)
{
    if (record.freeSectors != notCounted) return;
    uint32_t bitmapCount = (record.sectorCount + (sectorsPerBitmap - 1)) >> 14;
    if (bitmapCount > largestBitmapCount) bitmapCount = largestBitmapCount;
    uint32_t total = 0;
    for (uint32_t first = 0; first < bitmapCount; first += pointersPerListPart) {
        uint32_t partSector = record.bitmapListSector + (first / pointersPerListPart) * bitmapSectors;
        if (!blockOnVolume(record, partSector)) {
            reportError("bad bit map pointer");
            break;
        }
        OwnedBlock<uint8_t> list(static_cast<uint8_t*>(loadSectors(record.location, partSector, bitmapSectors)));
        if (!list) break;
        uint32_t end = bitmapCount - first > pointersPerListPart ? first + pointersPerListPart : bitmapCount;
        if (!countListPart(record, list.get(), first, end, total)) break;
    }
    record.freeSectors = total;
}
