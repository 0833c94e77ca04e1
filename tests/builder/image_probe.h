// Small decoders of the bytes the builder wrote, written apart from the
// builder so that a misreading of the format cannot hide in both. They know
// the on-disk layouts only; no builder structure is used here except the
// image that holds the bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mkhpfs/sparse_image.h"

namespace probe {

uint16_t le16(const std::vector<uint8_t>& bytes, size_t offset);
uint32_t le32(const std::vector<uint8_t>& bytes, size_t offset);

// Sectors of one volume, numbered from the volume's first sector.
struct Volume {
    const mkhpfs::DiskImage& image;
    uint64_t start;
    std::vector<uint8_t> read(uint32_t sector, uint32_t count = 1) const { return image.sector(start + sector, count); }
};

// The volume's upper-case table for bytes 80h to FFh, read from its bytes:
// spare block (sector 17) offset 32 names the code page directory, whose first
// entry names the data sector (offset 24) and its table index (offset 28);
// the data sector's word at 20 + 2 * index is the table's offset, the 128
// bytes follow 6 bytes later. Empty when any of it is missing.
std::vector<uint8_t> codePageTable(const Volume& volume);

// Names compared as a lookup compares them: a-z folded, bytes of 80h and up
// through table (as they are when it is empty), a prefix before the longer name.
int compareFolded(const std::string& a, const std::string& b, const std::vector<uint8_t>& table = {});

struct Entry {
    uint16_t offset = 0;
    uint16_t length = 0;
    uint8_t flags = 0;
    uint8_t attributes = 0;
    uint32_t fileNode = 0;
    uint32_t time = 0;
    uint32_t size = 0;
    std::string name;
    uint32_t down = 0;
};

struct Node {
    uint32_t sector = 0;
    uint32_t signature = 0;
    uint32_t firstFree = 0;
    uint32_t self = 0;
    std::vector<Entry> entries;
};

// Decodes the entries of a DirectoryNode up to its end entry.
Node readDirectoryNode(const Volume& volume, uint32_t sector);

struct WalkedEntry {
    std::string name;
    std::vector<int> digits;
    Entry entry;
};

// A directory checked from its bytes, its FileNode (signature, directory
// flag, parent) and its B-tree: every fault found is a line in problems.
// walk is the listing order: entries in stored order, each entry's subtree
// right after it, special and end entries not listed.
struct TreeReport {
    std::vector<std::string> problems;
    std::vector<WalkedEntry> walk;
    std::vector<uint32_t> nodeSectors;  // every DirectoryNode visited
    int levels = 0;
    int nodes = 0;
    int specialEntries = 0;
};
TreeReport checkDirectoryTree(const Volume& volume, uint32_t directoryFileNode, uint32_t parentFileNode);

struct Run {
    uint32_t fileSector = 0;
    uint32_t length = 0;
    uint32_t diskSector = 0;
};

// A file's allocation tree from its FileNode down, with its checks.
struct AllocationReport {
    std::vector<std::string> problems;
    std::vector<Run> runs;  // in tree order
    int levels = 0;         // AllocationNode levels below the FileNode
    std::vector<uint32_t> allocationNodes;
};
AllocationReport readAllocationTree(const Volume& volume, uint32_t fileNode);

// The file's bytes gathered through its runs.
std::vector<uint8_t> readFileBytes(const Volume& volume, const std::vector<Run>& runs, uint32_t size);

// The free bits of the volume's bitmaps, found through superblock and
// bitmap list: element s is true when bitmap bit s is set.
std::vector<bool> freeBits(const Volume& volume);

struct TableEntry {
    uint64_t tableSector = 0;
    int slot = 0;
    uint8_t type = 0;
    uint32_t start = 0;  // from the C/H/S bytes and the geometry
};

// Every entry of the partition tables of a disk, in the order a depth-first
// scan meets them (type 05h entries followed, depth at most 8).
std::vector<TableEntry> scanPartitionTables(const mkhpfs::DiskImage& image, uint32_t heads, uint32_t sectorsPerTrack);

}  // namespace probe
