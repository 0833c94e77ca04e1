#include "mkhpfs/description.h"

namespace mkhpfs {

static PartitionSpec* findIn(std::vector<PartitionSpec>& partitions, const std::string& name)
{
    for (PartitionSpec& p : partitions) {
        if (p.name == name) return &p;
        if (PartitionSpec* inner = findIn(p.children, name)) return inner;
    }
    return nullptr;
}

PartitionSpec* findPartition(Description& description, const std::string& name)
{
    for (DiskSpec& disk : description.disks)
        if (PartitionSpec* found = findIn(disk.partitions, name)) return found;
    return nullptr;
}

DiskSpec* findDisk(Description& description, const std::string& name)
{
    for (DiskSpec& disk : description.disks)
        if (disk.name == name) return &disk;
    return nullptr;
}

}  // namespace mkhpfs
