#include "installer/discovery.h"

#include "hpfs/volume.h"
#include "platform/bytes.h"
#include "platform/format.h"
#include "platform/heap.h"

namespace {

constexpr uint16_t firstPartitionEntry = 0x1BE;
constexpr uint16_t partitionEntryBytes = 16;
constexpr uint16_t tableSignatureOffset = 0x1FE;
constexpr uint16_t tableSignature = 0xAA55;
constexpr uint8_t typeHpfs = 0x07;
constexpr uint8_t typeHiddenHpfs = 0x17;
constexpr uint8_t typeExtended = 0x05;
constexpr uint8_t firstHardDisk = 0x80;

// Extended tables nest one level per logical drive. A chain that loops back
// to a table on the current path is not followed again, and no chain is
// followed deeper than this, so the scan always ends (each level holds one
// 512-byte buffer).
constexpr uint8_t deepestTable = 24;

struct TablePath {
    uint32_t tables[deepestTable];
    uint8_t depth;

    bool contains(uint32_t sector) const
    {
        for (uint8_t i = 0; i < depth; ++i)
            if (tables[i] == sector) return true;
        return false;
    }
};

// The absolute first sector of the partition an entry describes, from its
// starting cylinder, head and sector and the disk's geometry; an entry whose
// sector field is 0 wraps to FFFFFFFFh as the arithmetic gives it.
uint32_t entryStart(const DiskLocation& disk, const uint8_t* entry)
{
    uint32_t head = entry[1];
    uint32_t sector = entry[2] & 0x3Fu;
    uint32_t cylinder = entry[3] + (static_cast<uint32_t>(entry[2] & 0xC0u) << 2);
    return (cylinder * disk.headCount + head) * disk.sectorsPerTrack + sector - 1;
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
    printFormatted("Drive %xh: HPFS partition at sector %lu.\n", partition.biosDrive, partition.startSector);
    if (volumeCount == volumeTableSize) {
        printFormatted("Error: MORVANE supports only %i HPFS partitions.\n", volumeTableSize);
        printFormatted("       You don't really have that many partitions?\n\n");
        return false;
    }
    VolumeRecord& record = volumeTable[volumeCount];
    record.location = partition;
    if (mountVolume(record)) ++volumeCount;
    else printFormatted("Cannot mount partition!\n\n");
    return true;
}

void scanTable(const DiskLocation& location, TablePath& path)
{
    if (path.depth == deepestTable || path.contains(location.startSector)) return;
    uint8_t* table = static_cast<uint8_t*>(loadSectors(location, 0, 1));
    if (table == nullptr) return;
    if (le16At(table, tableSignatureOffset) != tableSignature) {
        reportMissingTable(location);
        heap::release(table);
        return;
    }
    path.tables[path.depth++] = location.startSector;
    for (uint16_t slot = 0; slot < 4; ++slot) {
        const uint8_t* entry = table + firstPartitionEntry + slot * partitionEntryBytes;
        DiskLocation partition = location;
        partition.startSector = entryStart(location, entry);
        uint8_t type = entry[4];
        if (type == typeHpfs || type == typeHiddenHpfs) {
            if (!takeHpfsPartition(partition)) break;
        } else if (type == typeExtended) {
            scanTable(partition, path);
        }
    }
    --path.depth;
    heap::release(table);
}

}  // namespace

void scanPartitionTable(const DiskLocation& location)
{
    TablePath path{};
    scanTable(location, path);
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
