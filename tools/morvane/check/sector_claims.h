// Which structure holds which sectors of a volume: every structure the
// check reaches claims its sectors here, with its owner. Claims are kept as
// ranges (a volume's size costs nothing, only what it holds), sorted once at
// the end to find the sectors two structures claim.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "findings.h"

namespace morvane::check {

struct Claim {
    uint32_t start;
    uint32_t count;
    uint32_t owner;    // index into the owners
    const char* what;  // "FileNode", "data", "bitmap", ...
};

// Two claims on the same sectors.
struct Overlap {
    const Claim* first;
    const Claim* second;
    uint32_t start;  // the first sector both claim
    uint32_t count;  // how many they share
};

class SectorClaims {
public:
    uint32_t ownerOf(const Owner& owner);
    const Owner& owner(uint32_t index) const { return owners_[index]; }

    void claim(uint32_t start, uint32_t count, uint32_t owner, const char* what);
    // Sorts the claims by start sector; call once, after the last claim.
    void finish();
    const std::vector<Claim>& sorted() const { return claims_; }
    // Every pair of claims that share sectors (after finish), each pair once.
    std::vector<Overlap> overlaps() const;
    uint64_t claimedSectors() const { return claimedSectors_; }

private:
    std::vector<Owner> owners_;
    std::vector<Claim> claims_;
    uint64_t claimedSectors_ = 0;
};

}  // namespace morvane::check
