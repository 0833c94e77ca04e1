#include "geometry.h"

#include <cstdlib>

namespace morvane {
namespace {

const Geometry bareVolumeGeometry{64, 63};  // any will do: past cylinder 1023 the reads go by sector number
const Geometry fallbackGeometry{255, 63};   // what BIOSes of the last C/H/S years reported

enum class Agreement { agrees, disagrees, unchecked };

// Whether a C/H/S field names the absolute sector lba under the geometry. A
// sector past the reach of 1024 cylinders cannot be named; tools write the
// last cylinder there (or the cylinder's low 10 bits), so such a field
// decides nothing.
Agreement fieldAgrees(const ChsField& field, uint64_t lba, const Geometry& g)
{
    if (field.sector == 0) return Agreement::unchecked;
    if (field.sector > g.sectorsPerTrack || field.head >= g.heads) return Agreement::disagrees;
    uint64_t perCylinder = static_cast<uint64_t>(g.heads) * g.sectorsPerTrack;
    if (lba >= 1024 * perCylinder) return Agreement::unchecked;
    uint64_t named =
        (field.cylinder * static_cast<uint64_t>(g.heads) + field.head) * g.sectorsPerTrack + field.sector - 1;
    return named == lba ? Agreement::agrees : Agreement::disagrees;
}

// The number of fields that agree, or -1 when any disagrees.
int agreementsWith(const std::vector<PartitionEntry>& entries, const Geometry& g)
{
    int agreements = 0;
    for (const PartitionEntry& e : entries) {
        Agreement fields[2] = {fieldAgrees(e.chsStart, e.start, g), Agreement::unchecked};
        if (e.sectorCount > 0) fields[1] = fieldAgrees(e.chsEnd, e.start + e.sectorCount - 1, g);
        for (Agreement a : fields) {
            if (a == Agreement::disagrees) return -1;
            if (a == Agreement::agrees) ++agreements;
        }
    }
    return agreements;
}

}  // namespace

std::optional<Geometry> geometryFromTable(const std::vector<PartitionEntry>& entries)
{
    std::optional<Geometry> best;
    int bestAgreements = 0;
    // Heads downward and sectors downward, so that among equals the first
    // found is kept.
    for (int heads = 255; heads >= 1; --heads) {
        for (int sectors = 63; sectors >= 1; --sectors) {
            Geometry g{static_cast<uint16_t>(heads), static_cast<uint16_t>(sectors)};
            int agreements = agreementsWith(entries, g);
            if (agreements > bestAgreements) {
                best = g;
                bestAgreements = agreements;
            }
        }
    }
    return best;
}

GeometryChoice chooseGeometry(const PartitionMap& map, const std::optional<Geometry>& option)
{
    if (option) return GeometryChoice{*option, GeometrySource::option};
    if (map.layout == ImageLayout::bareVolume) return GeometryChoice{bareVolumeGeometry, GeometrySource::bareVolume};
    if (std::optional<Geometry> fromTable = geometryFromTable(map.entries))
        return GeometryChoice{*fromTable, GeometrySource::partitionTable};
    return GeometryChoice{fallbackGeometry, GeometrySource::assumed};
}

std::optional<Geometry> parseGeometry(const std::string& text)
{
    size_t slash = text.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == text.size()) return std::nullopt;
    char* end = nullptr;
    std::string headsText = text.substr(0, slash), sectorsText = text.substr(slash + 1);
    long heads = std::strtol(headsText.c_str(), &end, 10);
    if (*end != '\0') return std::nullopt;
    long sectors = std::strtol(sectorsText.c_str(), &end, 10);
    if (*end != '\0') return std::nullopt;
    if (heads < 1 || heads > 255 || sectors < 1 || sectors > 63) return std::nullopt;
    return Geometry{static_cast<uint16_t>(heads), static_cast<uint16_t>(sectors)};
}

std::string geometryText(const Geometry& geometry)
{
    return std::to_string(geometry.heads) + " heads, " + std::to_string(geometry.sectorsPerTrack) +
           " sectors per track";
}

std::string describeGeometry(const GeometryChoice& choice)
{
    std::string text = geometryText(choice.geometry);
    switch (choice.source) {
    case GeometrySource::partitionTable: return text + " (from the partition table)";
    case GeometrySource::option: return text + " (from --geometry)";
    case GeometrySource::bareVolume: return text + " (no partition table to take it from)";
    case GeometrySource::assumed: return text + " (assumed: the partition table's C/H/S fields fit no geometry)";
    }
    return text;
}

}  // namespace morvane
