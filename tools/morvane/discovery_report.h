// What MORVANE.EXE printed while it discovered the HPFS partitions of one
// disk, taken apart: each "Drive" line with the mount messages that follow
// it, and the disk's own messages (no partition table, too many partitions).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

struct PartitionMessages {
    uint8_t biosDrive;
    uint32_t start;                     // the sector the "Drive" line names
    std::vector<std::string> messages;  // the lines after it, up to the next partition's
};

struct DiscoveryReport {
    std::vector<PartitionMessages> partitions;
    std::vector<std::string> diskMessages;
};

// The lines of the text (CR LF or LF line breaks), without the empty ones.
std::vector<std::string> nonEmptyLines(const std::string& text);

DiscoveryReport readDiscoveryOutput(const std::string& dosText);

}  // namespace morvane
