// What a stretch of requests cost in disk reads, counted from the simulated
// PC's log of BIOS calls: 4-sector reads are DirectoryNodes, 1-sector reads
// FileNodes (what the directory benchmarks read).
#pragma once
#include <cstddef>
#include <vector>

#include "hpfs/records.h"
#include "platform/host/bios_disks.h"

namespace bench {

struct ReadCost {
    size_t directoryNodes = 0;
    size_t fileNodes = 0;
    size_t biosCalls = 0;
    size_t sectors = 0;

    ReadCost& operator+=(const ReadCost& other)
    {
        directoryNodes += other.directoryNodes;
        fileNodes += other.fileNodes;
        biosCalls += other.biosCalls;
        sectors += other.sectors;
        return *this;
    }
};

inline ReadCost costOf(const std::vector<sim::DiskCall>& reads)
{
    ReadCost cost;
    for (const sim::DiskCall& call : reads) {
        cost.biosCalls += 1;
        cost.sectors += call.count;
        cost.directoryNodes += call.count == directoryNodeSectors ? 1 : 0;
        cost.fileNodes += call.count == 1 ? 1 : 0;
    }
    return cost;
}

}  // namespace bench
