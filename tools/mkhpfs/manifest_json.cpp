/*
 * Turns a Manifest into JSON text, from the inside out: small helpers convert runs, branches,
 * damage and nodes, the record functions combine them, and manifestToJson joins disks and volumes
 * and dumps the tree. Braced lists decide the shape: pairs that all begin with a string become an
 * object, anything else an array. Short, frequent records are therefore written as bare arrays
 * whose element order is part of the format, while larger ones are objects with named members.
 * Nothing here changes the manifest or keeps state between calls.
 */
#include "mkhpfs/manifest_json.h"

#include <nlohmann/json.hpp>

namespace mkhpfs {
namespace {

// Members stay in the order the manifest's documentation gives them.
using Json = nlohmann::ordered_json;

// A name or path as JSON text: each byte becomes the character of the same
// code, which the library takes as UTF-8 (bytes of 80h and above as two).
Json bytesText(const std::string& bytes)
{
    // The conversion is needed because the library's dump throws on strings that are not valid
    // UTF-8, which raw name bytes need not be.
    std::string utf8;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            // Two bytes are enough for 80h to FFh, and the lead byte is C2h or C3h. E9h, for
            // example, becomes C3h A9h: E9h >> 6 is 3, and E9h & 3Fh is 29h.
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

// Bytes as lower-case hex digits, two a byte.
template <typename Bytes>
std::string hexText(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (auto byte : bytes) {
        // Going through unsigned char keeps the index within 0 to 15 when the element type is a
        // signed char; a negative value would index before the table.
        auto c = static_cast<unsigned char>(byte);
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

Json chs(const ChsRecord& c) { return Json::array({c.cylinder, c.head, c.sector}); }

// Each run becomes [fileSector, length, diskSector].
Json runs(const std::vector<Run>& list)
{
    // Starting from an explicit array makes an empty list print as [] rather than null. The other
    // list builders here do the same.
    Json out = Json::array();
    for (const Run& r : list) out.push_back({r.fileSector, r.length, r.diskSector});
    return out;
}

Json branches(const std::vector<std::pair<uint32_t, uint32_t>>& list)
{
    Json out = Json::array();
    // Both values are numbers, so the pair becomes the array [bound, sector] and not an object
    // member.
    for (const auto& [bound, sector] : list) out.push_back({bound, sector});
    return out;
}

// Serves both volumes and disks; the sector keeps whichever base its record used, relative to the
// volume or absolute for partition tables.
Json damageList(const std::vector<DamageRecord>& list)
{
    Json out = Json::array();
    for (const DamageRecord& d : list) {
        Json args = Json::object();
        // The source is a std::map, so the arguments come out sorted by key, not in the order they
        // were given.
        for (const auto& [key, value] : d.args) args[key] = bytesText(value);
        out.push_back({{"flag", d.flag},
                       {"args", args},
                       {"sector", d.sector},
                       {"offset", d.offset},
                       {"before", hexText(d.before)},
                       {"after", hexText(d.after)},
                       {"detail", bytesText(d.detail)}});
    }
    return out;
}

Json partition(const PartitionRecord& p)
{
    Json out = {{"name", bytesText(p.name)},
                {"kind", p.kind},
                {"type", p.type},
                {"active", p.active},
                {"tableSector", p.tableSector},
                {"slot", p.slot},
                {"depth", p.depth},
                {"start", p.start},
                {"sectors", p.sectors},
                {"chsStart", chs(p.chsStart)},
                {"chsEnd", chs(p.chsEnd)},
                {"decodedStart", p.decodedStart},
                {"lbaField", p.lbaField}};
    // An index of -1 means the partition has no volume record, and the member is then left out, so
    // a reader must test for its presence.
    if (p.volume >= 0) out["volume"] = p.volume;
    return out;
}

Json disk(const DiskManifest& d)
{
    Json partitions = Json::array();
    for (const PartitionRecord& p : d.partitions) partitions.push_back(partition(p));
    return {{"name", bytesText(d.name)},
            {"file", bytesText(d.file)},
            {"sectors", d.sectors},
            {"heads", d.heads},
            {"sectorsPerTrack", d.sectorsPerTrack},
            {"imageHash", d.imageHash},
            {"partitions", partitions},
            {"unreadableSectors", d.unreadableSectors},
            {"damage", damageList(d.damage)}};
}

// Each entry is the array [name, offset, length, flags, downNode]. The entry's fileNode is not
// among them; a reader finds it through the directory and file records.
Json node(const DirNodeRecord& n)
{
    Json entries = Json::array();
    for (const NodeEntryRecord& e : n.entries)
        entries.push_back({bytesText(e.name), e.offset, e.length, e.flags, e.downNode});
    return {{"sector", n.sector},       {"level", n.level},         {"digits", n.digits},
            {"parent", n.parentSector}, {"firstFree", n.firstFree}, {"entries", entries}};
}

Json listed(const ListingRecord& l)
{
    // The position is null when the record holds none, that is, when the digits do not fit 16
    // bits. Both arms are wrapped in Json because the conditional needs one common type.
    return {{"name", bytesText(l.name)},  {"path", bytesText(l.path)},
            {"digits", l.digits},         {"position", l.position ? Json(*l.position) : Json(nullptr)},
            {"attributes", l.attributes}, {"directory", l.isDirectory},
            {"dosListed", l.dosListed}};
}

Json directory(const DirectoryRecord& d)
{
    Json nodes = Json::array(), listing = Json::array();
    for (const DirNodeRecord& n : d.nodes) nodes.push_back(node(n));
    for (const ListingRecord& l : d.listing) listing.push_back(listed(l));
    return {{"path", bytesText(d.path)},  {"fileNode", d.fileNode}, {"parentFileNode", d.parentFileNode},
            {"rootNode", d.rootNode},     {"levels", d.levels},     {"time", d.time},
            {"attributes", d.attributes}, {"nodes", nodes},         {"listing", listing}};
}

// An internal node gets branches and a leaf gets runs, never both, so a reader can rely on the
// internal member to know which one to expect.
Json allocationNode(const AllocationNodeRecord& a)
{
    Json out = {{"sector", a.sector},
                {"level", a.level},
                {"internal", a.internal},
                {"parent", a.parentSector},
                {"usedCount", a.usedCount}};
    if (a.internal)
        out["branches"] = branches(a.branches);
    else
        out["runs"] = runs(a.runs);
    return out;
}

Json file(const FileRecord& f)
{
    Json out = {{"path", bytesText(f.path)},
                {"fileNode", f.fileNode},
                {"parentFileNode", f.parentFileNode},
                {"size", f.size},
                {"time", f.time},
                {"attributes", f.attributes},
                {"dosListed", f.dosListed},
                {"content", contentKindName(f.content)},
                {"seed", f.seed},
                {"hash", f.hash},
                {"treeLevels", f.treeLevels},
                {"lastBound", f.lastBound}};
    // Present only when the FileNode itself holds branches. The runs below are written in either
    // case, so a reader can map the file without walking its tree. New keys are appended, so the
    // order of these statements is the order in the output.
    if (f.fileNodeInternal) out["fileNodeBranches"] = branches(f.fileNodeBranches);
    out["runs"] = runs(f.runs);
    Json eas = Json::array();
    for (const ExtendedAttribute& a : f.eas)
        eas.push_back({{"name", bytesText(a.name)}, {"value", hexText(a.value)}, {"flags", a.flags}});
    out["eas"] = eas;
    out["eaRunSector"] = f.eaRunSector;
    Json nodes = Json::array();
    for (const AllocationNodeRecord& a : f.allocationNodes) nodes.push_back(allocationNode(a));
    out["allocationNodes"] = nodes;
    return out;
}

// The nested lists are built first and then placed last in the object, after the short members. A
// missing label or reserved range is written as null, not left out, and a present range as [first,
// count].
Json volume(const VolumeManifest& v)
{
    Json bitmaps = Json::array(), extents = Json::array(), directories = Json::array(), files = Json::array();
    for (const BitmapRecord& b : v.bitmaps) bitmaps.push_back({b.index, b.sector, b.freeBits});
    // Each extent is [start, count, what, owner]. Only the owner goes through bytesText, so the
    // what text has to be valid UTF-8 as it stands.
    for (const Extent& e : v.extents) extents.push_back({e.start, e.count, e.what, bytesText(e.owner)});
    for (const DirectoryRecord& d : v.directories) directories.push_back(directory(d));
    for (const FileRecord& f : v.files) files.push_back(file(f));
    return {{"name", bytesText(v.name)},
            {"disk", v.disk},
            {"partitionType", v.partitionType},
            {"start", v.start},
            {"sectorCount", v.sectorCount},
            {"label", v.label ? bytesText(*v.label) : Json(nullptr)},
            {"rootFileNode", v.rootFileNode},
            {"bitmapList", v.bitmapList},
            {"bitmapListSectors", v.bitmapListSectors},
            {"badBlockList", v.badBlockList},
            {"hotfixList", v.hotfixList},
            {"hotfixSectors", v.hotfixSectors},
            {"spareDirNodes", v.spareDirNodes},
            {"codePageDirectory", v.codePageDirectory},
            {"codePageData", v.codePageData},
            {"dirBand",
             {{"start", v.dirBand.start},
              {"sectors", v.dirBand.sectors},
              {"bitmap", v.dirBand.bitmap},
              {"freeNodes", v.dirBand.freeNodes}}},
            {"reserved", v.reserved ? Json({v.reserved->first, v.reserved->second}) : Json(nullptr)},
            {"usedSectors", v.usedSectors},
            {"freeSectors", v.freeSectors},
            {"bitmaps", bitmaps},
            {"extents", extents},
            {"damage", damageList(v.damage)},
            {"directories", directories},
            {"files", files}};
}

}  // namespace

std::string manifestToJson(const Manifest& manifest)
{
    Json disks = Json::array(), volumes = Json::array();
    for (const DiskManifest& d : manifest.disks) disks.push_back(disk(d));
    for (const VolumeManifest& v : manifest.volumes) volumes.push_back(volume(v));
    Json out = {{"version", 1}, {"disks", disks}, {"volumes", volumes}};
    // ASCII only: bytes of 80h and above come out as \u0080 to \u00ff.
    return out.dump(2, ' ', true) + "\n";
}

}  // namespace mkhpfs
