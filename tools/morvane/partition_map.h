// The tool's own look at an image's partition tables, read from the file
// rather than through the driver: every entry with its C/H/S fields and its
// 32-bit start and size fields, extended chains followed through their LBA
// fields. The geometry is worked out from it, DOS's own drive letters are
// counted from it, and `info` lists it beside what the driver's discovery
// found.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mapped_image.h"

namespace morvane {

// A C/H/S field of a partition entry as its three bytes hold it.
struct ChsField {
    uint16_t cylinder;  // 10 bits
    uint8_t head;
    uint8_t sector;  // 6 bits, 1-based; 0 means the field is empty
};
ChsField chsFieldAt(const uint8_t* bytes);

struct PartitionEntry {
    uint64_t tableSector;  // absolute sector of the table that holds the entry
    int slot;              // 0-3
    int depth;             // 0 in the master boot record, 1 in an extended partition's table, ...
    uint8_t type;
    bool active;
    ChsField chsStart;
    ChsField chsEnd;
    uint32_t startField;  // the 32-bit start as written (relative for entries of extended tables)
    uint32_t sectorCount;
    uint64_t start;  // absolute first sector, from the start field

    bool isHpfs() const { return type == 0x07 || type == 0x17; }
    bool isExtended() const { return type == 0x05 || type == 0x0F; }
};

enum class ImageLayout {
    partitioned,  // a master boot record with the AA55h signature
    bareVolume,   // sector 0 is an HPFS boot block: a volume without a table
    noTable,      // neither
};

struct PartitionMap {
    ImageLayout layout = ImageLayout::noTable;
    std::vector<PartitionEntry> entries;  // depth first, as discovery meets them
    std::vector<std::string> notes;       // tables that could not be followed, and why
};

PartitionMap readPartitionMap(const MappedImage& image);

// The name `info` shows for a partition type.
std::string partitionTypeName(uint8_t type);

}  // namespace morvane
