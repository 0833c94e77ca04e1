/*
 * Decides what an image holds and lists its partition entries. readPartitionMap tests for a volume
 * without a table, then for a table signature, and only then starts a TableWalk at sector 0. The
 * walk calls itself for each extended entry and writes entries and notes straight into the map. A
 * table that cannot be followed adds a note and ends that branch only, so entries found elsewhere
 * stay.
 */
#include "partition_map.h"

#include <cstring>
#include <set>

namespace morvane {
namespace {

constexpr uint32_t superblockSignature = 0xF995E849u;
constexpr int tableDepthLimit = 32;  // deeper than any sound chain of logical drives
constexpr size_t firstEntryOffset = 0x1BE;
constexpr size_t entryBytes = 16;

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

bool hasTableSignature(const uint8_t* sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

// A volume written without a partition table starts with its boot block:
// "HPFS" (in any case) at offset 54, or the superblock's signature at 16.
bool looksLikeBareVolume(const MappedImage& image)
{
    const uint8_t* boot = image.sector(0);
    const uint8_t* super = image.sector(16);
    if (super != nullptr && le32(super) == superblockSignature) return true;
    const char* name = reinterpret_cast<const char*>(boot + 54);
    return strncasecmp(name, "HPFS", 4) == 0;
}

class TableWalk {
public:
    explicit TableWalk(const MappedImage& image, PartitionMap& map) : image_(image), map_(map) {}

    // Reads the table at sector; outermost is the start of the outermost
    // extended partition, which nested extended entries count from.
    void read(uint64_t sector, int depth, uint64_t outermost)
    {
        // The set covers the whole walk, so a table reached again from any branch is refused,
        // sector 0 included.
        if (depth > tableDepthLimit || !visited_.insert(sector).second) {
            map_.notes.push_back("the extended chain leads back to the table at sector " + std::to_string(sector) +
                                 "; not followed again");
            return;
        }
        const uint8_t* table = image_.sector(sector);
        if (table == nullptr) {
            map_.notes.push_back("the table at sector " + std::to_string(sector) + " lies past the end of the image");
            return;
        }
        if (!hasTableSignature(table)) {
            map_.notes.push_back("no partition table signature at sector " + std::to_string(sector));
            return;
        }
        for (int slot = 0; slot < 4; ++slot) {
            const uint8_t* e = table + firstEntryOffset + entryBytes * static_cast<size_t>(slot);
            PartitionEntry entry{};
            entry.type = e[4];
            if (entry.type == 0) continue;
            entry.tableSector = sector;
            entry.slot = slot;
            entry.depth = depth;
            entry.active = (e[0] & 0x80) != 0;
            entry.chsStart = chsFieldAt(e + 1);
            entry.chsEnd = chsFieldAt(e + 5);
            entry.startField = le32(e + 8);
            entry.sectorCount = le32(e + 12);
            // Logical drives count from the table that holds them, nested
            // extended partitions from the outermost one.
            uint64_t base = depth == 0 ? 0 : (entry.isExtended() ? outermost : sector);
            // With the outermost extended partition at 1000, a start field of 63 in its table puts
            // a logical drive at 1063, and a nested extended entry with 5000 leads to 6000. In the
            // table at 6000 a 63 means 6063, while a further extended entry still counts from
            // 1000.
            entry.start = base + entry.startField;
            map_.entries.push_back(entry);
            // The entry is stored before its own table is read, so a partition comes ahead of what
            // it contains. An extended entry becomes the outermost one only at depth 0.
            if (entry.isExtended()) read(entry.start, depth + 1, depth == 0 ? entry.start : outermost);
        }
    }

private:
    const MappedImage& image_;
    PartitionMap& map_;
    std::set<uint64_t> visited_;
};

}  // namespace

ChsField chsFieldAt(const uint8_t* bytes)
{
    // The top two bits of the middle byte are bits 8 and 9 of the cylinder: FE FF FF gives head
    // 254, sector 63 and cylinder 768 + 255 = 1023.
    return ChsField{static_cast<uint16_t>(bytes[2] | ((bytes[1] & 0xC0) << 2)), bytes[0],
                    static_cast<uint8_t>(bytes[1] & 0x3F)};
}

PartitionMap readPartitionMap(const MappedImage& image)
{
    PartitionMap map;
    // Must come before the signature test, as a boot block can end in the same 55 AA bytes and
    // would then be read as a partition table.
    if (looksLikeBareVolume(image)) {
        map.layout = ImageLayout::bareVolume;
        return map;
    }
    if (!hasTableSignature(image.sector(0))) {
        map.notes.push_back("no partition table signature at sector 0");
        return map;
    }
    map.layout = ImageLayout::partitioned;
    TableWalk(image, map).read(0, 0, 0);
    return map;
}

std::string partitionTypeName(uint8_t type)
{
    switch (type) {
    case 0x01: return "FAT12";
    case 0x04: return "FAT16 (small)";
    case 0x05: return "extended";
    case 0x06: return "FAT16";
    case 0x07: return "HPFS";
    case 0x0B: return "FAT32";
    case 0x0C: return "FAT32 (LBA)";
    case 0x0E: return "FAT16 (LBA)";
    case 0x0F: return "extended (LBA, not followed by MORVANE)";
    case 0x17: return "HPFS (hidden)";
    case 0x82: return "Linux swap";
    case 0x83: return "Linux";
    default: return "other";
    }
}

}  // namespace morvane
