// morvane info IMAGE...: each disk's partitions, its geometry, what
// MORVANE.EXE's discovery prints for it, and every volume mounted with its
// drive letter, label, size and free space.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "machine.h"
#include "text_format.h"
#include "volume_choice.h"

namespace morvane {
namespace {

using nlohmann::json;

// These strings are the layout values of the JSON output, so changing one changes what its readers
// must match.
const char* layoutName(ImageLayout layout)
{
    switch (layout) {
    case ImageLayout::partitioned: return "partitioned";
    case ImageLayout::bareVolume: return "bare-volume";
    case ImageLayout::noTable: return "no-table";
    }
    return "";
}

const char* sourceName(GeometrySource source)
{
    switch (source) {
    case GeometrySource::partitionTable: return "partition-table";
    case GeometrySource::option: return "option";
    case GeometrySource::bareVolume: return "bare-volume";
    case GeometrySource::assumed: return "assumed";
    }
    return "";
}

// The start the driver computes from the entry's C/H/S field, in its
// 32-bit arithmetic. An entry at cylinder 1023 is not among them: the
// driver takes its 32-bit start.
bool startsByChs(const PartitionEntry& e) { return e.chsStart.cylinder != 1023; }

uint32_t chsStartSector(const PartitionEntry& e, const Geometry& g)
{
    // With 255 heads and 63 sectors, C/H/S 0/1/1 gives 63 and 1/0/1 gives 16065. An all-zero field
    // wraps round to 4294967295, as the arithmetic is unsigned.
    return (static_cast<uint32_t>(e.chsStart.cylinder) * g.heads + e.chsStart.head) * g.sectorsPerTrack +
           e.chsStart.sector - 1u;
}

// A letter of 0 means that the volume has no drive letter.
std::string driveText(char letter) { return letter == 0 ? "--" : std::string(1, letter) + ":"; }

void printPartitions(const Disk& disk)
{
    // Without entries even the heading is left out, as for a bare volume.
    if (disk.map.entries.empty()) return;
    std::printf("  Partitions, in the order discovery meets them:\n");
    std::printf("    %-34s %10s %10s %10s\n", "type", "start", "sectors", "size");
    for (const PartitionEntry& e : disk.map.entries) {
        char type[64];
        // The empty string padded to twice the depth indents nested entries: depth 2 puts four
        // spaces before the type.
        std::snprintf(type, sizeof type, "%*s%02Xh %s", 2 * e.depth, "", e.type, partitionTypeName(e.type).c_str());
        // The count is widened before it is multiplied, since 8388608 sectors of 512 bytes already
        // overflow 32 bits.
        std::printf("    %-34s %10llu %10u %10s%s", type, static_cast<unsigned long long>(e.start), e.sectorCount,
                    humanSize(static_cast<uint64_t>(e.sectorCount) * 512).c_str(), e.active ? "  active" : "");
        uint32_t fromChs = chsStartSector(e, disk.geometry.geometry);
        // The note appears only where the two starts differ. An entry starting at 63 with C/H/S
        // 0/1/1 gets it under 64 heads and 32 sectors, where the field names sector 32.
        if ((e.isHpfs() || e.type == 0x05) && startsByChs(e) && fromChs != e.start)
            std::printf("  (its C/H/S start names sector %u)", fromChs);
        std::printf("\n");
    }
}

void printDisk(const Disk& disk)
{
    std::printf("%s: %llu bytes, %u sectors, BIOS disk %02Xh\n", disk.image->path().c_str(),
                static_cast<unsigned long long>(disk.image->byteSize()), disk.image->sectorCount(), disk.biosDrive);
    std::printf("  Geometry: %s\n", describeGeometry(disk.geometry).c_str());
    if (disk.map.layout == ImageLayout::bareVolume)
        std::printf("  Layout: an HPFS volume without a partition table, mounted at sector 0\n"
                    "          (MORVANE.EXE itself takes sector 0 of a disk for a partition table)\n");
    printPartitions(disk);
    for (const std::string& note : disk.map.notes) std::printf("  Note: %s\n", note.c_str());
    std::printf("  Discovery and mount messages of MORVANE.EXE:\n");
    for (const std::string& line : nonEmptyLines(disk.discoveryText)) std::printf("    %s\n", line.c_str());
    // The loop above skips blank lines, so a text that is empty or made of newlines alone has
    // printed nothing yet.
    if (disk.discoveryText.find_first_not_of("\n") == std::string::npos) std::printf("    (none)\n");
    if (!disk.screenLines.empty()) {
        std::printf("  On the screen, written by the resident part:\n");
        for (const std::string& line : disk.screenLines) std::printf("    %s\n", line.c_str());
    }
    std::printf("\n");
}

// Shows the free sectors in each record, so it has to run after runInfo has called
// countFreeSectors on all the volumes.
void printVolumes(Machine& machine)
{
    std::printf("Volumes (drive letters as MORVANE.EXE gives them after a DOS boot from floppy with LASTDRIVE=Z):\n");
    for (const Volume& v : machine.volumes()) {
        const VolumeRecord& r = *v.record;
        // The volume's disk field is an index into the machine's disks, which gives the image
        // path.
        std::printf("  %zu  %s  %-12s %s, sector %u: %s, %s free, code page %u\n", v.number,
                    driveText(v.letter).c_str(), labelText(v).c_str(), machine.disks()[v.disk].image->path().c_str(),
                    r.location.startSector, humanSize(static_cast<uint64_t>(r.sectorCount.value) * 512).c_str(),
                    humanSize(static_cast<uint64_t>(r.freeSectors.value) * 512).c_str(), v.codePage);
        for (const std::string& w : v.warnings) std::printf("       %s\n", w.c_str());
    }
    if (machine.volumes().empty()) std::printf("  (none)\n");
}

// The order is cylinder, head, sector; readers of the JSON tell them apart by position alone.
json chsJson(const ChsField& f) { return json::array({f.cylinder, f.head, f.sector}); }

// The index must be the disk's own position in machine.disks(), because the found partitions refer
// to their disk by it.
json diskJson(const Disk& disk, const Machine& machine, size_t index)
{
    // Starting from an explicit array makes a disk without entries give [] instead of null. Unlike
    // the printed table, the list gives the C/H/S start for entries at cylinder 1023 too.
    json partitions = json::array();
    for (const PartitionEntry& e : disk.map.entries)
        partitions.push_back({{"tableSector", e.tableSector},
                              {"slot", e.slot},
                              {"depth", e.depth},
                              {"type", e.type},
                              {"typeName", partitionTypeName(e.type)},
                              {"active", e.active},
                              {"start", e.start},
                              {"sectors", e.sectorCount},
                              {"chsStart", chsJson(e.chsStart)},
                              {"chsEnd", chsJson(e.chsEnd)},
                              {"chsStartSector", chsStartSector(e, disk.geometry.geometry)}});
    // The machine keeps the found partitions of all disks in one list, so they are filtered here.
    // Their volume index counts from 0 and is negative when not mounted: index 0 is written as
    // volume 1, and a negative one as null.
    json hpfs = json::array();
    for (const FoundPartition& p : machine.found())
        if (p.disk == index)
            hpfs.push_back({{"start", p.start},
                            {"mounted", p.volume >= 0},
                            {"volume", p.volume >= 0 ? json(p.volume + 1) : json(nullptr)},
                            {"messages", p.messages}});
    // The library makes an object of a braced list only if every element is a pair beginning with
    // a string; one element of another shape would turn the whole into an array.
    return {{"image", disk.image->path()},
            {"bytes", disk.image->byteSize()},
            {"sectors", disk.image->sectorCount()},
            {"biosDrive", disk.biosDrive},
            {"layout", layoutName(disk.map.layout)},
            {"geometry",
             {{"heads", disk.geometry.geometry.heads},
              {"sectorsPerTrack", disk.geometry.geometry.sectorsPerTrack},
              {"source", sourceName(disk.geometry.source)}}},
            {"partitions", partitions},
            {"notes", disk.map.notes},
            {"discovery", disk.discoveryText},
            {"diskMessages", disk.diskMessages},
            {"screen", disk.screenLines},
            {"hpfsPartitions", hpfs}};
}

// The screen argument holds the lines taken after this volume's free space was counted, not those
// of discovery, which belong to the disk.
json volumeJson(const Volume& v, const Machine& machine, const std::vector<std::string>& screen)
{
    const VolumeRecord& r = *v.record;
    // A missing drive letter or label becomes null, so readers need not know the "--" of the
    // printed form. Both arms of each choice are wrapped in json to give them one type.
    return {{"number", v.number},
            {"drive", v.letter == 0 ? json(nullptr) : json(std::string(1, v.letter) + ":")},
            {"label", v.label.empty() ? json(nullptr) : json(labelText(v))},
            {"image", machine.disks()[v.disk].image->path()},
            {"biosDrive", r.location.biosDrive},
            {"start", r.location.startSector},
            {"sectors", r.sectorCount.value},
            {"bytes", static_cast<uint64_t>(r.sectorCount.value) * 512},
            {"freeSectors", r.freeSectors.value},
            {"freeBytes", static_cast<uint64_t>(r.freeSectors.value) * 512},
            {"codePage", v.codePage},
            {"warnings", v.warnings},
            {"screen", screen}};
}

}  // namespace

// Attaches the images, runs discovery, counts free space and only then prints, as JSON or text.
// The exit status is a failure when the images cannot be attached, the output cannot be written or
// no volume was found.
int runInfo(const CommonOptions& common, const InfoOptions& options)
{
    Machine machine;
    std::string error;
    if (!machine.attachImages(options.images, common.geometry, error)) {
        complain(error);
        return exitFailure;
    }
    // The volumes, found partitions and messages used below are read only after this call.
    machine.discover();
    // Free space is counted for every volume, as MORVANE.EXE does for the
    // ones it gives a letter to.
    std::vector<std::vector<std::string>> countingLines;
    for (Volume& v : machine.volumes()) {
        countFreeSectors(*v.record);
        // Taken after each count, so that countingLines[i] belongs to volumes()[i]; both output
        // forms rely on the equal indexes.
        countingLines.push_back(machine.takeScreenLines());
    }
    if (options.json) {
        json disks = json::array(), volumes = json::array();
        for (size_t i = 0; i < machine.disks().size(); ++i) disks.push_back(diskJson(machine.disks()[i], machine, i));
        for (size_t i = 0; i < machine.volumes().size(); ++i)
            volumes.push_back(volumeJson(machine.volumes()[i], machine, countingLines[i]));
        json result = {{"disks", disks}, {"volumes", volumes}};
        // Host paths may hold bytes that are not UTF-8, on which dump would throw by default; the
        // replace handler writes a substitution character instead. Valid non-ASCII text is left
        // unescaped.
        std::printf("%s\n", result.dump(2, ' ', false, json::error_handler_t::replace).c_str());
    } else {
        for (const Disk& disk : machine.disks()) printDisk(disk);
        printVolumes(machine);
        // The text form tells these lines after the table, numbering volumes from 1, while the
        // JSON form keeps them in each volume's screen list.
        for (size_t i = 0; i < countingLines.size(); ++i)
            for (const std::string& line : countingLines[i])
                std::printf("  volume %zu, counting free space: %s\n", i + 1, line.c_str());
    }
    // The results of the printf calls are ignored, so failed output is noticed here, before the
    // check for volumes.
    if (!standardOutputWritten()) return exitFailure;
    // Finding no volume is a failure, but one told after the full report, whose partitions and
    // messages may show the reason.
    if (machine.volumes().empty()) {
        std::string images;
        for (const std::string& image : options.images) images += (images.empty() ? "" : ", ") + image;
        complain(images + ": " + whyNoVolume(machine));
        return exitFailure;
    }
    return exitOk;
}

}  // namespace morvane
