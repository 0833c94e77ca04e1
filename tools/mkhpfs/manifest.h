// What the builder put where. Tests derive their expected answers from it:
// listings in walk order with positions, free-sector counts, runs and
// allocation nodes, times, sizes and content hashes.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mkhpfs/allocation_tree.h"
#include "mkhpfs/content.h"
#include "mkhpfs/extended_attributes.h"
#include "mkhpfs/space_map.h"

namespace mkhpfs {

// One entry as stored in a DirectoryNode.
struct NodeEntryRecord {
    uint16_t offset = 0;  // from the node's start
    uint16_t length = 0;  // entryLength
    uint8_t flags = 0;    // 01h special, 04h downNode, 08h end
    std::string name;
    uint32_t fileNode = 0;
    uint32_t downNode = 0;  // 0 when the entry has none
};

struct DirNodeRecord {
    uint32_t sector = 0;
    int level = 1;              // 1 for the directory's root node
    std::vector<int> digits;    // 1-based entry indexes from the root node down to the entry leading here
    uint32_t parentSector = 0;  // the parent node, or the directory's FileNode for the root node
    uint16_t firstFree = 0;
    std::vector<NodeEntryRecord> entries;
};

// One entry of a directory listing, in the order the walk delivers it.
struct ListingRecord {
    std::string name;
    std::string path;
    std::vector<int> digits;           // entry index in each node from the root node down
    std::optional<uint16_t> position;  // the digits in base 64, when they fit 16 bits
    uint8_t attributes = 0;
    bool isDirectory = false;
    bool dosListed = false;  // the name fits ????????.??? (at most 12, 8 before the last dot, 3 after)
};

struct DirectoryRecord {
    std::string path;  // "" for the root, else components separated by '/'
    uint32_t fileNode = 0;
    uint32_t parentFileNode = 0;  // the root's is its own
    uint32_t rootNode = 0;
    int levels = 1;  // depth of the tree of DirectoryNodes
    uint32_t time = 0;
    uint8_t attributes = 0;
    std::vector<DirNodeRecord> nodes;    // preorder from the root node
    std::vector<ListingRecord> listing;  // walk order
};

struct AllocationNodeRecord {
    uint32_t sector = 0;
    int level = 1;  // 1 directly below the FileNode
    bool internal = false;
    uint32_t parentSector = 0;
    uint32_t usedCount = 0;
    std::vector<Run> runs;
    std::vector<std::pair<uint32_t, uint32_t>> branches;  // (bound, node sector)
};

struct FileRecord {
    std::string path;
    std::string name;
    uint32_t fileNode = 0;
    uint32_t parentFileNode = 0;
    uint32_t size = 0;
    uint32_t time = 0;
    uint8_t attributes = 0;
    bool dosListed = false;
    ContentKind content = ContentKind::random;
    uint64_t seed = 0;
    std::string hash;    // 64-bit FNV-1a of the content, 16 hex digits
    int treeLevels = 0;  // AllocationNode levels below the FileNode
    bool fileNodeInternal = false;
    std::vector<std::pair<uint32_t, uint32_t>> fileNodeBranches;
    std::vector<Run> runs;                              // in file order
    std::vector<AllocationNodeRecord> allocationNodes;  // preorder
    uint32_t lastBound = noBound;
    std::vector<ExtendedAttribute> eas;  // in the order stored
    uint32_t eaRunSector = 0;            // 0: the attributes are in the FileNode

    // The file's bytes, regenerated from its content kind and seed.
    std::vector<uint8_t> expectedContent() const { return generateContent(content, seed, size); }
};

struct BitmapRecord {
    uint32_t index = 0;
    uint32_t sector = 0;
    uint32_t freeBits = 0;
};

// One change a damage flag made to the bytes.
struct DamageRecord {
    std::string flag;
    std::map<std::string, std::string> args;
    uint32_t sector = 0;  // volume-relative (absolute for partition tables)
    uint32_t offset = 0;  // byte offset inside that sector run
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
    std::string detail;
};

// The directory band: where it lies, its bitmap, and its nodes no directory took.
struct DirBandRecord {
    uint32_t start = 0;
    uint32_t sectors = 0;
    uint32_t bitmap = 0;
    uint32_t freeNodes = 0;  // set bits of the band's bitmap
};

// Where a volume lies: what the builder is told and the manifest reports.
struct VolumeLocation {
    std::string name;
    int disk = 0;
    uint8_t partitionType = 0x07;
    uint64_t start = 0;  // absolute first sector on its disk
    uint32_t sectorCount = 0;
};

// Where the volume's own lists went: placed with the system area, reported
// as placed.
struct SystemPlaces {
    uint32_t bitmapList = 0;
    uint32_t bitmapListSectors = 4;
    uint32_t badBlockList = 0;
    uint32_t hotfixList = 0;
    std::vector<uint32_t> hotfixSectors;  // the spare sectors of the hotfix list, in its order
    std::vector<uint32_t> spareDirNodes;  // first sectors of the spare block's spare DirectoryNodes, in its order
    uint32_t codePageDirectory = 0;
    uint32_t codePageData = 0;
};

struct VolumeManifest : VolumeLocation, SystemPlaces {
    std::optional<std::string> label;  // the 11 label bytes, blank-padded; none when the field is zero
    uint32_t rootFileNode = 0;
    std::vector<BitmapRecord> bitmaps;
    DirBandRecord dirBand;
    std::optional<std::pair<uint32_t, uint32_t>> reserved;  // (first, count): volume sectors the allocator skipped
    uint32_t usedSectors = 0;
    uint32_t freeSectors = 0;                  // set bits of all bitmaps
    std::vector<Extent> extents;               // every sector range the builder used, in placement order
    std::vector<DirectoryRecord> directories;  // preorder, the root first
    std::vector<FileRecord> files;
    std::vector<DamageRecord> damage;

    const FileRecord* file(const std::string& path) const;
    const DirectoryRecord* directory(const std::string& path) const;
};

struct ChsRecord {
    uint32_t cylinder = 0;
    uint32_t head = 0;
    uint32_t sector = 0;
};

struct PartitionRecord {
    std::string name;
    std::string kind;  // hpfs, fat, extended, raw
    uint8_t type = 0;
    bool active = false;
    uint64_t tableSector = 0;  // the partition table that holds the entry
    int slot = 0;
    int depth = 0;       // 0 in the MBR, 1 in an extended partition's table, ...
    uint64_t start = 0;  // intended absolute first sector
    uint64_t sectors = 0;
    ChsRecord chsStart;  // as written
    ChsRecord chsEnd;
    uint64_t decodedStart = 0;  // start computed back from chsStart and the disk geometry
    uint32_t lbaField = 0;      // the entry's 32-bit start field as written
    int volume = -1;            // index into the manifest's volumes for hpfs partitions
};

struct DiskManifest {
    std::string name;
    std::string file;  // image file name the CLI writes
    uint64_t sectors = 0;
    uint16_t heads = 0;
    uint16_t sectorsPerTrack = 0;
    std::vector<PartitionRecord> partitions;  // scan order: slots in order, extended tables depth first
    std::vector<uint64_t> unreadableSectors;  // absolute; a simulated disk fails reads there
    std::vector<DamageRecord> damage;         // partition table damage
    std::string imageHash;                    // 64-bit FNV-1a of the whole image
};

struct Manifest {
    std::vector<DiskManifest> disks;
    std::vector<VolumeManifest> volumes;  // in scan order over the disks

    const VolumeManifest* volume(const std::string& name) const;
};

}  // namespace mkhpfs
