/*
 * Turns the runs of one file into the nodes of its allocation tree and encodes them. The steps go
 * in order: settle the run lengths, plan a shape that holds only run and leaf numbers, lay the
 * placed runs into nodes once their sectors are known, then write each node. Because the shape
 * needs no sectors, its node count is available before any are handed out. Requests that cannot be
 * met end in std::invalid_argument.
 */
#include "mkhpfs/allocation_tree.h"

#include <stdexcept>
#include <string>

#include "mkhpfs/le_bytes.h"

namespace mkhpfs {

// An explicit list of lengths wins over runCount; without one the sectors are spread as evenly as
// they go.
std::vector<uint32_t> requestedRunLengths(const FileDescription& file, uint32_t fileSectors)
{
    if (!file.runLengths.empty()) {
        // Summed in 64 bits, so that 32-bit lengths cannot wrap round to a false match.
        uint64_t sum = 0;
        for (uint32_t length : file.runLengths) sum += length;
        if (sum != fileSectors)
            throw std::invalid_argument("runs add up to " + std::to_string(sum) + " sectors, the file has " +
                                        std::to_string(fileSectors));
        return file.runLengths;
    }
    // Must precede the runCount test, which would refuse an empty file that asks for one run.
    if (fileSectors == 0) return {};
    if (file.runCount > fileSectors)
        throw std::invalid_argument("more runs (" + std::to_string(file.runCount) + ") than sectors (" +
                                    std::to_string(fileSectors) + ")");
    // The remainder goes to the first runs, one sector each: 10 sectors in 4 runs give 3, 3, 2, 2.
    std::vector<uint32_t> lengths(file.runCount, fileSectors / file.runCount);
    for (uint32_t i = 0; i < fileSectors % file.runCount; ++i) ++lengths[i];
    return lengths;
}

// Splits the numbers 0 to count - 1 into consecutive groups, the last possibly short: 5 by 2 gives
// {0, 1}, {2, 3}, {4}. A count of 0 gives no group at all.
static std::vector<std::vector<uint32_t>> groups(uint32_t count, uint32_t perGroup)
{
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t i = 0; i < count; ++i) {
        if (i % perGroup == 0) out.emplace_back();
        out.back().push_back(i);
    }
    return out;
}

AllocationShape planAllocation(const FileDescription& file, const std::vector<uint32_t>& runLengths)
{
    AllocationShape shape;
    shape.runLengths = runLengths;
    uint32_t runs = static_cast<uint32_t>(shape.runLengths.size());
    uint32_t perLeaf = file.runsPerLeaf;
    // Rounds up: 41 runs at 40 to a leaf need 2 leaves.
    uint32_t leafCount = (runs + perLeaf - 1) / perLeaf;
    shape.levels = file.treeLevels;
    // A negative level count leaves the choice to this code, which takes the shallowest tree that
    // fits. At 40 runs to a leaf, 8 runs need no level, 480 runs fill 12 leaves in one level, and
    // 481 need a second.
    if (shape.levels < 0) {
        if (runs <= fileNodeRuns)
            shape.levels = 0;
        else if (leafCount <= fileNodeBranches)
            shape.levels = 1;
        else
            shape.levels = 2;
    }
    // Only an explicit request gets here with no runs, since the automatic choice is then level 0.
    if (shape.levels > 0 && runs == 0)
        throw std::invalid_argument("an empty file has no runs to put in AllocationNodes");
    if (shape.levels == 0 && runs > fileNodeRuns)
        throw std::invalid_argument("a FileNode holds at most 8 runs, the file has " + std::to_string(runs));
    if (shape.levels == 0) return shape;
    shape.leaves = groups(runs, perLeaf);
    if (shape.levels == 1) {
        if (shape.leaves.size() > fileNodeBranches)
            throw std::invalid_argument("a FileNode holds at most 12 branches; " + std::to_string(shape.leaves.size()) +
                                        " leaves need a second level");
        return shape;
    }
    // These groups hold leaf numbers, not run numbers.
    shape.internals = groups(static_cast<uint32_t>(shape.leaves.size()), file.branchesPerNode);
    if (shape.internals.size() > fileNodeBranches)
        throw std::invalid_argument("the file has too many runs for a tree of two levels");
    return shape;
}

