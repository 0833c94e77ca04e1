// The nodes a tree descent has passed through, so that a damaged tree whose
// child pointers lead back to a node on the way, or go deeper than any sound
// tree does, ends the descent instead of making it endless.
#pragma once
#include <stdint.h>

#include "disk/sector_numbers.h"

template <uint8_t depthLimit>
class DescentPath {
public:
    // Records the next node of the descent. False when the node is already on
    // the path or the path is full: the descent must stop.
    bool enter(VolumeSector sector)
    {
        for (uint8_t i = 0; i < depth_; ++i)
            if (nodes_[i] == sector) return false;
        if (depth_ == depthLimit) return false;
        nodes_[depth_++] = sector;
        return true;
    }

private:
    VolumeSector nodes_[depthLimit] = {};
    uint8_t depth_ = 0;
};
