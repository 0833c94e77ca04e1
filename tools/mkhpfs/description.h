// What to build: disks, their partition tables, and the HPFS volumes, files
// and damage inside them. The text format (description_parser.h) fills these
// records; unit tests may also fill them directly.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mkhpfs/content.h"
#include "mkhpfs/extended_attributes.h"

namespace mkhpfs {

// One damage flag with its arguments (path=, node=, entry=, value=, ...).
struct DamageDescription {
    std::string flag;
    std::map<std::string, std::string> args;
    int line = 0;  // where the description said it, for messages

    std::string arg(const std::string& key, const std::string& fallback = "") const
    {
        auto found = args.find(key);
        return found == args.end() ? fallback : found->second;
    }
};

struct DirDescription {
    std::string path;  // components separated by '/', raw bytes
    std::optional<uint32_t> time;
    std::optional<uint8_t> attributes;  // exact byte; default 10h (+40h for long names)
    uint32_t nodeFill = 2048;           // a node is split when its entries would end beyond this offset
    int line = 0;
};

struct FileDescription {
    std::string path;
    uint32_t size = 0;
    uint64_t seed = 0;
    ContentKind content = ContentKind::random;
    std::optional<uint32_t> time;
    std::optional<uint8_t> attributes;  // exact byte; default 20h (+40h for long names)

    // Fragmentation: either explicit run lengths in sectors, or a run count
    // (the sectors shared out as evenly as possible, earlier runs longer).
    std::vector<uint32_t> runLengths;
    uint32_t runCount = 1;
    bool adjacent = false;  // consecutive runs directly after one another on the volume
    uint32_t gap = 1;       // free sectors left between runs that are not adjacent
    // The file's FileNode, runs and AllocationNodes lie at or after this
    // volume sector (what is placed after the file follows on from there).
    std::optional<uint32_t> placeFrom;

    // Allocation tree: -1 chooses the smallest depth that holds the runs;
    // 0 keeps the runs in the FileNode, 1 and 2 force that many levels of
    // AllocationNodes below it.
    int treeLevels = -1;
    uint32_t runsPerLeaf = 40;      // runs in each leaf AllocationNode, 1 to 40
    uint32_t branchesPerNode = 60;  // branches in each internal AllocationNode, 1 to 60
    bool lastBoundMax = true;       // last branch bound FFFFFFFFh, else the file's sector count

    // Extended attributes, in the FileNode when they fit there (and
    // eaOutside is false), else in a run of sectors of their own.
    std::vector<ExtendedAttribute> eas;
    bool eaOutside = false;
    int line = 0;
};

struct HpfsDescription {
    std::optional<std::string> label = std::string();  // up to 11 bytes, blank-padded; none: all zero
    uint32_t time = 771687931;                         // default time of every entry (1994-06-15 13:45:31)
    uint32_t serial = 0x4D4F5256;
    uint32_t spareDirNodes = 20;  // 0 to 100
    // DirectoryNodes in the directory band; none: twice those the
    // directories need, rounded up to a power of two, at least 8.
    std::optional<uint32_t> dirBandNodes;
    // Volume sectors [first, first + count) that the allocator skips: they
    // stay free, and whatever is placed after the reserve starts lies past it.
    struct Reserve {
        uint32_t first = 0;
        uint32_t count = 0;
    };
    std::optional<Reserve> reserve;
    std::vector<DirDescription> dirs;
    std::vector<FileDescription> files;
    std::vector<DamageDescription> damage;
};

struct FatDescription {
    int bits = 0;  // 12, 16 or 32; 0 follows the partition type
    std::string label = "DOSDATA";
    uint32_t volumeId = 0x1234ABCD;
};

enum class PartitionKind { hpfs, fat, extended, raw };
// "hpfs", "fat", "extended" or "raw", as descriptions and manifests write it.
const char* partitionKindName(PartitionKind kind);
// The kind whose name that is; false for a name no kind has.
bool partitionKindNamed(const std::string& name, PartitionKind& kind);

struct PartitionDescription {
    PartitionKind kind = PartitionKind::raw;
    std::string name;  // how damage flags and the manifest refer to it
    uint8_t type = 0;
    std::optional<uint64_t> start;    // absolute sector; default: next track after the last one
    std::optional<uint64_t> sectors;  // default: up to the end of the enclosing disk or extended partition
    std::optional<int> slot;          // table slot 0-3; default: the next free one
    bool active = false;
    bool chsWrap = false;  // beyond cylinder 1023: keep cylinder mod 1024 instead of 1023/max/max
    HpfsDescription hpfs;
    FatDescription fat;
    std::vector<PartitionDescription> children;  // an extended partition's own table
    std::vector<DamageDescription> damage;       // table damage of an extended partition
    int line = 0;
};

struct DiskDescription {
    std::string name;
    uint64_t sectors = 0;
    uint16_t heads = 16;
    uint16_t sectorsPerTrack = 63;
    std::vector<PartitionDescription> partitions;
    std::vector<DamageDescription> damage;  // damage of the MBR
    int line = 0;
};

struct Description {
    std::vector<DiskDescription> disks;
};

// The partition or disk with the given name, or null.
PartitionDescription* findPartition(Description& description, const std::string& name);
DiskDescription* findDisk(Description& description, const std::string& name);

}  // namespace mkhpfs
