/*
 * Works out the lines a DOS directory search should yield, using the manifest's records and not
 * the volume's bytes. The search mask decides first whether the dot entries appear and then which
 * records pass; each survivor takes its time, and a file its size, from its own directory or file
 * record.
 */
#include "expected_listing.h"

#include <ctime>

#include "mkhpfs/names.h"

namespace testdisks {

std::pair<uint16_t, uint16_t> dosDateTime(uint32_t seconds)
{
    constexpr uint32_t dosEpoch = 315532800u;
    // An earlier time would make the year field below negative and spoil the whole date word.
    if (seconds < dosEpoch) seconds = dosEpoch;
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    // Year since 1980, month and day share the word: 1995-03-15 is 15, 3 and 15, giving 1E6Fh.
    uint16_t date = static_cast<uint16_t>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
    // Seconds are kept in units of two, so an odd second is rounded down.
    uint16_t time = static_cast<uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
    return {date, time};
}

std::vector<sim::DirLine> expectedListing(const mkhpfs::VolumeManifest& volume, const std::string& path,
                                          uint8_t searchAttributes)
{
    const uint8_t mask = static_cast<uint8_t>((searchAttributes | 0x21) & 0x3F);
    const mkhpfs::DirectoryRecord& directory = *volume.directory(path);
    std::vector<sim::DirLine> lines;
    auto [dirDate, dirTime] = dosDateTime(directory.time);
    if (!path.empty() && (mask & 0x10) != 0) {
        lines.push_back({".", 0x10, 0, dirDate, dirTime});
        lines.push_back({"..", 0x10, 0, dirDate, dirTime});
    }
    for (const mkhpfs::ListingRecord& entry : directory.listing) {
        // One attribute outside the mask is enough to drop an entry: a search for 0 gives mask
        // 21h, which admits read-only and archive but not hidden (02h).
        if (!entry.position || !entry.dosListed || (entry.attributes & ~mask) != 0) continue;
        uint32_t size = 0, time = 0;
        if (entry.isDirectory) {
            time = volume.directory(entry.path)->time;
        } else {
            size = volume.file(entry.path)->size;
            time = volume.file(entry.path)->time;
        }
        auto [date, dosTime] = dosDateTime(time);
        lines.push_back({mkhpfs::foldCase(entry.name), entry.attributes, size, date, dosTime});
    }
    return lines;
}

std::string dosPath(const std::string& manifestPath)
{
    std::string path = manifestPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

}  // namespace testdisks
