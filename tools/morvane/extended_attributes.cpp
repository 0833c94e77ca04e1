/*
 * Gathers an entry's attributes from a copy of its FileNode: first the list inside it, then the
 * one in outside sectors. Both go through one parser, which fetches indirect values with the same
 * bounded run reader as the outside list. What goes wrong is added to the caller's list of
 * problems, and reading carries on with what remains.
 */
#include "extended_attributes.h"

#include <cstring>

#include "disk/disk.h"
#include "hpfs/records.h"
#include "platform/owned_block.h"

namespace morvane {
namespace {

constexpr uint8_t indirectValue = 0x01;
constexpr uint8_t valueInNode = 0x02;
constexpr uint32_t maxListBytes = 0xFFFF;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is widened before its shift, because as an int a byte of 80h or more would reach
// the sign bit.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// count bytes of the run at sector, checked against the volume's size.
bool readRun(const VolumeRecord& v, uint32_t sector, uint32_t count, std::string& bytes,
             std::vector<std::string>& problems)
{
    // Rounds up: 513 bytes take 2 sectors. The sum could wrap for a huge count, but the next test
    // looks at count itself.
    uint32_t sectors = (count + 511) / 512;
    // The subtraction comes after the test of sector, so it cannot wrap. The limit on count keeps
    // sectors at 128 or fewer, which fits the 16-bit cast.
    if (count > maxListBytes || sector == 0 || sector >= v.sectorCount || v.sectorCount - sector < sectors) {
        problems.push_back("extended attributes at sector " + std::to_string(sector) + " lie outside the volume");
        return false;
    }
    OwnedBlock<char> loaded(static_cast<char*>(loadSectors(v.location, sector, static_cast<uint16_t>(sectors))));
    if (!loaded) return false;
    bytes.assign(loaded.get(), count);
    return true;
}

bool parseList(const VolumeRecord& v, const std::string& list, std::vector<ExtendedAttribute>& attributes,
               std::vector<std::string>& problems)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(list.data());
    size_t at = 0;
    while (at + 4 <= list.size()) {
        uint8_t flags = p[at];
        size_t nameLength = p[at + 1];
        size_t valueLength = le16(p + at + 2);
        // Four header bytes, the name and its zero byte: for the name MODE the value starts 9
        // bytes in, and with a 2-byte value the next attribute starts at 11.
        size_t valueAt = at + 4 + nameLength + 1;
        // Leaves at on the start of the attribute that does not fit, the position the message
        // after the loop gives.
        if (valueAt + valueLength > list.size()) break;
        ExtendedAttribute a{list.substr(at + 4, nameLength), list.substr(valueAt, valueLength),
                            static_cast<uint8_t>(flags & 0x80)};
        // Moved on before the indirect cases, so that continue drops just this attribute and the
        // loop goes on with the next.
        at = valueAt + valueLength;
        if ((flags & indirectValue) != 0) {
            // The length and sector take 8 bytes, so a shorter value must not reach the reads
            // below.
            if (valueLength < 8 || (flags & valueInNode) != 0) {
                problems.push_back("the value of extended attribute " + a.name +
                                   " is kept in an AllocationNode tree, which is not read");
                continue;
            }
            std::string value;
            if (!readRun(v, le32(p + valueAt + 4), le32(p + valueAt), value, problems)) continue;
            a.value = value;
        }
        attributes.push_back(a);
    }
    // One to three stray bytes at the end also end the loop, and count as damage.
    if (at == list.size()) return true;
    problems.push_back("the list of extended attributes is damaged after byte " + std::to_string(at));
    return false;
}

}  // namespace

bool readExtendedAttributes(const Volume& volume, const Entry& entry, std::vector<ExtendedAttribute>& attributes,
                            std::vector<std::string>& problems)
{
    const VolumeRecord& v = *volume.record;
    if (entry.fileNode == 0 || entry.fileNode >= v.sectorCount) return false;
    uint8_t node[fileNodeBytes];
    {
        OwnedBlock<FileNode> loaded(loadFileNode(v.location, entry.fileNode));
        if (!loaded) return false;
        std::memcpy(node, loaded.get(), fileNodeBytes);
    }  // a host copy: the heap holds nothing while the attributes are read

    // The caller's vector may already hold problems, so success is judged by whether it grew.
    size_t problemsBefore = problems.size();
    uint16_t insideBytes = le16(node + 0x34);
    uint16_t insideAt = le16(node + 0xB8);
    if (insideBytes > 0) {
        // Both 16-bit values are added as int, so the sum cannot wrap past the check.
        if (insideAt < 0xC4 || insideAt + insideBytes > fileNodeBytes)
            problems.push_back("the extended attributes in the file node lie outside it");
        else
            parseList(v, std::string(reinterpret_cast<const char*>(node) + insideAt, insideBytes), attributes,
                      problems);
    }
    uint32_t outsideBytes = le32(node + 0x2C);
    if (outsideBytes > 0) {
        std::string list;
        if ((node[0x36] & 0x02) != 0)
            problems.push_back("the extended attributes are kept in an AllocationNode tree, which is not read");
        else if (readRun(v, le32(node + 0x30), outsideBytes, list, problems))
            parseList(v, list, attributes, problems);
    }
    return problems.size() == problemsBefore;
}

std::optional<uint32_t> modePermissions(const std::vector<ExtendedAttribute>& attributes)
{
    for (const ExtendedAttribute& a : attributes) {
        // A MODE value too short for 16 bits is passed over, and the search goes on.
        if (a.name != "MODE" || a.value.size() < 2) continue;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(a.value.data());
        // Drops the file type bits: the bytes A4 81 make 0100644, which gives 0644.
        return le16(p) & 07777u;
    }
    return std::nullopt;
}

}  // namespace morvane
