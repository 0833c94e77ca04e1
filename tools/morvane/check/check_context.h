// What the parts of a volume check share: the volume's sectors, the
// findings, the sector claims, the name order, the directory band, counts,
// and the observer that -v and the progress line listen through.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "findings.h"
#include "name_order.h"
#include "sector_claims.h"
#include "volume_view.h"

namespace morvane::check {

struct CheckCounts {
    uint64_t directories = 0;
    uint64_t files = 0;
    uint64_t directoryNodes = 0;
    uint64_t allocationNodes = 0;
    uint64_t dataSectors = 0;
    uint64_t extendedAttributeSectors = 0;
    uint64_t lostSectors = 0;
};

class CheckObserver {
public:
    virtual ~CheckObserver() = default;
    // One structure as it is checked ("FileNode", its sector, its owner).
    virtual void structureChecked(const char* what, uint32_t sector, const Owner& owner) = 0;
    // Called now and then while the walk goes on.
    virtual void progress(const CheckCounts& counts) = 0;
};

// The directory band: DirectoryNodes in it are claimed as part of the band,
// and its bitmap is compared with the nodes the directories use.
struct DirBand {
    uint32_t start = 0;
    uint32_t sectors = 0;
    uint32_t bitmap = 0;
    bool valid = false;
    bool holds(uint32_t sector) const { return valid && sector >= start && sector - start < sectors; }
};

// The free-space bitmaps: one per 16384 sectors, empty where its pointer
// was not usable.
struct FreeSpaceBitmaps {
    std::vector<Bytes> bitmaps;
    bool isFree(uint32_t sector) const
    {
        const Bytes& b = bitmaps[sector >> 14];
        uint32_t bit = sector & 0x3FFF;
        return (b[bit >> 3] >> (bit & 7)) & 1;
    }
    bool known(uint32_t sector) const { return (sector >> 14) < bitmaps.size() && !bitmaps[sector >> 14].empty(); }
};

struct CheckContext {
    CheckContext(VolumeView& v, CheckObserver* o) : view(v), observer(o) {}

    VolumeView& view;
    CheckObserver* observer;
    FindingList findings;
    SectorClaims claims;
    NameOrder order;
    DirBand band;
    FreeSpaceBitmaps freeSpace;
    CheckCounts counts;
    // Every DirectoryNode reached, with the owner that reached it first.
    std::unordered_map<uint32_t, uint32_t> directoryNodesSeen;
    std::vector<uint32_t> spareDirNodes;
    // The path of every directory reached, by its FileNode's sector.
    std::unordered_map<uint32_t, std::string> directoryPaths;

    void report(Severity severity, const std::string& kind, const Owner& owner, const std::string& structure,
                const std::string& message);
    // Claims sectors for an owner and tells the observer.
    void claim(uint32_t start, uint32_t count, const Owner& owner, const char* what);
    void checked(const char* what, uint32_t sector, const Owner& owner);
};

Owner volumeOwner();
Owner pathOwner(const std::string& path);
Owner unreachableOwner();

// "FileNode 1234"
std::string structureName(const char* what, uint32_t sector);
std::string hex32(uint32_t value);  // "F7E40AAEh"

}  // namespace morvane::check
