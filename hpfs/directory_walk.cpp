#include "hpfs/directory_walk.h"

#include "disk/disk.h"
#include "hpfs/case_folding.h"
#include "hpfs/volume_bounds.h"

namespace {

// The counter is a number in base 64: each 6-bit digit is a 1-based entry
// index within one node, the most significant non-zero digit indexing the
// directory's root node.
constexpr uint16_t digitBits = 6;
constexpr uint16_t digitMask = 0x3F;
constexpr uint16_t lastIndex = 63;  // a node has no 64th entry
// The largest counter whose first child, counter * 64 + 1, still fits 16
// bits; an entry beyond it cannot be descended from.
constexpr uint16_t deepestParent = 0x03FF;
constexpr uint32_t prefixLimit = 0x0400;  // every prefix of a 16-bit counter lies below

uint16_t prefixOf(uint16_t counter) { return static_cast<uint16_t>(counter >> digitBits); }
uint16_t indexOf(uint16_t counter) { return static_cast<uint16_t>(counter & digitMask); }

// "." on the step from FFFFh, ".." on the step from 0, both stamped with the
// time the opener left in dotTime. Without a buffer the step yields
// nothing and the position stays as it was.
DirEntry* dotEntry(DirectoryPosition& position, EntryBuffer& buffer)
{
    DirEntry* entry = newSyntheticEntry(buffer);
    if (entry == nullptr) return nullptr;
    position.counter = static_cast<uint16_t>(position.counter + 1);
    entry->attributes = attributeDirectory;
    entry->fileSize = 0;
    entry->writeTime = position.dotTime;
    entry->name()[0] = '.';
    entry->nameLength = 1;
    if (position.counter == 1) {
        entry->name()[1] = '.';
        entry->nameLength = 2;
    }
    return entry;
}

// The entry at index of the node at sector, like directoryEntryAt, but only
// from a node that lies on the volume: rootNode and every downNode come from
// the disk, and a damaged one must not make the walk read past the volume.
DirEntry* entryOfNode(const VolumeRecord& volume, uint32_t node, uint16_t index, EntryBuffer& buffer)
{
    if (!directoryNodeOnVolume(volume, node)) return nullptr;
    return directoryEntryAt(volume.location, node, index, buffer);
}

// Whether the walk may go down from entry, found in node: the child's
// position must fit 16 bits, and a downNode that leads back to the root or
// to the node itself (a damaged tree) is not followed.
bool descends(const DirectoryPosition& position, uint32_t node, const DirEntry& entry)
{
    if (!entry.hasDownNode() || position.counter > deepestParent) return false;
    uint32_t child = entry.downNode();
    return child != node && child != position.rootNode;
}

// Where the entry's name lies against the names that begin with prefix, in
// the tree's order: before them (-1), among them (0) or after them (1). A
// byte of 80h or more that would decide gives 0: its place in the tree's
// order is not known here.
int8_t sideOf(const DirEntry& entry, NamePrefix prefix)
{
    for (uint8_t i = 0; i < prefix.length; ++i) {
        if (i == entry.nameLength) return -1;  // a shorter name sorts first
        uint8_t c = upperCased(entry.name()[i]), p = prefix.bytes[i];
        if (c == p) continue;
        if (c >= 0x80 || p >= 0x80) return 0;
        return c < p ? -1 : 1;
    }
    return 0;
}

// Whether the subtree below entry may hold a name that begins with prefix:
// its names lie between the entry before it in the node and the entry itself
// (the end entry's name, FFh, never decides).
bool subtreeMayMatch(DirectoryNode& node, const DirEntry& entry, NamePrefix prefix)
{
    if (prefix.length == 0) return true;
    if (sideOf(entry, prefix) < 0) return false;
    const DirEntry* before = nullptr;
    for (DirEntry* e = firstEntryOf(node); e != nullptr && e != &entry; e = entryAfter(node, *e)) before = e;
    return before == nullptr || sideOf(*before, prefix) <= 0;
}

// The counter after the entry at the current position: its child node's
// first entry, else the next entry of its node. After a node's 63rd entry
// comes the parent's entry after the one that led down; FFFFh is never
// reached, since it would restart the walk.
uint16_t counterAfter(const DirectoryPosition& position, uint32_t node, const DirEntry& entry, bool subtreeWanted)
{
    uint16_t counter = position.counter;
    if (subtreeWanted && descends(position, node, entry)) return static_cast<uint16_t>((counter << digitBits) + 1);
    uint16_t prefix = prefixOf(counter);
    uint16_t next = static_cast<uint16_t>(counter + 1);
    if (prefix != 0 && (indexOf(counter) == lastIndex || next == positionFreshlyOpened))
        return static_cast<uint16_t>(prefix + 1);
    return next;
}

// One step through the tree, passing over the special and end entries.
DirEntry* nextTreeEntry(const VolumeRecord& volume, DirectoryPosition& position, EntryBuffer& buffer, NamePrefix within)
{
    if (position.rootNode == 0) return nullptr;
    for (;;) {
        uint16_t prefix = prefixOf(position.counter);
        uint16_t index = indexOf(position.counter);
        if (index == 0) {
            // Only a carry after a 63rd entry gives index 0: the walk has
            // passed the end of node prefix - 1 and goes on after it.
            if (prefix == 1) return nullptr;  // past the root node's end
            position.counter = prefix;
            continue;
        }
        uint32_t node = nodeForPosition(volume, position, prefix);
        if (node == 0) return nullptr;
        DirEntry* entry = entryOfNode(volume, node, index, buffer);
        if (entry == nullptr) {
            if (prefix == 0) return nullptr;
            position.counter = static_cast<uint16_t>(prefix + 1);
            continue;
        }
        // The buffer is the DirectoryNode that holds the entry.
        bool wanted = subtreeMayMatch(*static_cast<DirectoryNode*>(buffer.get()), *entry, within);
        position.counter = counterAfter(position, node, *entry, wanted);
        if (!entry->isSpecial() && !entry->isEnd()) return entry;
        buffer.reset();
    }
}

}  // namespace

