// The BIOS geometry an image's partition table was written with. An image
// file does not record it, but the table does in effect: the heads and
// sectors per track under which every entry's C/H/S fields name the same
// sectors as its 32-bit start and size fields.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "partition_map.h"

namespace morvane {

struct Geometry {
    uint16_t heads;            // 1-255
    uint16_t sectorsPerTrack;  // 1-63
};

enum class GeometrySource {
    partitionTable,  // the one geometry that fits every entry
    option,          // --geometry
    bareVolume,      // no table: a geometry that reaches as far as C/H/S can
    assumed,         // the table's C/H/S fields fit no geometry
};

struct GeometryChoice {
    Geometry geometry;
    GeometrySource source;
};

// The geometry that makes every checkable C/H/S field of the entries agree
// with its LBA field; none when no geometry does or no field can be checked.
// Among several that fit, the one with most heads, then most sectors per
// track, is taken: they compute the same starts for every entry.
std::optional<Geometry> geometryFromTable(const std::vector<PartitionEntry>& entries);

// The geometry for an image: --geometry when given, else from its table.
GeometryChoice chooseGeometry(const PartitionMap& map, const std::optional<Geometry>& option);

// HEADS/SECTORS, as --geometry takes it; none when the text is not that.
std::optional<Geometry> parseGeometry(const std::string& text);

// "255 heads, 63 sectors per track", and with where it came from.
std::string geometryText(const Geometry& geometry);
std::string describeGeometry(const GeometryChoice& choice);

}  // namespace morvane
