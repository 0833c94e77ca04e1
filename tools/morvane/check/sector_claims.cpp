#include "sector_claims.h"

#include <algorithm>

namespace morvane::check {

uint32_t SectorClaims::ownerOf(const Owner& owner)
{
    // Structures are claimed owner by owner, so the last owner is the one
    // asked for again most of the time.
    if (!owners_.empty() && owners_.back().place == owner.place && owners_.back().path == owner.path)
        return static_cast<uint32_t>(owners_.size() - 1);
    owners_.push_back(owner);
    return static_cast<uint32_t>(owners_.size() - 1);
}

void SectorClaims::claim(uint32_t start, uint32_t count, uint32_t owner, const char* what)
{
    if (count == 0) return;
    claims_.push_back(Claim{start, count, owner, what});
    claimedSectors_ += count;
}

void SectorClaims::finish()
{
    std::stable_sort(claims_.begin(), claims_.end(), [](const Claim& a, const Claim& b) { return a.start < b.start; });
}

std::vector<Overlap> SectorClaims::overlaps() const
{
    // A sweep over the sorted claims, keeping the claim that reaches
    // furthest so far: a later claim that starts before its end overlaps it.
    std::vector<Overlap> found;
    const Claim* furthest = nullptr;
    for (const Claim& c : claims_) {
        uint64_t end = uint64_t{c.start} + c.count;
        if (furthest != nullptr) {
            uint64_t furthestEnd = uint64_t{furthest->start} + furthest->count;
            if (c.start < furthestEnd) {
                uint64_t sharedEnd = std::min(end, furthestEnd);
                found.push_back(Overlap{furthest, &c, c.start, static_cast<uint32_t>(sharedEnd - c.start)});
            }
            if (end <= furthestEnd) continue;
        }
        furthest = &c;
    }
    return found;
}

}  // namespace morvane::check
