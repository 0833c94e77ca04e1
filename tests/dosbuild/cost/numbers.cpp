// A file read's mapping step and a node scan, compiled twice for DOS: with
// bare numbers and a manual release (MORVANE_TYPED=0), and with the sector
// types and OwnedBlock (MORVANE_TYPED=1). compare_code_size.sh compares the
// two objects' code.
#include <stdint.h>

#include "disk/sector_numbers.h"
#include "platform/owned_block.h"

struct Node {
    uint8_t bytes[2048];
};
Node* loadNode(uint32_t sector);  // elsewhere, so that nothing is folded away
int useNode(const Node& node);

#if MORVANE_TYPED
using Sector = VolumeSector;
using Count = SectorCount;
using InFile = FileSector;
using Position = BytePosition;
constexpr Sector none = VolumeSector::none();
constexpr bool isNone(Sector sector) { return sector.isNone(); }
constexpr InFile sectorAt(Position position) { return sectorOf(position); }
constexpr uint32_t numberOf(Sector sector) { return sector.value; }
#else
using Sector = uint32_t;
using Count = uint32_t;
using InFile = uint32_t;
using Position = uint32_t;
constexpr Sector none = 0xFFFFFFFFu;
constexpr bool isNone(Sector sector) { return sector == none; }
constexpr InFile sectorAt(Position position) { return position >> 9; }
constexpr uint32_t numberOf(Sector sector) { return sector; }
#endif

struct Run {
    InFile fileStart;
    Count length;
    Sector diskStart;
};

__attribute__((noinline)) Sector mapSector(const Run& run, InFile fileSector)
{
    if (fileSector - run.fileStart < run.length) return run.diskStart + (fileSector - run.fileStart);
    return none;
}

uint32_t sectorAfter(const Run& run, Position position)
{
    Sector sector = mapSector(run, sectorAt(position));
    if (isNone(sector)) return 0;
    return numberOf(sector) + 1;
}

#if MORVANE_TYPED
int scanNode(uint32_t sector)
{
    OwnedBlock<Node> node(loadNode(sector));
    if (!node) return -1;
    if (node->bytes[0] != 0xAE) return -2;
    return useNode(*node);
}
#else
int scanNode(uint32_t sector)
{
    Node* node = loadNode(sector);
    if (node == nullptr) return -1;
    if (node->bytes[0] != 0xAE) {
        heap::release(node);
        return -2;
    }
    int result = useNode(*node);
    heap::release(node);
    return result;
}
#endif
