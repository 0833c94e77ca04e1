// bare_numbers.cpp with the value types and OwnedBlock.
#include <stdint.h>

#include "cost_node.h"
#include "disk/sector_numbers.h"
#include "platform/owned_block.h"

// Turns a byte position into a one-based volume sector number within one run, zero meaning outside
// it, and scans a node held by an OwnedBlock.
struct Run {
    FileSector fileStart;
    SectorCount length;
    VolumeSector diskStart;
};

__attribute__((noinline)) VolumeSector mapSector(const Run& run, FileSector fileSector)
{
    if (fileSector - run.fileStart < run.length) return run.diskStart + (fileSector - run.fileStart);
    return VolumeSector::none();
}

uint32_t sectorAfter(const Run& run, BytePosition position)
{
    VolumeSector sector = mapSector(run, sectorOf(position));
    if (sector.isNone()) return 0;
    return sector.value + 1;
}

int scanNode(uint32_t sector)
{
    OwnedBlock<Node> node(loadNode(sector));
    if (!node) return -1;
    // Neither this return nor the last names a release, because node owns the block.
    if (node->bytes[0] != 0xAE) return -2;
    return useNode(*node);
}
