// How `morvane check` shows a volume's result: a line per finding and a
// summary line, or a JSON record. Names and paths are raw bytes of the
// volume's code page until shown here, as UTF-8.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "check/volume_check.h"
#include "name_codec.h"

namespace morvane {

// What the report says of where a volume lies.
struct VolumeHeading {
    std::string image;
    int number;
    uint64_t start;
    uint32_t sectors;
};

// A raw path ("/DOCS/caf\x82.txt") shown in UTF-8, each name escaped as the
// tool shows names.
std::string pathText(const std::string& raw, const NameCodec& codec);

// The finding's place: its path, "volume", or "unreachable" (with the name
// the structure holds).
std::string placeText(const check::Finding& finding, const NameCodec& codec);

// "  error    /DOCS/A.TXT: FileNode 1234: signature ..."
std::string findingLine(const check::Finding& finding, const NameCodec& codec);

// "SYSTEM: 2 errors, 1 warning, no notes; 23 directories, 1560 files, ..."
std::string summaryLine(const VolumeHeading& heading, const check::VolumeCheck& result, const NameCodec& codec);

std::string headingLine(const VolumeHeading& heading, const check::VolumeCheck& result, const NameCodec& codec);

nlohmann::ordered_json volumeRecord(const VolumeHeading& heading, const check::VolumeCheck& result,
                                    const NameCodec& codec);

}  // namespace morvane
