/*
 * Turns disk sectors into checked HPFS nodes and steps through what they hold. The typed loaders
 * share one routine that tries the sector cache, reads from disk on a miss, and hands over a heap
 * buffer the caller owns. Allocation trees and directory entries are views into that buffer, so
 * they last no longer than it does. Entry counts and lengths found on disk are held to the node's
 * size before a walk relies on them.
 */
#include "hpfs/records.h"

#include "disk/sector_cache.h"
#include "platform/bytes.h"

namespace {

constexpr uint16_t firstEntryOffset = 20;
// Both pairs fill their node's entry area exactly with 12-byte runs or 8-byte branches: 8 * 12 =
// 12 * 8 = 96 bytes here, 40 * 12 = 60 * 8 = 480 below.
constexpr uint8_t fileNodeRuns = 8, fileNodeBranches = 12;
constexpr uint8_t allocationNodeRuns = 40, allocationNodeBranches = 60;

template <typename T>
T readRecord(const uint8_t* at)
{
    // Copied bytewise because a record can start at any address: a downNode sits wherever its
    // entry happens to end.
    T value;
    copyBytes(&value, at, sizeof(T));
    return value;
}

AllocationTree treeOver(const AllocationTreeHeader& header, const uint8_t* entries, uint8_t runs, uint8_t branches)
{
    return AllocationTree{&header, entries, header.isInternal() ? branches : runs};
}

uint16_t usedEndOf(const DirectoryNode& node)
{
    uint16_t end = static_cast<uint16_t>(node.firstFree & 0xFFFFu);
    return end > directoryNodeBytes ? directoryNodeBytes : end;
}

// The entry at offset when a whole, plausible entry starts there.
DirEntry* entryAtOffset(DirectoryNode& node, uint32_t offset)
{
    uint16_t end = usedEndOf(node);
    // The fixed part must fit before any of its fields are read; with an end of 2048 the last
    // offset accepted is 2017. The sums are 32-bit, so a large entryLength cannot wrap past the
    // check.
    if (offset < firstEntryOffset || offset + sizeof(DirEntry) > end) return nullptr;
    DirEntry* entry = reinterpret_cast<DirEntry*>(reinterpret_cast<uint8_t*>(&node) + offset);
    // A 5-byte name with a downNode needs 31 + 5 + 4 = 40 bytes. An accepted entry is thus at
    // least 31 long, which keeps a walk moving forward.
    uint32_t needed = static_cast<uint32_t>(sizeof(DirEntry)) + entry->nameLength + (entry->hasDownNode() ? 4u : 0u);
    if (entry->entryLength < needed || offset + entry->entryLength > end) return nullptr;
    return entry;
}

// Offset 0 can serve as the marker because the signature lies there in each node.
constexpr uint16_t noSelfField = 0;
constexpr uint16_t allocationNodeSelf = __builtin_offsetof(AllocationNode, selfSector);
constexpr uint16_t directoryNodeSelf = __builtin_offsetof(DirectoryNode, selfSector);

// Loads one node of sectorCount sectors and checks its signature and, for
// nodes that carry one (selfOffset not noSelfField), its own sector number.
// A node that passes is kept in the sector cache, and a node the cache holds
// is taken from there without a read.
void* loadNode(const DiskLocation& location, uint32_t sector, uint16_t sectorCount, uint32_t signature,
               uint16_t selfOffset, const char* missing, const char* bad)
{
    if (sector == 0) {
        reportError(missing);
        return nullptr;
    }
    // A hit skips the checks below; this function keeps only nodes that have passed them.
    if (void* kept = cachedSectors(location, sector, sectorCount)) return kept;
    OwnedBlock<void> node(loadSectors(location, sector, sectorCount));
    if (!node) return nullptr;
    bool selfMatches = selfOffset == noSelfField || le32At(node.get(), selfOffset) == sector;
    if (le32At(node.get(), 0) != signature || !selfMatches) {
        reportError(bad);
        return nullptr;
    }
    keepSectors(location, sector, sectorCount, node.get());
    return node.disown();
}

}  // namespace

