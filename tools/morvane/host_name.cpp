/*
 * Shortens over-long names without splitting a UTF-8 character, and recognises the result by its
 * length and marker.
 */
#include "host_name.h"

#include <cstdint>
#include <cstdio>

namespace morvane {
namespace {

constexpr size_t suffixLength = 10;  // "%~" and eight hex digits

uint32_t fnv1a(const std::string& text)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

}  // namespace

std::string hostName(const std::string& utf8)
{
    if (utf8.size() <= hostNameLimit) return utf8;
    // Room for the suffix leaves 255 - 10 = 245 bytes of the name.
    size_t cut = hostNameLimit - suffixLength;
    // Back to the first byte of a character.
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
    char suffix[suffixLength + 1];
    std::snprintf(suffix, sizeof suffix, "%%~%08X", fnv1a(utf8));
    return utf8.substr(0, cut) + suffix;
}

bool looksShortened(const std::string& name)
{
    size_t at = name.size() >= suffixLength ? name.size() - suffixLength : std::string::npos;
    // Cutting valid UTF-8 backs up at most three bytes, so shortened names have 252 to 255 bytes.
    return name.size() > hostNameLimit - suffixLength - 3 && at != std::string::npos && name.compare(at, 2, "%~") == 0;
}

}  // namespace morvane
