// A file's allocation tree (its data, or its extended attributes' runs):
// usedCount within each node's room, AllocationNodes whole and pointing back
// at their parents, branch bounds increasing, runs following each other in
// the file, inside their branch's bounds and inside the volume. Every node
// and run claims its sectors for the owner.
#pragma once
#include <cstdint>

#include "check_context.h"

namespace morvane::check {

struct TreeSource {
    const uint8_t* header;  // the tree header, its entries right behind it
    uint32_t nodeSector;    // the FileNode or AllocationNode holding it
    bool inFileNode;        // room for 8 runs or 12 branches, else 40 or 60
};

// Walks the tree; the runs claim their sectors as what. Returns the file
// sectors the runs hold from file sector 0 on.
uint64_t checkAllocationTree(CheckContext& context, const Owner& owner, const TreeSource& tree, const char* what);

// The tree starting at the AllocationNode at sector, whose parent is the
// FileNode at parent (extended attributes kept in a tree).
uint64_t checkAllocationTreeAt(CheckContext& context, const Owner& owner, uint32_t sector, uint32_t parent,
                               const char* what);

}  // namespace morvane::check
