// Images that are not raw disks: compressed files and the container formats
// of virtual machines, whose first bytes say what they are, and FAT file
// systems without a partition table around them (floppies). For these the
// tool says what the file is and how to get a raw disk image from it,
// instead of only that it finds no partition table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace morvane {

// What the image is and what to do with it, in one clause; "" for
// anything that may be a raw disk image.
// bytes are the file's first count bytes (all of it when shorter than a
// sector).
std::string foreignFormat(const uint8_t* bytes, size_t count);

}  // namespace morvane
