/*
 * Places a volume's own structures in the space map and returns where each one went. The sectors
 * with fixed numbers are taken first, so that the allocations after them, which search from the
 * map's cursor, find them occupied. The bitmaps come before the directory band because the band
 * must end where a bitmap stands.
 */
#include "mkhpfs/system_area.h"

#include <algorithm>
#include <stdexcept>

#include "mkhpfs/hpfs_structures.h"

namespace mkhpfs {
namespace {

constexpr uint32_t bitmapListSector = 20;

// A partial last band needs a bitmap as well: 16385 sectors give 2.
uint32_t bitmapCount(uint32_t sectorCount) { return (sectorCount + bandSectors - 1) / bandSectors; }

void placeBitmaps(SpaceMap& map, SystemArea& area)
{
    for (uint32_t i = 0; i < bitmapCount(map.sectorCount()); ++i) {
        uint64_t bandStart = static_cast<uint64_t>(i) * bandSectors;
        // An even band's bitmap ends the band, an odd band's starts it.
        uint64_t preferred = i % 2 == 0 ? bandStart + bandSectors - bitmapSectors : bandStart;
        // Band 0 is left to the allocator, which puts its bitmap near the front instead of at
        // 16380. Bands 1, 2 and 3 get 16384, 49148 and 49152 if the volume reaches that far.
        if (i > 0 && preferred + bitmapSectors <= map.sectorCount()) {
            map.take(static_cast<uint32_t>(preferred), bitmapSectors, "bitmap");
            area.bitmaps.push_back(static_cast<uint32_t>(preferred));
        } else {
            area.bitmaps.push_back(map.allocate(bitmapSectors, "bitmap", "", bitmapSectors));
        }
    }
}

void placeDirBand(SpaceMap& map, SystemArea& area, uint32_t nodes)
{
    uint32_t wanted = std::min(nodes * directoryNodeSectors, maxDirBandSectors);
    auto [start, length] = map.setAside(wanted, directoryNodeSectors);
    if (length == 0) throw std::runtime_error("the volume is too small for its directory band");
    area.dirBand = DirBand(start, length);
}

}  // namespace

SystemArea placeSystemArea(SpaceMap& map, uint32_t spareDirNodes, uint32_t dirBandNodes)
{
    if (spareDirNodes > maxSpareDirNodes) throw std::runtime_error("at most 100 spare directory nodes");
    SystemArea area;
    map.take(0, 16, "boot");
    map.take(superblockSector, 1, "superblock");
    map.take(spareBlockSector, 1, "spareblock");
    map.take(18, 2, "reserved");  // left alone, as HPFS volumes keep them
    area.bitmapList = bitmapListSector;
    // Each bitmap takes a 4-byte entry, and the list grows in blocks of 4 sectors (2048 bytes):
    // 512 bitmaps fit in 4 sectors, 513 need 8.
    area.bitmapListSectors = std::max<uint32_t>(4, ((bitmapCount(map.sectorCount()) * 4 + 2047) / 2048) * 4);
    map.take(area.bitmapList, area.bitmapListSectors, "bitmap-list");
    area.badBlockList = map.allocate(4, "bad-block-list", "", 4);
    area.hotfixList = map.allocate(4, "hotfix-list", "", 4);
    area.dirBandBitmap = map.allocate(4, "dir-band-bitmap", "", 4);
    placeBitmaps(map, area);
    area.codePageDirectory = map.allocate(1, "codepage-dir");
    area.codePageData = map.allocate(1, "codepage");
    uint32_t firstSpare = map.allocate(hotfixSectors, "hotfix");
    for (uint32_t i = 0; i < hotfixSectors; ++i) area.hotfixSectors.push_back(firstSpare + i);
    // Each node is allocated separately, so the nodes need not be adjacent when something stands
    // between them.
    for (uint32_t i = 0; i < spareDirNodes; ++i)
        area.spareDirNodes.push_back(map.allocate(directoryNodeSectors, "spare-dnode", "", directoryNodeSectors));
    placeDirBand(map, area, dirBandNodes);
    return area;
}

}  // namespace mkhpfs
