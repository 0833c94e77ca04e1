/*
 * Turns a VolumeCheck into text lines or a JSON record and leaves the printing to the caller. Both
 * forms convert raw names, paths and messages with the caller's codec on the way out, so the codec
 * has to suit the volume. A result is one of three kinds, passed over for another file system, not
 * checked, or checked, and just the last has findings and counts to show.
 */
#include "check_report.h"

#include "text_format.h"

namespace morvane {
namespace {

using check::Finding;
using check::Place;
using check::Severity;
using json = nlohmann::ordered_json;

const char* placeName(Place place)
{
    switch (place) {
    case Place::volume: return "volume";
    case Place::path: return "path";
    case Place::unreachable: return "unreachable";
    }
    return "";
}

// Zero becomes a word and takes the plural: no errors, 1 error, 2 errors.
std::string counted(size_t n, const char* one, const char* many)
{
    return (n == 0 ? std::string("no") : std::to_string(n)) + " " + (n == 1 ? one : many);
}

std::string volumeName(const VolumeHeading& heading, const check::VolumeCheck& result, const NameCodec& codec)
{
    std::string name = "volume " + std::to_string(heading.number);
    if (!result.label.empty()) name += " " + codec.toUtf8(result.label);
    return name;
}

}  // namespace

// Splits at the slashes so that the codec gets one name at a time and the separators pass through
// unchanged. Empty pieces add nothing, so leading, doubled and trailing slashes are kept: /A gives
// a slash, then A.
std::string pathText(const std::string& raw, const NameCodec& codec)
{
    std::string text;
    size_t from = 0;
    while (from <= raw.size()) {
        size_t slash = raw.find('/', from);
        if (slash == std::string::npos) slash = raw.size();
        if (slash > from) text += codec.toUtf8(raw.substr(from, slash - from));
        if (slash < raw.size()) text += "/";
        from = slash + 1;
    }
    return text;
}

std::string placeText(const Finding& finding, const NameCodec& codec)
{
    switch (finding.place) {
    case Place::volume: return "volume";
    case Place::path: return pathText(finding.path, codec);
    case Place::unreachable:
        return finding.path.empty() ? "unreachable" : "unreachable (" + pathText(finding.path, codec) + ")";
    }
    return "";
}

std::string findingLine(const Finding& finding, const NameCodec& codec)
{
    char severity[16];
    // Pads the severity to 8 columns so that the places line up under each other; the buffer would
    // cut a name longer than 15 characters.
    std::snprintf(severity, sizeof severity, "%-8s", check::severityName(finding.severity));
    return std::string("  ") + severity + " " + placeText(finding, codec) + ": " + finding.structure + ": " +
           pathText(finding.message, codec);
}

std::string headingLine(const VolumeHeading& heading, const check::VolumeCheck& result, const NameCodec& codec)
{
    // The size is multiplied in 64 bits: from 8388608 sectors on, the product no longer fits in
    // 32.
    std::string line = heading.image + ": " + volumeName(heading, result, codec) + " at sector " +
                       std::to_string(heading.start) + ", " + humanSize(uint64_t{heading.sectors} * 512);
    if (result.checked && result.codePage != 0) line += ", code page " + std::to_string(result.codePage);
    return line;
}

std::string summaryLine(const VolumeHeading& heading, const check::VolumeCheck& result, const NameCodec& codec)
{
    std::string name = volumeName(heading, result, codec);
    // Tested before checked, because a passed-over volume is not checked either and would
    // otherwise get the line with whyNot.
    if (!result.otherFileSystem.empty()) return "  " + name + ": an " + result.otherFileSystem + " volume, passed over";
    if (!result.checked) return "  " + name + ": not checked: " + result.whyNot;
    const check::FindingList& f = result.findings;
    const check::CheckCounts& n = result.counts;
    std::string verdict = f.empty() ? "clean"
                                    : counted(f.count(Severity::error), "error", "errors") + ", " +
                                          counted(f.count(Severity::warning), "warning", "warnings") + ", " +
                                          counted(f.count(Severity::note), "note", "notes");
    return "  " + name + ": " + verdict + "; " + counted(n.directories, "directory", "directories") + ", " +
           counted(n.files, "file", "files") + ", " + counted(n.directoryNodes, "DirectoryNode", "DirectoryNodes") +
           ", " + counted(n.allocationNodes, "AllocationNode", "AllocationNodes") + " checked";
}

json volumeRecord(const VolumeHeading& heading, const check::VolumeCheck& result, const NameCodec& codec)
{
    // nlohmann makes an object of a list whose elements are all pairs starting with a string; an
    // element of another shape would turn the record into an array. ordered_json keeps the keys in
    // this order.
    json record = {{"image", heading.image},
                   {"volume", heading.number},
                   {"start", heading.start},
                   {"sectors", heading.sectors},
                   {"checked", result.checked}};
    if (!result.checked) {
        bool passedOver = !result.otherFileSystem.empty();
        record["reason"] = passedOver ? "an " + result.otherFileSystem + " volume" : result.whyNot;
        // A passed-over volume is no failure, so its record has 0 although checkOne returns
        // passedOver for it; 8 is the status checkOne gives a volume it could not check.
        record["status"] = passedOver ? 0 : 8;
        return record;
    }
    record["label"] = codec.toUtf8(result.label);
    record["codePage"] = result.codePage;
    // Started as an array, so a volume without findings gets [] and not null.
    json findings = json::array();
    for (const Finding& f : result.findings.all()) {
        json item = {{"severity", check::severityName(f.severity)},
                     {"kind", f.kind},
                     {"place", placeName(f.place)},
                     {"structure", f.structure},
                     {"message", pathText(f.message, codec)}};
        if (f.place == Place::path) item["path"] = pathText(f.path, codec);
        // An unreachable structure's name goes under a key of its own, so that a script does not
        // take it for a path reached from the root.
        if (f.place == Place::unreachable && !f.path.empty()) item["lastKnownPath"] = pathText(f.path, codec);
        if (!f.otherPath.empty()) item["otherPath"] = pathText(f.otherPath, codec);
        findings.push_back(item);
    }
    const check::CheckCounts& n = result.counts;
    record["findings"] = findings;
    record["summary"] = {{"errors", result.findings.count(Severity::error)},
                         {"warnings", result.findings.count(Severity::warning)},
                         {"notes", result.findings.count(Severity::note)},
                         {"directories", n.directories},
                         {"files", n.files},
                         {"directoryNodes", n.directoryNodes},
                         {"allocationNodes", n.allocationNodes},
                         {"dataSectors", n.dataSectors},
                         {"lostSectors", n.lostSectors}};
    record["status"] = check::exitStatusOf(result.findings);
    return record;
}

}  // namespace morvane
