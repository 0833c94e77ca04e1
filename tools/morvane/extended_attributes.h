// A file's extended attributes, read from its FileNode with the driver's
// loaders. HPFS keeps the list inside the FileNode (its length at byte 34h,
// its offset at B8h) and, when it does not fit, in sectors of its own (the
// length at 2Ch, the first sector at 30h; bit 1 of byte 36h set when that
// sector is an AllocationNode rather than a run). Each attribute is a flags
// byte, the name's length, the value's 16-bit length, the name, a zero byte
// and the value; with flags bit 0 the value is instead the length and first
// sector of a run (bit 1: of an AllocationNode) that holds it.
//
// Runs are read; lists and values behind an AllocationNode are reported as
// not read. The MODE attribute holds Linux's st_mode bits (16 bits, LE).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine.h"
#include "volume_reader.h"

namespace morvane {

struct ExtendedAttribute {
    std::string name;   // raw bytes
    std::string value;  // raw bytes
    uint8_t flags;      // 80h: a program needs it
};

// Appends the entry's attributes in their stored order. False, with the
// reasons appended to problems, when part of them could not be read.
bool readExtendedAttributes(const Volume& volume, const Entry& entry, std::vector<ExtendedAttribute>& attributes,
                            std::vector<std::string>& problems);

// The permission bits (07777) a MODE attribute holds, if there is one.
std::optional<uint32_t> modePermissions(const std::vector<ExtendedAttribute>& attributes);

}  // namespace morvane
