/*
 * Runs DIR against the simulated kernel in the manner of two shells and formats the result as
 * text. dirCommand and msDosDirCommand both probe the label, settle on a search pattern, gather
 * entries through listMatches and ask for free space if the search found something; they differ in
 * how they learn that a target is a directory. The searches name no DTA and so share the default
 * one, which means the label must be read before the listing begins. dirText works from the
 * finished DirListing alone and makes no kernel calls.
 */
#include "platform/simdos/dir_command.h"

#include <cstdio>

namespace sim {
namespace {

constexpr uint8_t labelOnly = 0x08;
constexpr uint8_t notShownByDir = 0x02 | 0x04 | 0x08;  // hidden, system, label
constexpr uint8_t msDosFileProbe = 0x00;
constexpr uint8_t msDosListing = 0x16;
constexpr size_t listingLimit = 70000;  // more than any directory a 16-bit position can list
const char* const everything = "????????.???";

std::string groupedDigits(uint64_t value)
{
    std::string digits = std::to_string(value);
    // Working from the right keeps the remaining positions valid: 1234567 becomes 1234,567 at 4
    // and 1,234,567 at 1. Stopping at 0 avoids a leading comma for 123.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

bool hasWildcard(const std::string& path) { return path.find_first_of("*?") != std::string::npos; }

// "D:" or "D:\": the target names its drive and nothing more.
bool namesDriveOnly(const std::string& target) { return target.size() == 2 || target == target.substr(0, 2) + "\\"; }

std::string inside(const std::string& directory, const std::string& name)
{
    // A bare "D:" must stay without a backslash, or the pattern would mean the root instead of the
    // current directory.
    if (directory.size() == 2) return directory + name;  // "D:": relative
    return directory + (directory.back() == '\\' ? "" : "\\") + name;
}

// "D:\SUB" for a canonical pattern "\:\SUB\????????.???" on drive D.
std::string shownDirectory(const DosKernel& kernel, char drive, const std::string& pattern)
{
    const std::string canonical = kernel.canonicalName(pattern);
    const size_t lastSlash = canonical.rfind('\\');
    const std::string parent = lastSlash <= 2 ? "" : canonical.substr(3, lastSlash - 3);
    return std::string(1, drive) + ":\\" + parent;
}

// Find first, then find next until an error; the entries the filter keeps.
void listMatches(DosKernel& kernel, DosReply reply, uint8_t hidden, DirListing& listing)
{
    // Set before filtering, so a directory whose entries are all filtered out still counts as
    // found and gets a summary.
    listing.found = reply.succeeded();
    while (reply.succeeded() && listing.entries.size() < listingLimit) {
        FindData data = kernel.findData();
        if ((data.attributes & hidden) == 0)
            listing.entries.push_back(DirLine{data.name, data.attributes, data.size, data.date, data.time});
        // Replaces the reply the loop tests; the error that ends the search becomes lastError.
        reply = kernel.findNext();
    }
    listing.lastError = reply.error;
}

std::optional<std::string> probeLabel(DosKernel& kernel, const std::string& path)
{
    // Whatever error the probe ends with is taken as "no label".
    if (kernel.findFirst(path, labelOnly).failed) return std::nullopt;
    return labelOf(kernel.findData());
}

std::string dateText(uint16_t date)
{
    char text[16];
    // Bits 9 to 15 count years from 1980, 5 to 8 hold the month and 0 to 4 the day: 1E61h is 15, 3
    // and 1, printed as "03-01-95".
    std::snprintf(text, sizeof text, "%02u-%02u-%02u", (date >> 5) & 0x0Fu, date & 0x1Fu, (1980u + (date >> 9)) % 100);
    return text;
}

std::string timeText(uint16_t time)
{
    const unsigned hour = time >> 11, minute = (time >> 5) & 0x3Fu;
    char text[16];
    // Hours 0 and 12 both print as 12, told apart by the letter: 0 gives "12:00a", 12 gives
    // "12:00p", and 4BC0h gives " 9:30a".
    std::snprintf(text, sizeof text, "%2u:%02u%c", hour % 12 == 0 ? 12 : hour % 12, minute, hour < 12 ? 'a' : 'p');
    return text;
}

std::string entryLine(const DirLine& entry, DirStyle style)
{
    // "." and ".." must not be split at their dot, or the base name would come out empty.
    const bool dots = entry.name == "." || entry.name == "..";
    const size_t dot = dots ? std::string::npos : entry.name.find('.');
    const std::string base = dot == std::string::npos ? entry.name : entry.name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : entry.name.substr(dot + 1);
    const std::string size = entry.isDirectory() ? "<DIR>" : groupedDigits(entry.size);
    char line[96];
    if (style == DirStyle::msDos) {
        // Exactly 14 characters, the width of the field, so <DIR> stands left of where the
        // right-aligned sizes end.
        const std::string sizeField = entry.isDirectory() ? "   <DIR>      " : std::string();
        std::snprintf(line, sizeof line, "%-8s %-3s%14s  %s %s", base.c_str(), extension.c_str(),
                      entry.isDirectory() ? sizeField.c_str() : size.c_str(), dateText(entry.date).c_str(),
                      timeText(entry.time).c_str());
    } else {
        std::snprintf(line, sizeof line, "%-8s %-3s %14s  %s %s", base.c_str(), extension.c_str(), size.c_str(),
                      dateText(entry.date).c_str(), timeText(entry.time).c_str());
    }
    return line;
}

void summaryLines(const DirListing& listing, DirStyle style, std::vector<std::string>& lines)
{
    size_t files = 0, directories = 0;
    // 64 bits wide, because the sum of several 32-bit sizes can pass 4 GB.
    uint64_t bytes = 0;
    for (const DirLine& entry : listing.entries) {
        // Only entries that passed the filter are counted, and "." and ".." add to the
        // directories.
        if (entry.isDirectory())
            ++directories;
        else
            ++files, bytes += entry.size;
    }
    const char* filesFormat = style == DirStyle::msDos ? "%10s file(s)%15s bytes" : "%10s file(s) %14s bytes";
    const char* dirsFormat = style == DirStyle::msDos ? "%10s dir(s)%16s bytes free" : "%10s dir(s)  %14s bytes free";
    char summary[96];
    std::snprintf(summary, sizeof summary, filesFormat, groupedDigits(files).c_str(), groupedDigits(bytes).c_str());
    lines.push_back(summary);
    std::snprintf(summary, sizeof summary, dirsFormat, groupedDigits(directories).c_str(),
                  groupedDigits(listing.bytesFree).c_str());
    lines.push_back(summary);
}

}  // namespace

std::string labelOf(const FindData& found)
{
    std::string text;
    // An 11-character label comes back split as 8 and 3, so "ABCDEFGH.IJK" is joined again to
    // "ABCDEFGHIJK".
    for (char c : found.name)
        if (c != '.') text.push_back(c);
    return text;
}

std::string volumeLine(char drive, const std::optional<std::string>& label)
{
    return label ? std::string(" Volume in drive ") + drive + " is " + *label
                 : std::string(" Volume in drive ") + drive + " has no label";
}

DirListing dirCommand(DosKernel& kernel, const std::string& target, uint8_t attributes)
{
    DirListing listing;
    // at() throws std::out_of_range on an empty target.
    listing.drive = target.at(0);
    const std::string drive = target.substr(0, 2);
    listing.label = probeLabel(kernel, drive + "\\" + everything);
    std::string pattern = target;
    if (namesDriveOnly(target)) {
        pattern = inside(target, everything);
    } else if (!hasWildcard(target)) {
        AttributesReply what = kernel.getAttributes(target);
        // A target that is a file, or whose attributes cannot be had, stays the pattern itself;
        // the search then decides whether it is found.
        if (what.reply.succeeded() && (what.attributes & 0x10) != 0) pattern = inside(target, everything);
    }
    listing.directory = shownDirectory(kernel, listing.drive, pattern);
    // Hides each of the three kinds that was not asked for, and the label in any case: 31h gives
    // 0Eh, while 37h gives 08h and so shows hidden and system entries.
    const uint8_t hidden = static_cast<uint8_t>((notShownByDir & ~attributes) | labelOnly);
    listMatches(kernel, kernel.findFirst(pattern, attributes), hidden, listing);
    if (listing.found) listing.bytesFree = kernel.diskFree(listing.drive).bytesFree();
    return listing;
}

DirListing msDosDirCommand(DosKernel& kernel, const std::string& target)
{
    DirListing listing;
    listing.drive = target.at(0);
    const std::string drive = target.substr(0, 2);
    // currentDirectory gives no leading backslash and is empty in the root, so this is "D:\SUB" or
    // "D:\".
    const std::string current = drive + "\\" + kernel.currentDirectory(listing.drive);
    listing.label = probeLabel(kernel, drive + everything);
    std::string pattern = target;
    if (namesDriveOnly(target)) {
        kernel.changeDirectory(target);
        // "D:" resolves to the current directory, so nothing has moved and no second call is made.
        // "D:\" moves to the root, and the way back is needed unless the root was current already.
        if (kernel.canonicalName(target) != kernel.canonicalName(current)) kernel.changeDirectory(current);
        pattern = inside(target, everything);
    } else if (kernel.findFirst(target, msDosFileProbe).failed && kernel.changeDirectory(target).succeeded()) {
        kernel.changeDirectory(current);
        pattern = inside(target, everything);
    }
    listing.directory = shownDirectory(kernel, listing.drive, pattern);
    DosReply first = kernel.findFirst(pattern, msDosListing);
    // The second find first starts the search afresh in the same DTA, and find next goes on from
    // there. After a failed first one no second is made, and its error ends up in lastError.
    listMatches(kernel, first.failed ? first : kernel.findFirst(pattern, msDosListing), notShownByDir, listing);
    if (listing.found) listing.bytesFree = kernel.diskFree(listing.drive).bytesFree();
    return listing;
}

std::string dosDateTimeText(uint16_t date, uint16_t time)
{
    char text[32];
    // DOS keeps seconds halved in five bits, hence the doubling: 15 in the low bits means 30
    // seconds.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + (date >> 9), (date >> 5) & 0x0Fu,
                  date & 0x1Fu, time >> 11, (time >> 5) & 0x3Fu, (time & 0x1Fu) * 2u);
    return text;
}

std::vector<std::string> dirText(const DirListing& listing, DirStyle style)
{
    std::vector<std::string> lines;
    if (style == DirStyle::msDos) lines.push_back("");
    lines.push_back(volumeLine(listing.drive, listing.label));
    lines.push_back(" Directory of " + listing.directory);
    lines.push_back("");
    if (!listing.found) {
        lines.push_back("File not found");
        return lines;
    }
    for (const DirLine& entry : listing.entries) lines.push_back(entryLine(entry, style));
    summaryLines(listing, style, lines);
    return lines;
}

}  // namespace sim
