/*
 * Turns partition kinds into names and back, and looks up disks and partitions by name. The
 * lookups return pointers into the description's own vectors, which stop being valid when such a
 * vector reallocates.
 */
#include "mkhpfs/description.h"

namespace mkhpfs {

const char* partitionKindName(PartitionKind kind)
{
    switch (kind) {
    case PartitionKind::hpfs: return "hpfs";
    case PartitionKind::fat: return "fat";
    case PartitionKind::extended: return "extended";
    case PartitionKind::raw: return "raw";
    }
    return "?";
}

bool partitionKindNamed(const std::string& name, PartitionKind& kind)
{
    // A new kind must join this list too, or its name is never found.
    for (PartitionKind k : {PartitionKind::hpfs, PartitionKind::fat, PartitionKind::extended, PartitionKind::raw})
        if (name == partitionKindName(k)) {
            kind = k;
            return true;
        }
    return false;
}

static PartitionDescription* findIn(std::vector<PartitionDescription>& partitions, const std::string& name)
{
    for (PartitionDescription& p : partitions) {
        if (p.name == name) return &p;
        // Children are searched before the next sibling, so with duplicate names the first in
        // description order wins.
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
