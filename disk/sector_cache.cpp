#include "disk/sector_cache.h"

#include "platform/bytes.h"
#include "platform/heap.h"
#include "platform/resident.h"

namespace {

struct CacheEntry {
    uint32_t absoluteSector;
    uint16_t lastUse;      // the use clock when the entry was last read or filled
    uint8_t biosDrive;
    uint8_t sectorCount;   // 0: the slot is empty
};

// The slots of one size: their entries and their bytes.
struct SlotPool {
    CacheEntry* entries;
    uint8_t* bytes;
    uint8_t slotCount;
    uint16_t sectorCount;
};

RESIDENT CacheEntry largeEntries[cacheLargeSlots];
RESIDENT CacheEntry smallEntries[cacheSmallSlots];
RESIDENT uint16_t useClock;

// The slot bytes are zeroed data, not resident state: an entry's bytes only
// count while its entry says so.
uint8_t largeBytes[cacheLargeSlots][cacheLargeSectors * sectorBytes];
uint8_t smallBytes[cacheSmallSlots][sectorBytes];

bool poolFor(uint16_t count, SlotPool& pool)
{
    if (count == cacheLargeSectors) pool = SlotPool{largeEntries, &largeBytes[0][0], cacheLargeSlots, count};
    else if (count == 1) pool = SlotPool{smallEntries, &smallBytes[0][0], cacheSmallSlots, count};
    else return false;
    return true;
}

uint8_t* slotBytes(const SlotPool& pool, uint8_t slot)
{
    return pool.bytes + static_cast<uint16_t>(slot * pool.sectorCount * sectorBytes);
}

bool holds(const CacheEntry& entry, const DiskLocation& location, uint32_t absolute, uint16_t count)
{
    return entry.sectorCount == count && entry.biosDrive == location.biosDrive && entry.absoluteSector == absolute;
}

// The slot to fill: an empty one, else the one unused for longest (the
// clock counts modulo 65536, so age is the distance back from it).
uint8_t victimOf(const SlotPool& pool)
{
    uint8_t victim = 0;
    uint16_t oldest = 0;
    for (uint8_t i = 0; i < pool.slotCount; ++i) {
        if (pool.entries[i].sectorCount == 0) return i;
        uint16_t age = static_cast<uint16_t>(useClock - pool.entries[i].lastUse);
        if (age >= oldest) {
            oldest = age;
            victim = i;
        }
    }
    return victim;
}

}  // namespace

void* cachedSectors(const DiskLocation& location, uint32_t sector, uint16_t count)
{
    SlotPool pool;
    if (!poolFor(count, pool)) return nullptr;
    uint32_t absolute = location.startSector + sector;
    for (uint8_t i = 0; i < pool.slotCount; ++i) {
        if (!holds(pool.entries[i], location, absolute, count)) continue;
        uint16_t size = static_cast<uint16_t>(count * sectorBytes);
        void* copy = heap::allocate(size);
        if (copy == nullptr) return nullptr;
        copyBytes(copy, slotBytes(pool, i), size);
        pool.entries[i].lastUse = ++useClock;
        return copy;
    }
    return nullptr;
}

void keepSectors(const DiskLocation& location, uint32_t sector, uint16_t count, const void* bytes)
{
    SlotPool pool;
    if (!poolFor(count, pool)) return;
    uint8_t slot = victimOf(pool);
    CacheEntry& entry = pool.entries[slot];
    copyBytes(slotBytes(pool, slot), bytes, static_cast<uint16_t>(count * sectorBytes));
    entry.absoluteSector = location.startSector + sector;
    entry.biosDrive = location.biosDrive;
    entry.sectorCount = static_cast<uint8_t>(count);
    entry.lastUse = ++useClock;
}

void emptySectorCache()
{
    for (CacheEntry& entry : largeEntries) entry.sectorCount = 0;
    for (CacheEntry& entry : smallEntries) entry.sectorCount = 0;
}
