#include "mkhpfs/description.h"

namespace mkhpfs {

static PartitionDescription* findIn(std::vector<PartitionDescription>& partitions, const std::string& name)
{
    for (PartitionDescription& p : partitions) {
        if (p.name == name) return &p;
        if (PartitionDescription* inner = findIn(p.children, name)) return inner;
    }
    return nullptr;
}

PartitionDescription* findPartition(Description& description, const std::string& name)
{
    for (DiskDescription& disk : description.disks)
        if (PartitionDescription* found = findIn(disk.partitions, name)) return found;
    return nullptr;
}

DiskDescription* findDisk(Description& description, const std::string& name)
{
    for (DiskDescription& disk : description.disks)
        if (disk.name == name) return &disk;
    return nullptr;
}

}  // namespace mkhpfs
