#include "disk/sector_cache.h"

#include "platform/bytes.h"
#include "platform/heap.h"
#include "platform/resident.h"

namespace {

struct CacheEntry {
    uint32_t absoluteSector;
    uint16_t lastUse;  // the use clock when the entry was last read or filled
    uint8_t biosDrive;
    uint8_t sectorCount;  // 0: the slot is empty
};

constexpr uint8_t slotCount = cacheLargeSlots + cacheSmallSlots;
constexpr uint16_t largeSlotBytes = cacheLargeSectors * sectorBytes;

// Slots 0 .. cacheLargeSlots - 1 hold 4 sectors, the others 1.
RESIDENT CacheEntry entries[slotCount];
RESIDENT uint16_t useClock;

// The slots' bytes are zeroed data, not resident state: a slot's bytes only
// count while its entry says so.
uint8_t slotArea[cacheLargeSlots * largeSlotBytes + cacheSmallSlots * sectorBytes];

uint8_t* bytesOf(uint8_t slot)
{
    if (slot < cacheLargeSlots) return slotArea + static_cast<uint16_t>(slot * largeSlotBytes);
    constexpr uint16_t smallSlotsStart = cacheLargeSlots * largeSlotBytes;
    return slotArea + smallSlotsStart + static_cast<uint16_t>((slot - cacheLargeSlots) * sectorBytes);
}

// The slot to fill among first .. end - 1: an empty one, else the one unused
// for longest (the clock counts modulo 65536, so age is the distance back
// from it).
uint8_t victimAmong(uint8_t first, uint8_t end)
{
    uint8_t victim = first;
    uint16_t oldest = 0;
    for (uint8_t i = first; i < end; ++i) {
        if (entries[i].sectorCount == 0) return i;
        uint16_t age = static_cast<uint16_t>(useClock - entries[i].lastUse);
        if (age >= oldest) {
            oldest = age;
            victim = i;
        }
    }
    return victim;
}

}  // namespace

void* cachedSectors(const DiskLocation& location, VolumeSector sector, SectorCount count)
{
    uint32_t absolute = location.startSector + sector.value;
    for (uint8_t i = 0; i < slotCount; ++i) {
        CacheEntry& entry = entries[i];
        if (entry.sectorCount != count.value || entry.biosDrive != location.biosDrive ||
            entry.absoluteSector != absolute)
            continue;
        uint16_t size = static_cast<uint16_t>(count.value * sectorBytes);
        void* copy = heap::allocate(size);
        if (copy == nullptr) return nullptr;
        copyBytes(copy, bytesOf(i), size);
        entry.lastUse = ++useClock;
        return copy;
    }
    return nullptr;
}

void keepSectors(const DiskLocation& location, VolumeSector sector, SectorCount count, const void* bytes)
{
    uint8_t slot;
    if (count == sectors(cacheLargeSectors))
        slot = victimAmong(0, cacheLargeSlots);
    else if (count == sectors(1))
        slot = victimAmong(cacheLargeSlots, slotCount);
    else
        return;
    copyBytes(bytesOf(slot), bytes, static_cast<uint16_t>(count.value * sectorBytes));
    CacheEntry& entry = entries[slot];
    entry.absoluteSector = location.startSector + sector.value;
    entry.biosDrive = location.biosDrive;
    entry.sectorCount = static_cast<uint8_t>(count.value);
    entry.lastUse = ++useClock;
}

void emptySectorCache()
{
    for (CacheEntry& entry : entries) entry.sectorCount = 0;
}
