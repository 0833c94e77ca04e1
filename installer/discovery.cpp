#include "installer/discovery.h"

#include "hpfs/volume.h"
#include "platform/bytes.h"
#include "platform/format.h"
#include "platform/owned_block.h"

namespace {

constexpr uint16_t firstPartitionEntry = 0x1BE;
constexpr uint16_t partitionEntryBytes = 16;
constexpr uint16_t tableSignatureOffset = 0x1FE;
constexpr uint16_t tableSignature = 0xAA55;
constexpr uint8_t typeHpfs = 0x07;
constexpr uint8_t typeHiddenHpfs = 0x17;
constexpr uint8_t typeExtended = 0x05;
constexpr uint8_t firstHardDisk = 0x80;

constexpr uint16_t entryLbaStart = 8;
constexpr uint32_t ceilingCylinder = 1023;  // what partitioners write for a start C/H/S cannot name

// Extended tables nest one level per logical drive; no chain is followed
// deeper than this (each level holds one 512-byte buffer), and no disk has
// more tables read than mostTables. A table already read on this disk is
// not read again, so every scan ends and no partition is met twice through
// tables.
constexpr uint8_t deepestTable = 24;
constexpr uint8_t mostTables = 64;

// What one disk's scan has read so far.
struct DiskScan {
    uint32_t tables[mostTables];  // absolute sectors of the tables read
    uint8_t tableCount;
    bool tooManyReported;  // the line for mostTables, once per disk

    bool hasRead(uint32_t sector) const
    {
        for (uint8_t i = 0; i < tableCount; ++i)
            if (tables[i] == sector) return true;
        return false;
    }
};

// Where a table lies and how its entries' sector numbers are counted.
struct TablePlace {
    uint8_t depth;               // 0 for the disk's master boot record
    uint32_t outermostExtended;  // absolute start of the extended partition the MBR names
};

// The absolute first sector of the partition an entry describes. From its
// starting cylinder, head and sector and the disk's geometry, unless the
// cylinder is at the ceiling of 1023: the start then lies where C/H/S
// cannot name it and the entry's 32-bit start counts, relative as partition
// tables define it (absolute in the MBR, from the outermost extended
// partition for a link to the next extended table, from the entry's own
// table for any other entry). An entry whose sector field is 0 wraps to
// FFFFFFFFh as the arithmetic gives it.
uint32_t entryStart(const DiskLocation& table, const TablePlace& place, const uint8_t* entry)
{
    uint32_t head = entry[1];
    uint32_t sector = entry[2] & 0x3Fu;
    uint32_t cylinder = entry[3] + (static_cast<uint32_t>(entry[2] & 0xC0u) << 2);
    if (cylinder != ceilingCylinder) return (cylinder * table.headCount + head) * table.sectorsPerTrack + sector - 1;
    uint32_t relative = le32At(entry, entryLbaStart);
    if (place.depth == 0) return relative;
    return (entry[4] == typeExtended ? place.outermostExtended : table.startSector) + relative;
}

// A chain stopped here: one line, and the tables beyond are not read.
void reportCutChain(const DiskLocation& table, const char* reason, uint16_t limit)
{
    printFormatted("Drive %xh: partition table at sector %lu not read: %s %i.\n", table.biosDrive, table.startSector,
                   reason, limit);
}

bool alreadyMounted(const DiskLocation& partition)
{
    for (uint16_t i = 0; i < volumeCount; ++i) {
        const DiskLocation& mounted = volumeTable[i].location;
        if (mounted.biosDrive == partition.biosDrive && mounted.startSector == partition.startSector) return true;
    }
    return false;
}

void reportMissingTable(const DiskLocation& location)
{
    printFormatted("\nError: There is no partition table at disk %xh, sector %lu.\n", location.biosDrive,
                   location.startSector);
    printFormatted("       The partition signature might be damaged.\n\n");
}

// Returns false when the volume table is full: the rest of the table holding
// the entry is then left alone.
bool takeHpfsPartition(const DiskLocation& partition)
{
    if (alreadyMounted(partition)) return true;
    printFormatted("Drive %xh: HPFS partition at sector %lu.\n", partition.biosDrive, partition.startSector);
    if (volumeCount == volumeTableSize) {
        printFormatted("Error: MORVANE supports only %i HPFS partitions.\n", volumeTableSize);
        printFormatted("       You don't really have that many partitions?\n\n");
        return false;
    }
    VolumeRecord& record = volumeTable[volumeCount];
    record.location = partition;
    if (mountVolume(record))
        ++volumeCount;
    else
        printFormatted("Cannot mount partition!\n\n");
    return true;
}

// Takes the table's sector in scan, or says why not: false when it was read
// before (silently) or a limit cuts the chain here (with a line).
bool mayRead(const DiskLocation& location, const TablePlace& place, DiskScan& scan)
{
    if (scan.hasRead(location.startSector)) return false;
    if (place.depth == deepestTable) {
        reportCutChain(location, "tables nested deeper than", deepestTable);
        return false;
    }
    if (scan.tableCount == mostTables) {
        if (!scan.tooManyReported) reportCutChain(location, "more tables on the disk than", mostTables);
        scan.tooManyReported = true;
        return false;
    }
    scan.tables[scan.tableCount++] = location.startSector;
    return true;
}

void scanTable(const DiskLocation& location, const TablePlace& place, DiskScan& scan)
{
    if (!mayRead(location, place, scan)) return;
    OwnedBlock<uint8_t> table(static_cast<uint8_t*>(loadSectors(location, 0, 1)));
    if (!table) return;
    if (le16At(table.get(), tableSignatureOffset) != tableSignature) {
        reportMissingTable(location);
        return;
    }
    for (uint16_t slot = 0; slot < 4; ++slot) {
        const uint8_t* entry = table.get() + firstPartitionEntry + static_cast<uint16_t>(slot * partitionEntryBytes);
        DiskLocation partition = location;
        partition.startSector = entryStart(location, place, entry);
        uint8_t type = entry[4];
        if (type == typeHpfs || type == typeHiddenHpfs) {
            if (!takeHpfsPartition(partition)) break;
        } else if (type == typeExtended) {
            uint32_t outermost = place.depth == 0 ? partition.startSector : place.outermostExtended;
            scanTable(partition, TablePlace{static_cast<uint8_t>(place.depth + 1), outermost}, scan);
        }
    }
}

}  // namespace

void scanPartitionTable(const DiskLocation& location)
{
    DiskScan scan{};
    scanTable(location, TablePlace{0, 0}, scan);
}

uint16_t findVolumes()
{
    for (uint16_t drive = firstHardDisk; drive <= 0xFF; ++drive) {
        DiskLocation disk{};
        if (!getDiskGeometry(static_cast<uint8_t>(drive), disk)) break;
        // A disk reported without sectors or heads cannot be addressed.
        if (disk.sectorsPerTrack == 0 || disk.headCount == 0) continue;
        scanPartitionTable(disk);
    }
    return volumeCount;
}
