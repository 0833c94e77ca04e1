// The HPFS on-disk records as the driver reads them, laid over the node
// buffers the loaders return (no second copy), and the loaders themselves.
// All fields are little-endian, as on both targets. Fields the driver never
// reads are filler.
#pragma once
#include <stdint.h>

#include "disk/disk.h"
#include "platform/owned_block.h"

constexpr uint32_t fileNodeSignature = 0xF7E40AAEu;
constexpr uint32_t allocationNodeSignature = 0x37E40AAEu;
constexpr uint32_t directoryNodeSignature = 0x77E40AAEu;

constexpr uint16_t fileNodeBytes = 512;
constexpr uint16_t allocationNodeBytes = 512;
constexpr uint16_t directoryNodeBytes = 2048;
constexpr uint16_t directoryNodeSectors = 4;
constexpr uint16_t syntheticEntryBytes = 512;  // the buffer of a made-up entry

// The header of a file's allocation tree, followed by its entries.
struct __attribute__((packed)) AllocationTreeHeader {
    uint8_t flags;  // bit 7: the entries are branches
    uint8_t unread1[4];
    uint8_t usedCount;
    uint8_t unread2[2];

    bool isInternal() const { return (flags & 0x80) != 0; }
};

// File sectors fileSector .. fileSector + length - 1 at volume sectors
// diskSector .. diskSector + length - 1.
struct __attribute__((packed)) AllocationRun {
    uint32_t fileSector;
    uint32_t length;
    uint32_t diskSector;
};

// The subtree at nodeSector holds the file sectors below bound that earlier
// branches of the node do not hold.
struct __attribute__((packed)) AllocationBranch {
    uint32_t bound;
    uint32_t nodeSector;
};

struct __attribute__((packed)) FileNode {
    uint32_t signature;
    uint8_t unread[52];
    AllocationTreeHeader tree;
    uint8_t treeEntries[96];  // 8 runs or 12 branches
    uint8_t rest[fileNodeBytes - 160];

    // The first run's diskSector: for a directory, its root DirectoryNode.
    uint32_t firstRunDiskSector() const;
};

struct __attribute__((packed)) AllocationNode {
    uint32_t signature;
    uint32_t selfSector;
    uint8_t unread[4];
    AllocationTreeHeader tree;
    uint8_t treeEntries[480];  // 40 runs or 60 branches
    uint8_t rest[allocationNodeBytes - 500];
};

static_assert(sizeof(FileNode) == fileNodeBytes, "FileNode layout");
static_assert(sizeof(AllocationNode) == allocationNodeBytes, "AllocationNode layout");
static_assert(__builtin_offsetof(FileNode, tree) == 56, "FileNode layout");
static_assert(__builtin_offsetof(AllocationNode, tree) == 12, "AllocationNode layout");
static_assert(__builtin_offsetof(AllocationNode, selfSector) == 4, "AllocationNode layout");

// A node's allocation tree: its header and how many entries of the header's
// kind the node has room for. Entries beyond that room are never read, even
// when usedCount claims more.
struct AllocationTree {
    const AllocationTreeHeader* header;
    const uint8_t* entries;
    uint8_t capacity;

    bool isInternal() const { return header->isInternal(); }
    // usedCount, limited to what the node can hold.
    uint8_t entryCount() const;
    AllocationRun run(uint8_t index) const;
    AllocationBranch branch(uint8_t index) const;
};
AllocationTree allocationTreeOf(const FileNode& node);
AllocationTree allocationTreeOf(const AllocationNode& node);

constexpr uint8_t entrySpecial = 0x01;  // the 01h 01h entry at the head of a directory
constexpr uint8_t entryHasDownNode = 0x04;
constexpr uint8_t entryIsEnd = 0x08;  // the last entry of a node

