// The allocation tree of one file: its runs, kept in the FileNode itself or
// in leaf AllocationNodes below it, with one level of internal
// AllocationNodes between when the file needs (or its description asks for)
// a second level.
#pragma once
#include <cstdint>
#include <vector>

#include "mkhpfs/description.h"

namespace mkhpfs {

constexpr uint32_t fileNodeRuns = 8;
constexpr uint32_t fileNodeBranches = 12;
constexpr uint32_t allocationNodeRuns = 40;
constexpr uint32_t allocationNodeBranches = 60;
constexpr uint32_t noBound = 0xFFFFFFFFu;

struct Run {
    uint32_t fileSector = 0;
    uint32_t length = 0;
    uint32_t diskSector = 0;
};

// The shape of a tree before any sector is known.
struct AllocationShape {
    int levels = 0;                                // AllocationNode levels below the FileNode
    std::vector<uint32_t> runLengths;              // in file order
    std::vector<std::vector<uint32_t>> leaves;     // run numbers per leaf AllocationNode (levels >= 1)
    std::vector<std::vector<uint32_t>> internals;  // leaf numbers per internal AllocationNode (levels == 2)

    uint32_t nodeCount() const { return static_cast<uint32_t>(leaves.size() + internals.size()); }
};

// The run lengths the description asks for, for a file of the given sector
// count; throws std::invalid_argument when they cannot be had.
std::vector<uint32_t> requestedRunLengths(const FileDescription& file, uint32_t fileSectors);

// The node shape for the runs as placed (a run may have been split where it
// met a bitmap); throws std::invalid_argument when the description asks for
// the impossible.
AllocationShape planAllocation(const FileDescription& file, const std::vector<uint32_t>& runLengths);

// A tree node ready to be written: a FileNode (level 0) or an AllocationNode.
struct AllocationNodeImage {
    int level = 0;  // 0 for the FileNode, 1 directly below it, 2 below that
    bool internal = false;
    uint32_t sector = 0;  // AllocationNodes only
    uint32_t parentSector = 0;
    std::vector<Run> runs;                                // a leaf's runs
    std::vector<std::pair<uint32_t, uint32_t>> branches;  // an internal node's (bound, node sector)
};

// Lays the runs (disk sectors known) into nodes (sectors known, in the order
// AllocationNode sectors were handed out: preorder, internal before its
// leaves). Element 0 is the FileNode's part.
std::vector<AllocationNodeImage> layOutAllocation(const AllocationShape& shape, const std::vector<Run>& runs,
                                                  const std::vector<uint32_t>& nodeSectors, uint32_t fileNodeSector,
                                                  uint32_t lastBound);

// The 8-byte tree header followed by its entries, as the FileNode (capacity
// 96 bytes) or an AllocationNode (480 bytes) holds them.
void writeAllocationTree(const AllocationNodeImage& node, uint8_t* header, bool inFileNode);

}  // namespace mkhpfs
