// Partition table entries: cylinder/head/sector fields from a start sector
// and a disk geometry, and the 16-byte entry layout.
#pragma once
#include <cstdint>

#include "mkhpfs/manifest.h"

namespace mkhpfs {

struct Geometry {
    uint16_t heads = 16;
    uint16_t sectorsPerTrack = 63;
};

constexpr uint32_t tableEntriesOffset = 0x1BE;
constexpr uint32_t tableSignatureOffset = 0x1FE;

// The C/H/S address of an absolute sector. Beyond cylinder 1023 the address
// cannot be expressed: the usual answer is cylinder 1023 with the highest
// head and sector of the geometry; with wrap the cylinder keeps only its low
// 10 bits instead.
ChsRecord chsFor(uint64_t lba, const Geometry& geometry, bool wrap);

// The start sector that the C/H/S bytes of an entry mean for the geometry:
// ((cylinder x heads) + head) x sectorsPerTrack + sector - 1, 32-bit.
uint32_t startFromChs(const ChsRecord& chs, const Geometry& geometry);

struct TableEntry {
    bool active = false;
    uint8_t type = 0;
    ChsRecord chsStart;
    ChsRecord chsEnd;
    uint32_t lbaStart = 0;
    uint32_t sectorCount = 0;
};

// Writes the 16 bytes of entry slot (0-3) into a table sector.
void writeTableEntry(uint8_t* tableSector, int slot, const TableEntry& entry);

}  // namespace mkhpfs
