// Searching a directory's B-tree whole, node by node, for an entry that a
// test accepts: for names the ordered descent cannot find (a name DOS's own
// upper-case table changed). Each node is loaded once, and once more for
// each of its children it goes back to, holding one node at a time; the
// search is bounded by depth and by the nodes it may load, so a damaged tree
// that loops ends it.
#pragma once
#include <stdint.h>

#include "hpfs/records.h"
#include "hpfs/volume.h"

using EntryTest = bool (*)(const VolumeRecord& volume, const uint8_t* name, uint16_t length, const DirEntry& entry);

// The first entry (special and end entries left out) for which test holds,
// its DirectoryNode put in buffer; null when none does.
DirEntry* searchWholeTree(const VolumeRecord& volume, uint32_t rootNode, const uint8_t* name, uint16_t length,
                          EntryTest test, EntryBuffer& buffer);