constexpr uint8_t attributeReadOnly = 0x01;
constexpr uint8_t attributeHidden = 0x02;
constexpr uint8_t attributeSystem = 0x04;
constexpr uint8_t attributeLabel = 0x08;
constexpr uint8_t attributeDirectory = 0x10;
constexpr uint8_t attributeArchive = 0x20;
constexpr uint8_t attributeLongName = 0x40;

// One entry of a DirectoryNode; the name follows the fixed part, and an entry
// with entryHasDownNode ends with the sector of its child node.
struct __attribute__((packed)) DirEntry {
    uint16_t entryLength;
    uint8_t entryFlags;
    uint8_t attributes;
    uint32_t fileNode;
    uint32_t writeTime;  // seconds since 1970-01-01 00:00
    uint32_t fileSize;
    uint8_t unread[14];
    uint8_t nameLength;

    uint8_t* name() { return reinterpret_cast<uint8_t*>(this) + sizeof(DirEntry); }
    const uint8_t* name() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(DirEntry); }
    bool hasDownNode() const { return (entryFlags & entryHasDownNode) != 0; }
    bool isEnd() const { return (entryFlags & entryIsEnd) != 0; }
    bool isSpecial() const { return (entryFlags & entrySpecial) != 0; }
    bool isDirectory() const { return (attributes & attributeDirectory) != 0; }
    uint32_t downNode() const;  // only for an entry that hasDownNode
};
static_assert(sizeof(DirEntry) == 31, "DirEntry layout");

struct __attribute__((packed)) DirectoryNode {
    uint32_t signature;
    uint32_t firstFree;  // only the low 16 bits count
    uint8_t unread[8];
    uint32_t selfSector;
    uint8_t entryBytes[directoryNodeBytes - 20];
};
static_assert(sizeof(DirectoryNode) == directoryNodeBytes, "DirectoryNode layout");
static_assert(__builtin_offsetof(DirectoryNode, selfSector) == 16, "DirectoryNode layout");

// Walking the entries of a node. An entry is taken only when it lies wholly
// below the node's used end (firstFree, and never past 2048 bytes) and its
// length holds its name and downNode; anything else ends the walk, so a
// damaged node never makes a walk read outside its buffer or spin.
DirEntry* firstEntryOf(DirectoryNode& node);
DirEntry* entryAfter(DirectoryNode& node, const DirEntry& entry);  // null after an entryLength of 0

// ---- Loaders: a node by sector number, checked, in a new heap buffer ------
// Each gives null on failure and reports it once with a resident line
// ("No file node", "Bad file node", ... or "Disk read error"); sector
// noSector gives null without a line. The caller releases a node it gets.
FileNode* loadFileNode(const DiskLocation& location, uint32_t sector);
AllocationNode* loadAllocationNode(const DiskLocation& location, uint32_t sector);
DirectoryNode* loadDirectoryNode(const DiskLocation& location, uint32_t sector);

// ---- Buffers of entries -----------------------------------------------------
// An entry handed out lies in a heap block of its own: the DirectoryNode that
// holds it, or a made-up entry. The finder puts that block in the caller's
// EntryBuffer, which gives back what it held before and releases the block
// when the caller's scope ends. A finder that finds nothing puts nothing in.
using EntryBuffer = OwnedBlock<void>;

// The index-th entry (from 1) of the node at nodeSector, the end entry
// included, its DirectoryNode put in buffer. Null when there is no such entry.
DirEntry* directoryEntryAt(const DiskLocation& location, uint32_t nodeSector, uint16_t index, EntryBuffer& buffer);

// The sector of a directory's root DirectoryNode from its FileNode; 0 when
// the FileNode cannot be loaded.
uint32_t directoryRootNode(const DiskLocation& location, uint32_t fileNodeSector);

// A zero-filled 512-byte block laid out as a DirEntry, for the entries the
// driver makes up (the root, ".", "..", the volume label), put in buffer.
// Null, with buffer empty, when the heap has no room.
DirEntry* newSyntheticEntry(EntryBuffer& buffer);
