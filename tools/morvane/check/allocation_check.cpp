/*
 * Walks the allocation tree of a file or other owner, reports what is wrong with it and claims the
 * sectors it uses. walkNode reads a node's header and passes its entries to walkRuns or
 * walkBranches; the latter goes through visitChild, which vets a node before returning to
 * walkNode. The range of file sectors a branch may cover is handed down as low and high, while
 * next_ runs through the whole walk in file order. Most damage is reported and walked past; only a
 * node that cannot be used stops its subtree.
 */
#include "allocation_check.h"
#include "hpfs/records.h"

#include <unordered_set>

namespace morvane::check {
namespace {

constexpr int maxTreeDepth = 16;
// Stands for an open upper end: the root starts with it, and a branch whose bound has this value
// under an open parent stays open.
constexpr uint32_t noBound = 0xFFFFFFFFu;

// One object serves one walk, since next_ and visited_ are not reset. It keeps a reference to the
// owner, which must live as long as the walk.
class TreeWalk {
public:
    TreeWalk(CheckContext& c, const Owner& owner, const char* what) : c_(c), owner_(owner), what_(what) {}

    // The result is the file sector after the last run, in other words the length the tree
    // describes when its runs have no gaps.
    uint64_t walkFrom(const TreeSource& tree)
    {
        walkNode(tree, 0, noBound, 0);
        return next_;
    }

    // For a tree whose root is an AllocationNode of its own: the root is checked and claimed like
    // any child, against the parent given.
    uint64_t walkFromNode(uint32_t sector, uint32_t parent)
    {
        visitChild(sector, parent, 0, noBound, 0);
        return next_;
    }

private:
    void error(const std::string& kind, const std::string& structure, const std::string& message)
    {
        c_.report(Severity::error, kind, owner_, structure, message);
    }

    // Reports a node that cannot be walked; false.
    bool refuse(const std::string& kind, const std::string& structure, const std::string& message)
    {
        error(kind, structure, message);
        return false;
    }

    void walkNode(const TreeSource& tree, uint32_t low, uint32_t high, int depth)
    {
        bool internal = (tree.header[0] & 0x80) != 0;
        // A branch takes 8 bytes and a run 12, so both kinds fill the same room: 96 bytes in a
        // FileNode, 480 in an AllocationNode.
        uint8_t capacity = internal ? (tree.inFileNode ? 12 : 60) : (tree.inFileNode ? 8 : 40);
        uint8_t used = tree.header[5];
        std::string structure = structureName(tree.inFileNode ? "FileNode" : "AllocationNode", tree.nodeSector);
        if (used > capacity) {
            error("usedcount-over", structure,
                  "usedCount " + std::to_string(used) + ", room for " + std::to_string(capacity) +
                      (internal ? " branches" : " runs"));
            // The count of free entries beside it tells how many are in use.
            uint8_t free = tree.header[4];
            // An AllocationNode leaf with usedCount 50 and 38 free is read as 2 runs. If the free
            // count is impossible too, the full capacity is read; either way the entries stay
            // within the node's room.
            used = free <= capacity ? static_cast<uint8_t>(capacity - free) : capacity;
        }
        const uint8_t* entries = tree.header + 8;
        if (internal)
            walkBranches(tree, entries, used, low, high, depth, structure);
        else
            walkRuns(entries, used, low, high, structure);
    }

    void walkRuns(const uint8_t* entries, uint8_t used, uint32_t low, uint32_t high, const std::string& structure)
    {
        for (uint8_t i = 0; i < used; ++i) {
            uint32_t fileSector = le32(entries, 12 * i), length = le32(entries, 12 * i + 4);
            uint32_t diskSector = le32(entries, 12 * i + 8);
            std::string run = "run " + std::to_string(i) + " (file sector " + std::to_string(fileSector) + ", " +
                              std::to_string(length) + " at " + std::to_string(diskSector) + ")";
            if (fileSector != next_)
                error("run-order", structure,
                      run + " does not follow the runs before, which end at file sector " + std::to_string(next_));
            // Added in 64 bits, so that a huge length cannot wrap round and seem to lie within the
            // branch.
            if (fileSector < low || uint64_t{fileSector} + length > high)
                error("run-bound", structure,
                      run + " lies outside its branch's file sectors " + std::to_string(low) + " to " +
                          std::to_string(high));
            if (!c_.view.inside(diskSector, length)) {
                error("run-outside", structure, run + " lies outside the volume");
            } else {
                c_.claim(diskSector, length, owner_, what_);
                c_.counts.dataSectors += length;
            }
            // Set from the run itself and not from the expected place, so one gap gives one
            // report: if 10 was expected and a run of 4 starts at 12, the next should start at 16.
            next_ = uint64_t{fileSector} + length;
        }
    }