void openDirectory(const VolumeRecord& volume, DirectoryPosition& position, uint32_t fileNodeSector)
{
    if (fileNodeSector == 0 || fileNodeSector >= volume.sectorCount) {
        reportError("Bad directory sector number");
        return;
    }
    position.rootNode = 0;
    position.cachedNode = 0;
    position.counter = positionOpenFailed;
    OwnedBlock<FileNode> fileNode(loadFileNode(volume.location, fileNodeSector));
    if (!fileNode) {
        reportError("No directory file node");
        return;
    }
    position.rootNode = fileNode->firstRunDiskSector();
    position.counter = positionFreshlyOpened;
}

DirEntry* nextDirEntry(const VolumeRecord& volume, DirectoryPosition& position, EntryBuffer& buffer, NamePrefix prefix)
{
    if (position.counter == positionFreshlyOpened || position.counter == positionDotDot)
        return dotEntry(position, buffer);
    return nextTreeEntry(volume, position, buffer, prefix);
}

uint32_t nodeForPosition(const VolumeRecord& volume, DirectoryPosition& position, uint32_t prefix)
{
    if (prefix == 0) return position.rootNode;
    if (prefix == position.cachedPrefix && position.cachedNode != 0) return position.cachedNode;
    if (prefix >= prefixLimit) return 0;
    uint32_t parent = nodeForPosition(volume, position, prefix >> digitBits);
    if (parent == 0) return 0;
    EntryBuffer buffer;
    DirEntry* entry = entryOfNode(volume, parent, static_cast<uint16_t>(prefix & digitMask), buffer);
    uint32_t child = entry != nullptr && entry->hasDownNode() ? entry->downNode() : 0;
    if (child == 0) return 0;
    position.cachedPrefix = prefix;
    position.cachedNode = child;
    return child;
}
