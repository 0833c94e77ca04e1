// Walking a directory one entry per step from a position small enough for
// DOS to keep between requests: the sector of the directory's root
// DirectoryNode and a 16-bit counter in base 64 (one 6-bit digit per tree
// level, each the 1-based index of an entry within its node). The walk makes
// up "." and ".." at the head of a subdirectory.
#pragma once
#include <stdint.h>

#include "hpfs/records.h"
#include "hpfs/volume.h"

constexpr uint16_t positionFreshlyOpened = 0xFFFF;  // next step gives "."
constexpr uint16_t positionDotDot = 0;              // next step gives ".."
constexpr uint16_t positionOpenFailed = 0xFFFE;     // the walk yields nothing

struct DirectoryPosition {
    uint32_t rootNode;      // 0: no directory open, the tree yields nothing
    uint32_t cachedPrefix;  // the prefix whose node is cachedNode (0: nothing cached)
    uint32_t cachedNode;
    uint16_t counter;
    uint32_t dotTime;  // the time stamp "." and ".." are given
};

// The bytes every name a search can match begins with (a to z folded to
// upper case); a walk given one passes over the subtrees whose names all lie
// before or after those that begin with it. Length 0: no subtree is passed over.
struct NamePrefix {
    const uint8_t* bytes;
    uint8_t length;
};

// Starts a walk of the directory whose FileNode is at fileNodeSector.
void openDirectory(const VolumeRecord& volume, DirectoryPosition& position, uint32_t fileNodeSector);

// The next entry (real, ".", or ".."), the block it lies in put in buffer;
// null when the walk is over. With a prefix, entries in subtrees that hold no name
// beginning with it are passed over; the others come in the same order.
DirEntry* nextDirEntry(const VolumeRecord& volume, DirectoryPosition& position, EntryBuffer& buffer,
                       NamePrefix prefix = NamePrefix{nullptr, 0});

// The sector of the DirectoryNode a prefix names (prefix 0 is the root
// node), or 0.
uint32_t nodeForPosition(const VolumeRecord& volume, DirectoryPosition& position, uint32_t prefix);