uint32_t FileNode::firstRunDiskSector() const { return readRecord<AllocationRun>(treeEntries).diskSector; }

// A file node of runs whose usedCount says 200 gives 8.
uint8_t AllocationTree::entryCount() const { return header->usedCount < capacity ? header->usedCount : capacity; }

// The index is not checked: callers keep it below entryCount() and pick run or branch by
// isInternal(), since index 2 means byte 24 here but byte 16 there.
AllocationRun AllocationTree::run(uint8_t index) const
{
    return readRecord<AllocationRun>(entries + index * sizeof(AllocationRun));
}

AllocationBranch AllocationTree::branch(uint8_t index) const
{
    return readRecord<AllocationBranch>(entries + index * sizeof(AllocationBranch));
}

AllocationTree allocationTreeOf(const FileNode& node)
{
    return treeOver(node.tree, node.treeEntries, fileNodeRuns, fileNodeBranches);
}

AllocationTree allocationTreeOf(const AllocationNode& node)
{
    return treeOver(node.tree, node.treeEntries, allocationNodeRuns, allocationNodeBranches);
}

uint32_t DirEntry::downNode() const
{
    // Counted back from the entry's end, not from the name's, because an entry may be longer than
    // its name needs.
    return readRecord<uint32_t>(reinterpret_cast<const uint8_t*>(this) + entryLength - 4);
}

DirEntry* firstEntryOf(DirectoryNode& node) { return entryAtOffset(node, firstEntryOffset); }

DirEntry* entryAfter(DirectoryNode& node, const DirEntry& entry)
{
    if (entry.entryLength == 0) return nullptr;
    // The offset comes from the two addresses, so entry must lie inside node's own buffer; a copy
    // of it will not do.
    uint32_t offset =
        static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(&entry) - reinterpret_cast<uint8_t*>(&node));
    return entryAtOffset(node, offset + entry.entryLength);
}

FileNode* loadFileNode(const DiskLocation& location, uint32_t sector)
{
    return static_cast<FileNode*>(
        loadNode(location, sector, 1, fileNodeSignature, noSelfField, "No file node", "Bad file node"));
}

AllocationNode* loadAllocationNode(const DiskLocation& location, uint32_t sector)
{
    return static_cast<AllocationNode*>(loadNode(location, sector, 1, allocationNodeSignature, allocationNodeSelf,
                                                 "No allocation node", "Bad allocation node"));
}

DirectoryNode* loadDirectoryNode(const DiskLocation& location, uint32_t sector)
{
    return static_cast<DirectoryNode*>(loadNode(location, sector, directoryNodeSectors, directoryNodeSignature,
                                                directoryNodeSelf, "No directory node", "Bad directory node"));
}

DirEntry* directoryEntryAt(const DiskLocation& location, uint32_t nodeSector, uint16_t index, EntryBuffer& buffer)
{
    OwnedBlock<DirectoryNode> node(loadDirectoryNode(location, nodeSector));
    if (!node) return nullptr;
    uint16_t count = 1;
    for (DirEntry* entry = firstEntryOf(*node); entry != nullptr; entry = entryAfter(*node, *entry)) {
        if (count == index) {
            // The block changes owner without moving, so entry stays valid. Until a match, buffer
            // keeps what it held.
            buffer.reset(node.disown());
            return entry;
        }
        // Tested after the index, so the end entry can itself be returned.
        if (entry->isEnd()) break;
        ++count;
    }
    return nullptr;
}

uint32_t directoryRootNode(const DiskLocation& location, uint32_t fileNodeSector)
{
    OwnedBlock<FileNode> node(loadFileNode(location, fileNodeSector));
    // Callers test for 0 before loading the directory node, or a second message follows the one
    // already printed.
    if (!node) return 0;
    return node->firstRunDiskSector();
}

DirEntry* newSyntheticEntry(EntryBuffer& buffer)
{
    buffer.reset(heap::allocate(syntheticEntryBytes));
    DirEntry* entry = static_cast<DirEntry*>(buffer.get());
    if (entry != nullptr) fillBytes(entry, 0, syntheticEntryBytes);
    return entry;
}