// First file sector of the given leaf, or lastBound past the last leaf.
static uint32_t leafStart(const AllocationShape& shape, const std::vector<Run>& runs, size_t leaf, uint32_t lastBound)
{
    if (leaf >= shape.leaves.size()) return lastBound;
    return runs[shape.leaves[leaf].front()].fileSector;
}

// Each branch bound is the first file sector after what the branch covers, taken from the start of
// the next leaf; the last one is lastBound. The runs must be numbered as they were when the shape
// was planned.
std::vector<AllocationNodeImage> layOutAllocation(const AllocationShape& shape, const std::vector<Run>& runs,
                                                  const std::vector<uint32_t>& nodeSectors, uint32_t fileNodeSector,
                                                  uint32_t lastBound)
{
    std::vector<AllocationNodeImage> nodes(1);
    // Good only until the first push_back, which may move the elements; the code after that goes
    // through nodes[0].
    AllocationNodeImage& top = nodes[0];
    if (shape.levels == 0) {
        top.runs = runs;
        return nodes;
    }
    top.internal = true;
    size_t nextSector = 0;
    auto addLeaf = [&](size_t leaf, uint32_t parent, int level) {
        AllocationNodeImage node;
        node.level = level;
        // Sectors are used up in the order nodes are added; at() throws std::out_of_range if too
        // few were supplied.
        node.sector = nodeSectors.at(nextSector++);
        node.parentSector = parent;
        for (uint32_t run : shape.leaves[leaf]) node.runs.push_back(runs[run]);
        nodes.push_back(node);
        return node.sector;
    };
    if (shape.levels == 1) {
        for (size_t leaf = 0; leaf < shape.leaves.size(); ++leaf) {
            uint32_t sector = addLeaf(leaf, fileNodeSector, 1);
            nodes[0].branches.push_back({leafStart(shape, runs, leaf + 1, lastBound), sector});
        }
        return nodes;
    }
    for (size_t group = 0; group < shape.internals.size(); ++group) {
        // Kept as an index because addLeaf grows the vector and would invalidate a reference.
        size_t internalIndex = nodes.size();
        AllocationNodeImage internal;
        internal.level = 1;
        internal.internal = true;
        internal.sector = nodeSectors.at(nextSector++);
        internal.parentSector = fileNodeSector;
        nodes.push_back(internal);
        for (uint32_t leaf : shape.internals[group]) {
            uint32_t sector = addLeaf(leaf, nodes[internalIndex].sector, 2);
            nodes[internalIndex].branches.push_back({leafStart(shape, runs, leaf + 1, lastBound), sector});
        }
        // The internal node's bound equals that of its own last branch.
        uint32_t nextLeaf = shape.internals[group].back() + 1;
        nodes[0].branches.push_back({leafStart(shape, runs, nextLeaf, lastBound), nodes[internalIndex].sector});
    }
    return nodes;
}

void writeAllocationTree(const AllocationNodeImage& node, uint8_t* header, bool inFileNode)
{
    // A branch takes two 32-bit words and a run three, so 12 branches fill the same 96 bytes as 8
    // runs, and 60 the same 480 as 40.
    uint32_t entryBytes = node.internal ? 8 : 12;
    uint32_t capacity = inFileNode ? (node.internal ? fileNodeBranches : fileNodeRuns)
                                   : (node.internal ? allocationNodeBranches : allocationNodeRuns);
    uint32_t used = static_cast<uint32_t>(node.internal ? node.branches.size() : node.runs.size());
    put8(header, 0, node.internal ? 0x80 : 0x00);
    // The entries must fit the capacity, or this unsigned difference wraps.
    put8(header, 4, static_cast<uint8_t>(capacity - used));  // free entries
    put8(header, 5, static_cast<uint8_t>(used));
    // Counted from the start of the tree header: 3 runs give 8 + 3 * 12 = 44. Space behind the
    // last entry is left as it was.
    put16(header, 6, static_cast<uint16_t>(8 + used * entryBytes));  // offset of the first free entry
    uint8_t* entry = header + 8;
    if (node.internal) {
        for (const auto& [bound, sector] : node.branches) {
            put32(entry, 0, bound);
            put32(entry, 4, sector);
            entry += 8;
        }
    } else {
        for (const Run& run : node.runs) {
            put32(entry, 0, run.fileSector);
            put32(entry, 4, run.length);
            put32(entry, 8, run.diskSector);
            entry += 12;
        }
    }
}

}  // namespace mkhpfs
