// Every directory from the root down: its FileNode, the DirectoryNodes of
// its B-tree (whole and inside the volume, signature, own sector, parent,
// firstFree, entries inside the node, downNodes on all entries of a node or
// none, leaves at one depth, the end entry, names in the volume's order,
// the special entry first) and each entry's file or subdirectory.
#pragma once
#include <cstdint>

#include "check_context.h"

namespace morvane::check {

void checkDirectories(CheckContext& context, uint32_t rootFileNode);

}  // namespace morvane::check
