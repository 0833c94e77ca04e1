// The volume's own structures, placed before any directory or file.
//
// Sectors 0-15 hold the boot block and boot area, 16 the superblock, 17 the
// spare block; 18 and 19 stay reserved. From 20 on come the bitmap list (4
// sectors, 8 or more beyond 512 bitmaps), the bad-block list, the hotfix
// list, the directory band's bitmap (4 sectors each) and bitmap 0; then the
// code page directory and the code page (a sector each), the hot-fix spare
// sectors, the spare DirectoryNodes and the directory band. Every 4-sector
// structure starts on a multiple of 4.
//
// Bitmap 1 starts band 1; from there on the bitmaps of bands 2k and 2k+1
// sit side by side at the boundary between them, the even band's at its end
// and the odd band's at its start, so that free space runs for up to two
// bands. A bitmap whose place lies beyond the volume's end is placed at the
// next free aligned sectors instead.
#pragma once
#include <cstdint>
#include <vector>

#include "mkhpfs/dir_band.h"
#include "mkhpfs/manifest.h"
#include "mkhpfs/space_map.h"

namespace mkhpfs {

constexpr uint32_t bandSectors = 16384;
constexpr uint32_t bitmapSectors = 4;
constexpr uint32_t hotfixSectors = 16;

struct SystemArea : SystemPlaces {
    uint32_t dirBandBitmap = 0;
    std::vector<uint32_t> bitmaps;  // by band
    DirBand dirBand;
};

// Takes the structures' sectors in the map (the directory band only set
// aside: its nodes are taken as directories get them). The band holds
// dirBandNodes DirectoryNodes (at most 4096), fewer where a bitmap or the
// volume's end comes first. Throws when the volume is too small.
SystemArea placeSystemArea(SpaceMap& map, uint32_t spareDirNodes, uint32_t dirBandNodes);

}  // namespace mkhpfs
