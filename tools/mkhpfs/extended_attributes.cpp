/*
 * Packs attributes back to back, each as flags, name length, 16-bit value length, name, a zero
 * byte and value.
 */
#include "mkhpfs/extended_attributes.h"

namespace mkhpfs {

std::vector<uint8_t> encodeExtendedAttributes(const std::vector<ExtendedAttribute>& attributes)
{
    std::vector<uint8_t> bytes;
    for (const ExtendedAttribute& a : attributes) {
        bytes.push_back(a.flags);
        // The length leaves out the closing zero and has to fit one byte.
        bytes.push_back(static_cast<uint8_t>(a.name.size()));
        bytes.push_back(static_cast<uint8_t>(a.value.size() & 0xFF));
        // Low byte first: 300 gives 2Ch 01h.
        bytes.push_back(static_cast<uint8_t>(a.value.size() >> 8));
        bytes.insert(bytes.end(), a.name.begin(), a.name.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), a.value.begin(), a.value.end());
    }
    return bytes;
}

std::string modeAttributeValue(uint32_t mode)
{
    // Only the low 16 bits are kept.
    return std::string{static_cast<char>(mode & 0xFF), static_cast<char>((mode >> 8) & 0xFF)};
}

}  // namespace mkhpfs
