// Extended attributes of a file: the list HPFS keeps either inside the
// FileNode (up to 316 bytes, from offset C4h) or in a run of sectors of its
// own that the FileNode points to. Each attribute is a flags byte, the name's
// length, the value's 16-bit length, the name, a zero byte and the value.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mkhpfs {

struct ExtendedAttribute {
    std::string name;   // raw bytes, as OS/2 writes them (upper case by custom)
    std::string value;  // raw bytes
    uint8_t flags = 0;  // 80h: a program needs the attribute
};

constexpr uint32_t fileNodeEaOffset = 0xC4;
constexpr uint32_t fileNodeEaRoom = 512 - fileNodeEaOffset;

// The attributes as HPFS stores them, one after another.
std::vector<uint8_t> encodeExtendedAttributes(const std::vector<ExtendedAttribute>& attributes);

// The value of the MODE attribute Linux keeps a file's type and permission
// bits in: the 16 low bits of st_mode, little-endian.
std::string modeAttributeValue(uint32_t mode);

}  // namespace mkhpfs
