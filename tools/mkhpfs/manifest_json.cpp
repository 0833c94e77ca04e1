#include "mkhpfs/manifest_json.h"

#include <cstdio>
#include <sstream>

namespace mkhpfs {
namespace {

std::string quote(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string hexBytes(const std::vector<uint8_t>& bytes) {
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// A small streaming writer: objects and arrays with one member per line,
// except arrays opened inline, which stay on one line.
class Json {
public:
    void open(const std::string& key, char bracket) {
        separate(key);
        out_ << bracket;
        stack_.push_back({bracket == '{' ? '}' : ']', true, inline_});
    }
    void openInline(const std::string& key) {
        bool wasInline = inline_;
        open(key, '[');
        stack_.back().wasInline = wasInline;
        inline_ = true;
    }
    void close() {
        Level level = stack_.back();
        stack_.pop_back();
        if (!level.first && !inline_) newline();
        out_ << level.closer;
        inline_ = level.wasInline;
    }
    void value(const std::string& key, const std::string& raw) {
        separate(key);
        out_ << raw;
    }
    void string(const std::string& key, const std::string& text) { value(key, quote(text)); }
    void number(const std::string& key, uint64_t n) { value(key, std::to_string(n)); }
    void boolean(const std::string& key, bool b) { value(key, b ? "true" : "false"); }
    std::string text() const { return out_.str() + "\n"; }

private:
    struct Level {
        char closer;
        bool first;
        bool wasInline;
    };
    void newline() { out_ << '\n' << std::string(stack_.size() * 2, ' '); }
    void separate(const std::string& key) {
        if (!stack_.empty()) {
            if (!stack_.back().first) out_ << (inline_ ? ", " : ",");
            stack_.back().first = false;
            if (!inline_) newline();
        }
        if (!key.empty()) out_ << quote(key) << ": ";
    }

    std::ostringstream out_;
    std::vector<Level> stack_;
    bool inline_ = false;
};

void digits(Json& j, const std::string& key, const std::vector<int>& list) {
    j.openInline(key);
    for (int d : list) j.number("", static_cast<uint64_t>(d));
    j.close();
}

void chs(Json& j, const std::string& key, const ChsRecord& c) {
    j.openInline(key);
    j.number("", c.cylinder);
    j.number("", c.head);
    j.number("", c.sector);
    j.close();
}

void runs(Json& j, const std::string& key, const std::vector<Run>& list) {
    j.open(key, '[');
    for (const Run& r : list) {
        j.openInline("");
        j.number("", r.fileSector);
        j.number("", r.length);
        j.number("", r.diskSector);
        j.close();
    }
    j.close();
}

void branches(Json& j, const std::string& key, const std::vector<std::pair<uint32_t, uint32_t>>& list) {
    j.open(key, '[');
    for (const auto& [bound, sector] : list) {
        j.openInline("");
        j.number("", bound);
        j.number("", sector);
        j.close();
    }
    j.close();
}

void damageList(Json& j, const std::vector<DamageRecord>& list) {
    j.open("damage", '[');
    for (const DamageRecord& d : list) {
        j.open("", '{');
        j.string("flag", d.flag);
        j.open("args", '{');
        for (const auto& [key, value] : d.args) j.string(key, value);
        j.close();
        j.number("sector", d.sector);
        j.number("offset", d.offset);
        j.string("before", hexBytes(d.before));
        j.string("after", hexBytes(d.after));
        j.string("detail", d.detail);
        j.close();
    }
    j.close();
}

void disk(Json& j, const DiskManifest& d) {
    j.open("", '{');
    j.string("name", d.name);
    j.string("file", d.file);
    j.number("sectors", d.sectors);
    j.number("heads", d.heads);
    j.number("sectorsPerTrack", d.sectorsPerTrack);
    j.string("imageHash", d.imageHash);
    j.open("partitions", '[');
    for (const PartitionRecord& p : d.partitions) {
        j.open("", '{');
        j.string("name", p.name);
        j.string("kind", p.kind);
        j.number("type", p.type);
        j.boolean("active", p.active);
        j.number("tableSector", p.tableSector);
        j.number("slot", static_cast<uint64_t>(p.slot));
        j.number("depth", static_cast<uint64_t>(p.depth));
        j.number("start", p.start);
        j.number("sectors", p.sectors);
        chs(j, "chsStart", p.chsStart);
        chs(j, "chsEnd", p.chsEnd);
        j.number("decodedStart", p.decodedStart);
        j.number("lbaField", p.lbaField);
        if (p.volume >= 0) j.number("volume", static_cast<uint64_t>(p.volume));
        j.close();
    }
    j.close();
    j.openInline("unreadableSectors");
    for (uint64_t s : d.unreadableSectors) j.number("", s);
    j.close();
    damageList(j, d.damage);
    j.close();
}

void directory(Json& j, const DirectoryRecord& d) {
    j.open("", '{');
    j.string("path", d.path);
    j.number("fileNode", d.fileNode);
    j.number("parentFileNode", d.parentFileNode);
    j.number("rootNode", d.rootNode);
    j.number("levels", static_cast<uint64_t>(d.levels));
    j.number("time", d.time);
    j.number("attributes", d.attributes);
    j.open("nodes", '[');
    for (const DirNodeRecord& n : d.nodes) {
        j.open("", '{');
        j.number("sector", n.sector);
        j.number("level", static_cast<uint64_t>(n.level));
        digits(j, "digits", n.digits);
        j.number("parent", n.parentSector);
        j.number("firstFree", n.firstFree);
        j.open("entries", '[');
        for (const NodeEntryRecord& e : n.entries) {
            j.openInline("");
            j.string("", e.name);
            j.number("", e.offset);
            j.number("", e.length);
            j.number("", e.flags);
            j.number("", e.downNode);
            j.close();
        }
        j.close();
        j.close();
    }
    j.close();
    j.open("listing", '[');
    for (const ListingRecord& l : d.listing) {
        j.open("", '{');
        j.string("name", l.name);
        j.string("path", l.path);
        digits(j, "digits", l.digits);
        if (l.position) j.number("position", *l.position);
        else j.value("position", "null");
        j.number("attributes", l.attributes);
        j.boolean("directory", l.isDirectory);
        j.boolean("dosListed", l.dosListed);
        j.close();
    }
    j.close();
    j.close();
}

void file(Json& j, const FileRecord& f) {
    j.open("", '{');
    j.string("path", f.path);
    j.number("fileNode", f.fileNode);
    j.number("parentFileNode", f.parentFileNode);
    j.number("size", f.size);
    j.number("time", f.time);
    j.number("attributes", f.attributes);
    j.boolean("dosListed", f.dosListed);
    j.string("content", contentKindName(f.content));
    j.number("seed", f.seed);
    j.string("hash", f.hash);
    j.number("treeLevels", static_cast<uint64_t>(f.treeLevels));
    j.number("lastBound", f.lastBound);
    if (f.fileNodeInternal) branches(j, "fileNodeBranches", f.fileNodeBranches);
    runs(j, "runs", f.runs);
    j.open("allocationNodes", '[');
    for (const AllocationNodeRecord& a : f.allocationNodes) {
        j.open("", '{');
        j.number("sector", a.sector);
        j.number("level", static_cast<uint64_t>(a.level));
        j.boolean("internal", a.internal);
        j.number("parent", a.parentSector);
        j.number("usedCount", a.usedCount);
        if (a.internal) branches(j, "branches", a.branches);
        else runs(j, "runs", a.runs);
        j.close();
    }
    j.close();
    j.close();
}

void volume(Json& j, const VolumeManifest& v) {
    j.open("", '{');
    j.string("name", v.name);
    j.number("disk", static_cast<uint64_t>(v.disk));
    j.number("partitionType", v.partitionType);
    j.number("start", v.start);
    j.number("sectorCount", v.sectorCount);
    if (v.label) j.string("label", *v.label);
    else j.value("label", "null");
    j.number("rootFileNode", v.rootFileNode);
    j.number("bitmapList", v.bitmapList);
    j.number("bitmapListSectors", v.bitmapListSectors);
    j.number("usedSectors", v.usedSectors);
    j.number("freeSectors", v.freeSectors);
    j.open("bitmaps", '[');
    for (const BitmapRecord& b : v.bitmaps) {
        j.openInline("");
        j.number("", b.index);
        j.number("", b.sector);
        j.number("", b.freeBits);
        j.close();
    }
    j.close();
    j.open("extents", '[');
    for (const Extent& e : v.extents) {
        j.openInline("");
        j.number("", e.start);
        j.number("", e.count);
        j.string("", e.what);
        j.string("", e.owner);
        j.close();
    }
    j.close();
    damageList(j, v.damage);
    j.open("directories", '[');
    for (const DirectoryRecord& d : v.directories) directory(j, d);
    j.close();
    j.open("files", '[');
    for (const FileRecord& f : v.files) file(j, f);
    j.close();
    j.close();
}

}  // namespace

std::string manifestToJson(const Manifest& manifest) {
    Json j;
    j.open("", '{');
    j.number("version", 1);
    j.open("disks", '[');
    for (const DiskManifest& d : manifest.disks) disk(j, d);
    j.close();
    j.open("volumes", '[');
    for (const VolumeManifest& v : manifest.volumes) volume(j, v);
    j.close();
    j.close();
    return j.text();
}

}  // namespace mkhpfs
