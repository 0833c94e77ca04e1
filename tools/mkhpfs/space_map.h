// Which sectors of a volume are taken, and by what. Every structure the
// builder places is recorded here as an extent; the free-space bitmaps are
// the complement of this map.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mkhpfs {

struct Extent {
    uint32_t start = 0;
    uint32_t count = 0;
    std::string what;   // boot, superblock, spareblock, reserved, bitmap-list, bad-block-list, hotfix-list,
                        // dir-band-bitmap, bitmap, codepage-dir, codepage, hotfix, spare-dnode, dir-band,
                        // fnode, dnode, anode, data
    std::string owner;  // the path a node or data run belongs to; empty for volume structures
};

class SpaceMap {
public:
    explicit SpaceMap(uint32_t sectorCount) : used_(sectorCount, false) {}

    uint32_t sectorCount() const { return static_cast<uint32_t>(used_.size()); }
    bool isUsed(uint32_t sector) const { return used_[sector]; }
    uint32_t usedCount() const { return usedCount_; }

    // Marks a fixed extent; throws if it leaves the volume or overlaps.
    void take(uint32_t start, uint32_t count, const std::string& what, const std::string& owner = "");

    // Takes count consecutive free sectors at or after the cursor, starting
    // on a multiple of alignment, and moves the cursor past them; throws
    // when the volume has no such room.
    uint32_t allocate(uint32_t count, const std::string& what, const std::string& owner = "", uint32_t alignment = 1);

    // Sets aside a run of free sectors on a multiple of alignment at or
    // after the cursor: at most count sectors, fewer where a used sector or
    // the volume's end comes first, always a multiple of alignment. Returns
    // (start, length). The run stays free, but the cursor moves past it, so
    // that only take() places structures there.
    std::pair<uint32_t, uint32_t> setAside(uint32_t count, uint32_t alignment);

    // Takes count free sectors at or after the cursor as one extent, or as
    // several where used sectors (bitmaps) stand in the way; returns the
    // extents as (start, length) in order.
    std::vector<std::pair<uint32_t, uint32_t>> allocatePieces(uint32_t count, const std::string& what,
                                                              const std::string& owner = "");

    // Leaves sectors free: the next allocation starts at least this far on.
    void skip(uint32_t count) { cursor_ += count; }
    // Moves the next allocation on to this sector at least.
    void skipTo(uint32_t sector) { cursor_ = std::max<uint64_t>(cursor_, sector); }

    // Keeps count sectors from start out of every allocation: they stay free
    // in the bitmaps, and only take() may place a structure there.
    void reserve(uint32_t start, uint32_t count)
    {
        reserveStart_ = start;
        reserveEnd_ = static_cast<uint64_t>(start) + count;
    }

    const std::vector<Extent>& extents() const { return extents_; }

private:
    bool reserved(uint64_t sector) const { return sector >= reserveStart_ && sector < reserveEnd_; }
    bool blocked(uint64_t sector) const { return used_[sector] || reserved(sector); }
    // The first sector at or after this one that lies outside the reserve.
    uint64_t pastReserve(uint64_t sector) const { return reserved(sector) ? reserveEnd_ : sector; }

    std::vector<bool> used_;
    std::vector<Extent> extents_;
    uint32_t usedCount_ = 0;
    uint64_t cursor_ = 0;
    uint64_t reserveStart_ = 0;
    uint64_t reserveEnd_ = 0;
};

}  // namespace mkhpfs
