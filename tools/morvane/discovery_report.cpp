/*
 * Sorts the captured text in one pass over its non-empty lines. A line that parses as a drive line
 * opens a partition, a recognised disk message closes it, and a line of neither kind goes to the
 * partition still open, or to the disk when none is. Only the order of the lines ties a message to
 * its partition.
 */
#include "discovery_report.h"

#include <cstdio>
#include <utility>

#include "platform/host/text_capture.h"

namespace morvane {
namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The no-table and partition-limit messages and their second lines belong
// to the disk, not to the partition before them.
bool isDiskMessage(const std::string& line)
{
    return startsWith(line, "Error: There is no partition table") || startsWith(line, "Error: MORVANE supports only") ||
           startsWith(line, "       The partition signature") || startsWith(line, "       You don't really");
}

bool parseDriveLine(const std::string& line, PartitionMessages& partition)
{
    unsigned drive = 0;
    unsigned long start = 0;
    char end = 0;
    // All three conversions must succeed, so the number needs a character after it, and that must
    // be the full stop: "Drive 80h: HPFS partition at sector 63." gives 80h and 63.
    if (std::sscanf(line.c_str(), "Drive %xh: HPFS partition at sector %lu%c", &drive, &start, &end) != 3 || end != '.')
        return false;
    partition = PartitionMessages{static_cast<uint8_t>(drive), static_cast<uint32_t>(start), {}};
    return true;
}

}  // namespace

std::vector<std::string> nonEmptyLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::string& line : sim::linesOf(text))
        if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

DiscoveryReport readDiscoveryOutput(const std::string& dosText)
{
    DiscoveryReport report;
    // True only once a partition has been pushed, which keeps back() below off an empty vector.
    bool inPartition = false;
    for (const std::string& line : nonEmptyLines(dosText)) {
        PartitionMessages partition;
        if (parseDriveLine(line, partition)) {
            report.partitions.push_back(partition);
            inPartition = true;
        } else if (isDiskMessage(line)) {
            report.diskMessages.push_back(line);
            inPartition = false;
        } else if (inPartition) {
            report.partitions.back().messages.push_back(line);
        } else {
            report.diskMessages.push_back(line);
        }
    }
    return report;
}

}  // namespace morvane
