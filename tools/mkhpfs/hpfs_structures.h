// Byte layouts of the HPFS blocks and nodes. Each writer fills a zeroed
// buffer of the block's size; fields that no reader of this system looks at
// get plausible HPFS values or stay zero.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mkhpfs/allocation_tree.h"
#include "mkhpfs/manifest.h"

namespace mkhpfs {

constexpr uint32_t bootBlockSector = 0;
constexpr uint32_t superblockSector = 16;
constexpr uint32_t spareBlockSector = 17;

constexpr uint32_t superblockSignature = 0xF995E849u;
constexpr uint32_t superblockSignature2 = 0xFA53E9C5u;
constexpr uint32_t spareBlockSignature = 0xF9911849u;
constexpr uint32_t spareBlockSignature2 = 0xFA5229C5u;
constexpr uint32_t fileNodeSignature = 0xF7E40AAEu;
constexpr uint32_t allocationNodeSignature = 0x37E40AAEu;
constexpr uint32_t directoryNodeSignature = 0x77E40AAEu;

constexpr uint8_t entrySpecial = 0x01;
constexpr uint8_t entryDownNode = 0x04;
constexpr uint8_t entryEnd = 0x08;

struct BootBlockInfo {
    uint32_t sectorCount = 0;
    uint64_t hiddenSectors = 0;  // the partition's absolute start
    uint16_t heads = 0;
    uint16_t sectorsPerTrack = 0;
    uint32_t serial = 0;
    std::optional<std::string> label;
};
void writeBootBlock(uint8_t* sector, const BootBlockInfo& info);

struct SuperblockInfo {
    uint32_t rootFileNode = 0;
    uint32_t sectorCount = 0;
    uint32_t bitmapList = 0;
    uint32_t badBlockList = 0;
    uint32_t dirBandStart = 0;
    uint32_t dirBandSectors = 0;
    uint32_t dirBandBitmap = 0;
};
void writeSuperblock(uint8_t* sector, const SuperblockInfo& info);

constexpr uint32_t spareDirNodeListOffset = 108;
constexpr uint32_t maxSpareDirNodes = 100;  // the list's room in the spare block

struct SpareBlockInfo {
    uint32_t hotfixList = 0;
    uint32_t hotfixSectors = 0;  // spare sectors the hotfix list offers
    std::vector<uint32_t> spareDirNodes;
    uint32_t codePageDirectory = 0;
};
void writeSpareBlock(uint8_t* sector, const SpareBlockInfo& info);

// The hotfix list (4 sectors): the sectors replaced, all 0 on a sound
// volume, then the spare sectors that replace them, one per entry.
void writeHotfixList(uint8_t* fourSectors, const std::vector<uint32_t>& spareSectors);

struct FileNodeInfo {
    std::string name;
    uint32_t parentFileNode = 0;
    uint32_t fileSize = 0;
    bool isDirectory = false;
    std::vector<uint8_t> eaInside;  // the extended attributes kept in the FileNode
    uint32_t eaRunSector = 0;       // or the first sector of the run that holds them
    uint32_t eaRunBytes = 0;
};
void writeFileNode(uint8_t* sector, const FileNodeInfo& info, const AllocationNodeImage& tree);

void writeAllocationNode(uint8_t* sector, const AllocationNodeImage& node);

// One entry to be written into a DirectoryNode.
struct DirEntryData {
    std::string name;
    uint8_t flags = 0;
    uint8_t attributes = 0;
    uint32_t fileNode = 0;
    uint32_t time = 0;
    uint32_t size = 0;
    uint32_t eaBytes = 0;  // all the extended attributes of the file
    uint32_t downNode = 0;
};

// Writes the 2048-byte node and returns where each entry went.
std::vector<NodeEntryRecord> writeDirectoryNode(uint8_t* node, uint32_t selfSector, uint32_t upSector, bool isRoot,
                                                const std::vector<DirEntryData>& entries, uint16_t& firstFree);

}  // namespace mkhpfs
