#include "mkhpfs/space_map.h"

#include <stdexcept>

namespace mkhpfs {

void SpaceMap::take(uint32_t start, uint32_t count, const std::string& what, const std::string& owner) {
    if (static_cast<uint64_t>(start) + count > used_.size())
        throw std::runtime_error("the volume is too small for its " + what);
    for (uint32_t s = start; s < start + count; ++s) {
        if (used_[s]) throw std::logic_error("two structures placed in sector " + std::to_string(s));
        used_[s] = true;
    }
    usedCount_ += count;
    extents_.push_back({start, count, what, owner});
}

uint32_t SpaceMap::allocate(uint32_t count, const std::string& what, const std::string& owner) {
    uint64_t start = cursor_;
    uint64_t freeRun = 0;
    while (freeRun < count) {
        if (start + freeRun >= used_.size())
            throw std::runtime_error("the volume is full (placing " + what + (owner.empty() ? "" : " of " + owner) + ")");
        if (used_[start + freeRun]) {
            start += freeRun + 1;
            freeRun = 0;
        } else {
            ++freeRun;
        }
    }
    take(static_cast<uint32_t>(start), count, what, owner);
    cursor_ = start + count;
    return static_cast<uint32_t>(start);
}

}  // namespace mkhpfs
