/*
 * Turns the text DIR printed into a DirScreen, and builds from the manifest what that text should
 * have held. Parsing takes the output one line at a time and stores it by the first form it
 * matches; other lines are passed over, so a value whose line is absent stays unset. The expected
 * side writes each line of expectedListing in the same single-blank form that parsing gives an
 * entry, so both lists compare as plain strings, in order.
 */
#include "dir_screen.h"

#include <cstdio>
#include <regex>
#include <sstream>

#include "expected_listing.h"
#include "platform/host/text_capture.h"

namespace testdisks {
namespace {

using sim::linesOf;

// Drops the commas before converting, so "1,234,567" gives 1234567. Text without a digit makes
// std::stoull throw.
uint64_t groupedNumber(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c != ',') digits.push_back(c);
    return std::stoull(digits);
}

std::string trimmed(const std::string& text)
{
    size_t end = text.find_last_not_of(' ');
    // All blanks give an empty string, which is how the parser tells an entry without an
    // extension.
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string groupedDigits(uint64_t value)
{
    std::string digits = std::to_string(value);
    // Works from the right, so an inserted comma does not shift the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

}  // namespace

DirScreen parseDirScreen(const std::string& output)
{
    static const std::regex entry(R"(^(.{8}) (.{3}) +(<DIR>|[0-9,]+) +(\d\d-\d\d-\d\d) +(\d{1,2}:\d\d[ap])$)");
    static const std::regex files(R"(^ +([0-9,]+) file\(s\) +([0-9,]+) bytes$)");
    static const std::regex directories(R"(^ +([0-9,]+) dir\(s\) +([0-9,]+) bytes free$)");
    DirScreen dir;
    for (const std::string& line : linesOf(output)) {
        std::smatch m;
        const std::string labelPrefix = " Volume in drive ";
        if (line.rfind(labelPrefix, 0) == 0) {
            dir.labelLine = true;
            // A line saying there is no label has no " is ", so labelLine is set while label stays
            // empty.
            size_t is = line.find(" is ");
            if (is != std::string::npos) dir.label = line.substr(is + 4);
        } else if (line.rfind(" Directory of ", 0) == 0) {
            dir.directoryOf = line.substr(14);
        } else if (line == "File not found") {
            dir.fileNotFound = true;
        } else if (std::regex_match(line, m, entry)) {
            std::string name = trimmed(m[1]), extension = trimmed(m[2]);
            dir.entries.push_back((extension.empty() ? name : name + "." + extension) + " " + std::string(m[3]) + " " +
                                  std::string(m[4]) + " " + std::string(m[5]));
        } else if (std::regex_match(line, m, files)) {
            dir.files = groupedNumber(m[1]);
            dir.fileBytes = groupedNumber(m[2]);
        } else if (std::regex_match(line, m, directories)) {
            dir.directories = groupedNumber(m[1]);
            dir.bytesFree = groupedNumber(m[2]);
        }
    }
    return dir;
}

// MM-DD-YY and a 12-hour time without seconds.
std::string dirScreenEntry(const sim::DirLine& line)
{
    char date[16], time[16];
    // The hour is the top five bits and the minute the next six. Hours 0 and 12 both show as 12,
    // told apart by a and p: 0:05 is 12:05a, 13:05 is 1:05p.
    unsigned hour = line.time >> 11, minute = (line.time >> 5) & 0x3F;
    std::snprintf(date, sizeof date, "%02u-%02u-%02u", (line.date >> 5) & 0x0Fu, line.date & 0x1Fu,
                  (1980u + (line.date >> 9)) % 100);
    std::snprintf(time, sizeof time, "%u:%02u%c", hour % 12 == 0 ? 12 : hour % 12, minute, hour < 12 ? 'a' : 'p');
    return line.name + " " + (line.isDirectory() ? "<DIR>" : groupedDigits(line.size)) + " " + date + " " + time;
}

ExpectedDir expectedDir(const mkhpfs::VolumeManifest& volume, const std::string& path, uint8_t attributes)
{
    ExpectedDir dir;
    for (const sim::DirLine& line : expectedListing(volume, path, attributes)) {
        dir.entries.push_back(dirScreenEntry(line));
        if (line.isDirectory()) {
            ++dir.directories;
        } else {
            ++dir.files;
            dir.fileBytes += line.size;
        }
    }
    return dir;
}

uint64_t dirBytesFree(const mkhpfs::VolumeManifest& volume)
{
    // The division drops a partial cluster: 1000 free sectors are 15 clusters, or 491520 bytes.
    // The cap of 65535 clusters limits the result to 2147450880 bytes.
    uint64_t clusters = volume.freeSectors / 64;
    return (clusters > 65535 ? 65535 : clusters) * 64 * 512;
}

std::optional<std::string> shownLabel(const mkhpfs::VolumeManifest& volume)
{
    return volume.label ? std::optional<std::string>(trimmed(*volume.label)) : std::nullopt;
}

}  // namespace testdisks
