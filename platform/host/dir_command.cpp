/*
 * Runs a directory listing through the simulated kernel and formats the result as text.
 * dirCommand() probes the label, walks the find-first and find-next replies and asks for the free
 * space, collecting everything in a DirListing; dirText() then works from that alone, without the
 * kernel. Both searches answer through kernel.findData(), so each result is copied out before the
 * next search call.
 */
#include "platform/host/dir_command.h"

#include <cstdio>

namespace sim {
namespace {

constexpr uint8_t labelOnly = 0x08;
constexpr size_t listingLimit = 70000;  // more than any directory a 16-bit position can list

std::string patternPath(const std::string& directory)
{
    // A backslash here would name the root instead of the current directory.
    if (directory.size() == 2) return directory + "????????.???";  // "D:": the current directory
    return directory + (directory.back() == '\\' ? "" : "\\") + "????????.???";
}

std::string withoutDot(const std::string& label)
{
    // A label arrives in file name form, split after eight characters: "MYVOLUME.DSK" becomes
    // "MYVOLUMEDSK".
    std::string text;
    for (char c : label)
        if (c != '.') text.push_back(c);
    return text;
}

std::string groupedDigits(uint64_t value)
{
    std::string digits = std::to_string(value);
    // Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567 and
    // then 1,234,567.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

}  // namespace

DirListing dirCommand(DosKernel& kernel, const std::string& directory, uint8_t attributes)
{
    // The path must start with a drive letter and colon, since the label probe and the free-space
    // call take the drive from it.
    DirListing listing;
    const std::string drive = directory.substr(0, 2);
    if (kernel.findFirst(drive + "????????.???", labelOnly).succeeded())
        listing.label = withoutDot(kernel.findData().name);
    DosReply reply = kernel.findFirst(patternPath(directory), attributes);
    listing.found = reply.succeeded();
    while (reply.succeeded() && listing.entries.size() < listingLimit) {
        FindData data = kernel.findData();
        // Label entries are skipped, and do not count towards the limit.
        if ((data.attributes & labelOnly) == 0)
            listing.entries.push_back(DirLine{data.name, data.attributes, data.size, data.date, data.time});
        reply = kernel.findNext();
    }
    listing.lastError = reply.error;
    listing.bytesFree = kernel.diskFree(directory[0]).bytesFree();
    return listing;
}

std::string dosDateTimeText(uint16_t date, uint16_t time)
{
    char text[32];
    // Years count from 1980 and seconds are stored halved: date 1E61h is 1995-03-01, time 4BC0h is
    // 09:30:00.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + (date >> 9), (date >> 5) & 0x0Fu,
                  date & 0x1Fu, time >> 11, (time >> 5) & 0x3Fu, (time & 0x1Fu) * 2u);
    return text;
}

std::vector<std::string> dirText(const DirListing& listing, const std::string& directory)
{
    std::vector<std::string> lines;
    const char drive = directory.empty() ? '?' : directory[0];
    lines.push_back(listing.label ? std::string(" Volume in drive ") + drive + " is " + *listing.label
                                  : std::string(" Volume in drive ") + drive + " has no label");
    lines.push_back(" Directory of " + directory);
    lines.push_back("");
    if (!listing.found) lines.push_back("File not found");
    size_t files = 0, directories = 0;
    uint64_t bytes = 0;
    for (const DirLine& entry : listing.entries) {
        // Searching from index 1 keeps "." whole; ".." has a dot at index 1 and so needs its own
        // test.
        size_t dot = entry.name.find('.', 1);
        std::string base = dot == std::string::npos || entry.name == ".." ? entry.name : entry.name.substr(0, dot);
        std::string extension = dot == std::string::npos || entry.name == ".." ? "" : entry.name.substr(dot + 1);
        char line[96];
        std::string size = entry.isDirectory() ? "<DIR>" : groupedDigits(entry.size);
        // The precision of 16 cuts the seconds off the date and time text.
        std::snprintf(line, sizeof line, "%-8s %-3s %14s  %.16s", base.c_str(), extension.c_str(), size.c_str(),
                      dosDateTimeText(entry.date, entry.time).c_str());
        lines.push_back(line);
        if (entry.isDirectory()) ++directories;
        else ++files, bytes += entry.size;
    }
    char summary[96];
    std::snprintf(summary, sizeof summary, "%10zu file(s) %14s bytes", files, groupedDigits(bytes).c_str());
    lines.push_back(summary);
    std::snprintf(summary, sizeof summary, "%10zu dir(s)  %14s bytes free", directories,
                  groupedDigits(listing.bytesFree).c_str());
    lines.push_back(summary);
    return lines;
}

}  // namespace sim
