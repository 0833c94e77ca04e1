// The directory band: a run of DirectoryNodes set aside for directories,
// handed out in order from its first node, with a bitmap of its own that
// has one bit per node, set while the node is free. The whole band counts
// as used in the free-space bitmaps, free nodes included.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace mkhpfs {

constexpr uint32_t directoryNodeSectors = 4;
constexpr uint32_t maxDirBandSectors = 0x4000;

class DirBand {
public:
    DirBand() = default;
    DirBand(uint32_t start, uint32_t sectors);

    uint32_t start() const { return start_; }
    uint32_t sectors() const { return nodeCount_ * directoryNodeSectors; }
    uint32_t nodeCount() const { return nodeCount_; }
    uint32_t usedNodes() const { return usedNodes_; }

    // The first sector of the next free node, or none when the band is full.
    std::optional<uint32_t> takeNode();

    // The band's 4-sector bitmap: bit i for the node at start + 4i, set when
    // free; bits beyond the band clear.
    std::vector<uint8_t> bitmap() const;

private:
    uint32_t start_ = 0;
    uint32_t nodeCount_ = 0;
    uint32_t usedNodes_ = 0;
};

}  // namespace mkhpfs
