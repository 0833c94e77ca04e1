/*
 * Turns sizes, times, attribute bits and labels into text, with times taken as UTC and only ASCII
 * letters changed in case, whatever the system's settings.
 */
#include "text_format.h"

#include <cstdio>
#include <ctime>

namespace morvane {

std::string humanSize(uint64_t bytes)
{
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    // 3145728 bytes pass through 3072 KiB and end as 3.0 MiB. The last unit has no limit, so 5120
    // TiB stays in TiB.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

namespace {

std::string formatTime(uint32_t seconds, const char* format)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    // The longer of the two formats in use takes 20 characters and the terminating zero.
    char text[32];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

}  // namespace

std::string timeText(uint32_t seconds) { return formatTime(seconds, "%Y-%m-%d %H:%M:%S"); }

std::string isoTime(uint32_t seconds) { return formatTime(seconds, "%Y-%m-%dT%H:%M:%SZ"); }

std::string attributeLetters(uint8_t attributes)
{
    const struct {
        uint8_t bit;
        char letter;
    } letters[] = {{0x10, 'd'}, {0x20, 'a'}, {0x01, 'r'}, {0x02, 'h'}, {0x04, 's'}};
    std::string text;
    // Each attribute keeps its own column, so 21h gives "-ar--".
    for (const auto& l : letters) text += (attributes & l.bit) ? l.letter : '-';
    return text;
}

std::string upperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace morvane
