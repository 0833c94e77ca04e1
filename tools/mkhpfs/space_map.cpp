/*
 * Hands out sector runs from a cursor that only moves forward, and records what was placed.
 * allocate insists on one run, allocatePieces accepts several, and setAside measures a run without
 * marking it. The first two finish in take, the one place that marks sectors used; take itself
 * neither looks at the reserve nor moves the cursor.
 */
#include "mkhpfs/space_map.h"

#include <algorithm>
#include <stdexcept>

namespace mkhpfs {

void SpaceMap::take(uint32_t start, uint32_t count, const std::string& what, const std::string& owner)
{
    // The sum is made in 64 bits so that a start near the 32-bit limit cannot wrap round and pass.
    if (static_cast<uint64_t>(start) + count > used_.size())
        throw std::runtime_error("the volume is too small for its " + what);
    for (uint32_t s = start; s < start + count; ++s) {
        if (used_[s]) throw std::logic_error("two structures placed in sector " + std::to_string(s));
        used_[s] = true;
    }
    usedCount_ += count;
    extents_.push_back({start, count, what, owner});
}

// The alignment must not be zero; 17 aligned to 4 gives 20, and 20 stays 20.
static uint64_t roundUp(uint64_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

uint32_t SpaceMap::allocate(uint32_t count, const std::string& what, const std::string& owner, uint32_t alignment)
{
    uint64_t start = roundUp(pastReserve(cursor_), alignment);
    uint64_t freeRun = 0;
    while (freeRun < count) {
        if (start + freeRun >= used_.size())
            throw std::runtime_error("the volume is full (placing " + what + (owner.empty() ? "" : " of " + owner) +
                                     ")");
        if (blocked(start + freeRun)) {
            // The search resumes behind the obstacle, aligned again: with alignment 4 and sector
            // 21 used, a run begun at 20 restarts at 24.
            start = roundUp(pastReserve(start + freeRun + 1), alignment);
            freeRun = 0;
        } else {
            ++freeRun;
        }
    }
    take(static_cast<uint32_t>(start), count, what, owner);
    cursor_ = start + count;
    return static_cast<uint32_t>(start);
}

std::pair<uint32_t, uint32_t> SpaceMap::setAside(uint32_t count, uint32_t alignment)
{
    uint64_t start = roundUp(pastReserve(cursor_), alignment);
    uint64_t length = 0;
    while (length < count && start + length < used_.size() && !blocked(start + length)) ++length;
    // Only whole units count: 10 free sectors with alignment 4 give 8. The result may be 0, which
    // callers must check.
    length -= length % alignment;
    cursor_ = start + length;
    // Rounding can carry start past the volume's end, so it is clamped there; the length is then
    // 0.
    return {static_cast<uint32_t>(std::min<uint64_t>(start, used_.size())), static_cast<uint32_t>(length)};
}

std::vector<std::pair<uint32_t, uint32_t>> SpaceMap::allocatePieces(uint32_t count, const std::string& what,
                                                                    const std::string& owner)
{
    std::vector<std::pair<uint32_t, uint32_t>> pieces;
    while (count > 0) {
        cursor_ = pastReserve(cursor_);
        while (cursor_ < used_.size() && blocked(cursor_)) cursor_ = pastReserve(cursor_ + 1);
        uint64_t length = 0;
        while (length < count && cursor_ + length < used_.size() && !blocked(cursor_ + length)) ++length;
        // No progress means that the cursor has reached the end of the volume, since blocked
        // sectors were skipped just before.
        if (length == 0)
            throw std::runtime_error("the volume is full (placing " + what + (owner.empty() ? "" : " of " + owner) +
                                     ")");
        uint32_t start = static_cast<uint32_t>(cursor_);
        take(start, static_cast<uint32_t>(length), what, owner);
        cursor_ = start + length;
        pieces.push_back({start, static_cast<uint32_t>(length)});
        count -= static_cast<uint32_t>(length);
    }
    return pieces;
}

}  // namespace mkhpfs
