// One FileNode, of a file or a directory: inside the volume, its signature,
// the directory flag, the pointer to its directory's FileNode, its
// extended attributes (kept inside it, in a run or in a tree) and, for a
// file, its allocation tree against the size its directory entry gives.
#pragma once
#include <cstdint>

#include "check_context.h"

namespace morvane::check {

// The FileNode's bytes when it could be read (empty otherwise); reports
// what is wrong with its fixed part and claims its sector.
Bytes checkFileNode(CheckContext& context, const Owner& owner, uint32_t sector, uint32_t parent, bool directory);

// A file's data: its FileNode's allocation tree against its size.
void checkFileData(CheckContext& context, const Owner& owner, const Bytes& fileNode, uint32_t sector, uint32_t size);

}  // namespace morvane::check
