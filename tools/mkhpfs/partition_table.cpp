/*
 * Converts sector addresses to cylinder/head/sector form and back, and packs partition table
 * entries into a sector buffer. startFromChs undoes chsFor only while the cylinder was neither
 * capped nor wrapped, and writeTableEntry stores both address forms without comparing them.
 */
#include "mkhpfs/partition_table.h"

#include "mkhpfs/le_bytes.h"

namespace mkhpfs {

ChsRecord chsFor(uint64_t lba, const Geometry& geometry, bool wrap)
{
    uint64_t track = lba / geometry.sectorsPerTrack;
    ChsRecord chs;
    // Sectors count from 1, heads and cylinders from 0: with 16 heads and 63 sectors, address 63
    // becomes cylinder 0, head 1, sector 1.
    chs.sector = static_cast<uint32_t>(lba % geometry.sectorsPerTrack) + 1;
    chs.head = static_cast<uint32_t>(track % geometry.heads);
    uint64_t cylinder = track / geometry.heads;
    if (cylinder <= 1023) {
        chs.cylinder = static_cast<uint32_t>(cylinder);
    } else if (wrap) {
        chs.cylinder = static_cast<uint32_t>(cylinder & 1023);
    } else {
        chs.cylinder = 1023;
        chs.head = geometry.heads - 1u;
        chs.sector = geometry.sectorsPerTrack;
    }
    return chs;
}

uint32_t startFromChs(const ChsRecord& chs, const Geometry& geometry)
{
    return (chs.cylinder * geometry.heads + chs.head) * geometry.sectorsPerTrack + chs.sector - 1;
}

static void putChs(uint8_t* at, const ChsRecord& chs)
{
    at[0] = static_cast<uint8_t>(chs.head);
    // Cylinder bits 8 and 9 share this byte with the six sector bits: cylinder 700 (2BCh) puts 80h
    // here and BCh in the next byte.
    at[1] = static_cast<uint8_t>((chs.sector & 0x3F) | ((chs.cylinder >> 2) & 0xC0));
    at[2] = static_cast<uint8_t>(chs.cylinder & 0xFF);
}

void writeTableEntry(uint8_t* tableSector, int slot, const TableEntry& entry)
{
    uint8_t* e = tableSector + tableEntriesOffset + 16 * slot;
    e[0] = entry.active ? 0x80 : 0x00;
    putChs(e + 1, entry.chsStart);
    e[4] = entry.type;
    putChs(e + 5, entry.chsEnd);
    put32(e, 8, entry.lbaStart);
    put32(e, 12, entry.sectorCount);
}

}  // namespace mkhpfs
