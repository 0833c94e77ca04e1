// How the tool writes sizes, times and attributes.
#pragma once
#include <cstdint>
#include <string>

namespace morvane {

// 1536 gives "1.5 KiB"; below 1024, "N bytes".
std::string humanSize(uint64_t bytes);

// Seconds since 1970 as a date and time in UTC, "1995-03-01 09:30:00": HPFS
// keeps no time zone, and the driver shows DOS the same breakdown.
std::string timeText(uint32_t seconds);
// The same in ISO 8601 form, "1995-03-01T09:30:00Z".
std::string isoTime(uint32_t seconds);

// The attribute byte as letters: d directory, a archive, r read-only,
// h hidden, s system; "-" for each that is not set.
std::string attributeLetters(uint8_t attributes);

// a to z as A to Z, every other byte as it is: how volume labels are matched.
std::string upperAscii(std::string text);

}  // namespace morvane
