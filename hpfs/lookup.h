// Finding a name in a directory's B-tree, and a path from the volume's root
// (or from the directory the last resolution passed through, hpfs/path_memo.h).
// Nodes come through the loaders and so from the sector cache. A returned entry
// lies in a heap buffer recorded in buffer (the DirectoryNode that holds it,
// or the 512-byte synthetic root entry); the caller releases it once. A
// result of nothing leaves nothing to release.
#pragma once
#include <stdint.h>

#include "hpfs/records.h"
#include "hpfs/volume.h"

// Searches the tree whose root DirectoryNode is at node for the name (length
// bytes, compared with a to z folded to upper case).
DirEntry* findInDirectory(const VolumeRecord& volume, uint32_t node, const uint8_t* name, uint16_t length,
                          void*& buffer);

// Resolves a path relative to the root ("" is the root itself, components
// separated by backslashes). mustBeDirectory: every entry found must be a
// directory. leaveLast: stop before the last component and return the entry
// of the directory that holds it.
DirEntry* resolvePath(const VolumeRecord& volume, const char* path, bool mustBeDirectory, bool leaveLast,
                      void*& buffer);