    void walkBranches(const TreeSource& tree, const uint8_t* entries, uint8_t used, uint32_t low, uint32_t high,
                      int depth, const std::string& structure)
    {
        uint32_t previous = low;
        for (uint8_t i = 0; i < used; ++i) {
            uint32_t bound = le32(entries, 8 * i), child = le32(entries, 8 * i + 4);
            // The first bound is compared with the branch's own low end, so a bound equal to it,
            // which would leave an empty range, is reported as well.
            if (bound <= previous) {
                error("branch-bounds", structure,
                      "branch " + std::to_string(i) + "'s bound " + std::to_string(bound) + " does not rise above " +
                          std::to_string(previous));
            }
            // A child may not reach beyond its parent: under a parent ending at 500, a bound of
            // 800 is cut to 500.
            uint32_t childHigh = bound < high ? bound : high;
            // With an open end there is no known sector to resume at, so next_ stays where it was.
            if (!visitChild(child, tree.nodeSector, previous, childHigh, depth + 1) && childHigh != noBound)
                next_ = childHigh;  // a subtree that cannot be walked: the runs after it are judged on their own
            // Keeps the highest bound so far: with bounds 100, 50 and 200 the second is reported,
            // and the third branch still starts at 100.
            if (bound > previous) previous = bound;
        }
    }

    // False when the node cannot be walked (outside, a loop, too deep).
    bool visitChild(uint32_t sector, uint32_t parent, uint32_t low, uint32_t high, int depth)
    {
        std::string structure = structureName("AllocationNode", sector);
        if (depth > maxTreeDepth) return refuse("tree-depth", structure, "the tree is deeper than any file needs");
        if (!c_.view.inside(sector)) return refuse("anode-outside", structure, "it lies outside the volume");
        // visited_ covers the whole walk, not just the path from the root, so a node that two
        // branches share is refused at the second visit too.
        if (!visited_.insert(sector).second)
            return refuse("branch-loop", structure,
                          "it is reached again from " + structureName("node", parent) + " (a loop in the tree)");
        Bytes node = c_.view.read(sector);
        if (node.empty()) return refuse("unreadable", structure, "it cannot be read");
        c_.claim(sector, 1, owner_, "AllocationNode");
        c_.checked("AllocationNode", sector, owner_);
        ++c_.counts.allocationNodes;
        // A wrong signature, self number or parent is reported but does not end the walk, so that
        // the runs below are still checked and claimed.
        if (le32(node, 0) != allocationNodeSignature)
            error("anode-signature", structure, "signature " + hex32(le32(node, 0)) + ", not 37E40AAEh");
        if (le32(node, 4) != sector) error("anode-self", structure, "it names itself " + std::to_string(le32(node, 4)));
        if (le32(node, 8) != parent)
            error("anode-parent", structure,
                  "its parent is " + std::to_string(le32(node, 8)) + ", not " + std::to_string(parent));
        // The tree header follows the signature, self and parent fields, 12 bytes in. It points
        // into node, which stays alive until the recursion returns.
        walkNode(TreeSource{node.data() + 12, sector, false}, low, high, depth);
        return true;
    }

    CheckContext& c_;
    const Owner& owner_;
    const char* what_;
    uint64_t next_ = 0;  // the file sector the next run should start at
    std::unordered_set<uint32_t> visited_;
};

}  // namespace

uint64_t checkAllocationTree(CheckContext& context, const Owner& owner, const TreeSource& tree, const char* what)
{
    return TreeWalk(context, owner, what).walkFrom(tree);
}

uint64_t checkAllocationTreeAt(CheckContext& context, const Owner& owner, uint32_t sector, uint32_t parent,
                               const char* what)
{
    return TreeWalk(context, owner, what).walkFromNode(sector, parent);
}

}  // namespace morvane::check
