/*
 * Counts the FAT partitions over all disks, then places each volume's letter after the floppy
 * drives and that count.
 */
#include "dos_drives.h"

namespace morvane {
namespace {

constexpr size_t floppyDrives = 2;  // A: and B:
constexpr size_t lastDrive = 26;    // LASTDRIVE=Z

bool dosMounts(uint8_t type)
{
    switch (type) {
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E: return true;
    default: return false;
    }
}

}  // namespace

size_t dosDriveCount(const std::vector<PartitionMap>& disks)
{
    size_t count = 0;
    for (const PartitionMap& disk : disks)
        for (const PartitionEntry& entry : disk.entries) count += dosMounts(entry.type) ? 1 : 0;
    return count;
}

char driveLetterFor(size_t volumeIndex, size_t dosDrives)
{
    // With one FAT partition, volume 0 gets 2 + 1 + 0 = 3, so D:; index 26 would lie past Z:.
    size_t drive = floppyDrives + dosDrives + volumeIndex;  // 0 for A:
    return drive < lastDrive ? static_cast<char>('A' + drive) : 0;
}

}  // namespace morvane
