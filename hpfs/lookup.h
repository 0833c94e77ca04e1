// Finding a name in a directory's B-tree, and a path from the volume's root
// (or from the directory the last resolution passed through, hpfs/path_memo.h).
// Nodes come through the loaders and so from the sector cache. A returned entry
// lies in the block put in buffer (the DirectoryNode that holds it, or the
// 512-byte synthetic root entry).
//
// A name matches an entry when both fold equal through the volume's
// upper-case table (the order the tree is sorted in), or when the entry's
// name folded through DOS's table equals the name folded the same way (what
// DOS sends for a name typed as stored). The descent finds the first kind;
// when it finds nothing and DOS's table could have changed the name (it holds
// a byte of 80h and above, or a byte DOS makes of one), the directory is
// searched whole for either kind. The end entry of a node matches nothing.
#pragma once
#include <stdint.h>

#include "hpfs/records.h"
#include "hpfs/volume.h"

// Searches the tree whose root DirectoryNode is at node for the name (length
// bytes).
DirEntry* findInDirectory(const VolumeRecord& volume, uint32_t node, const uint8_t* name, uint16_t length,
                          EntryBuffer& buffer);

// Why a path found nothing: its last component is not there, or a directory
// on the way is missing or is a file (DOS's "file not found" and "path not
// found").
enum class PathMiss : uint8_t { lastComponent, directory };

// What resolvePath asks of a path; the rules combine with |.
enum class PathRule : uint8_t {
    anyEntry = 0,         // the last component may name a file or a directory
    directoriesOnly = 1,  // every entry found must be a directory
    stopBeforeLast = 2,   // give the entry of the directory that holds the last component
};
constexpr PathRule operator|(PathRule a, PathRule b)
{
    return static_cast<PathRule>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool hasRule(PathRule rules, PathRule rule)
{
    return (static_cast<uint8_t>(rules) & static_cast<uint8_t>(rule)) != 0;
}

// Resolves a path relative to the root ("" is the root itself, components
// separated by backslashes) under rules. Every component but the last must
// be a directory; the path stops, without reading, at a file that is not
// last. On nothing, miss (when given) says why.
DirEntry* resolvePath(const VolumeRecord& volume, const char* path, PathRule rules, EntryBuffer& buffer,
                      PathMiss* miss = nullptr);
