/*
 * Runs the checker in process over the builder's images and reduces its findings to short text
 * keys. A disk image is wrapped as a sector source, the volume's stretch of it is checked, and
 * each finding becomes a key of severity, kind and place. A table gives the key each damage flag
 * should lead to in the same form, so both sides compare as plain strings, and a kind renamed in
 * the checker must be renamed here too.
 */
#include "check_support.h"

namespace tooltest {

using morvane::check::Finding;
using morvane::check::Place;

// Each sector is read from the image once and kept. Map entries do not move when others are added,
// so a returned pointer stays valid as long as this object lives. A sector past the image's end
// gives null.
const uint8_t* BuiltSectors::sector(uint64_t lba) const
{
    if (lba >= image_.sectorCount()) return nullptr;
    auto found = read_.find(lba);
    if (found == read_.end()) found = read_.emplace(lba, image_.sector(lba)).first;
    return found->second.data();
}

morvane::check::VolumeCheck checkBuiltVolume(const mkhpfs::BuildResult& built, size_t volumeIndex)
{
    const mkhpfs::VolumeManifest& volume = built.manifest.volumes.at(volumeIndex);
    // The source spans the whole disk, which is why the volume's start is passed along with its
    // length.
    BuiltSectors sectors(built.images.at(volume.disk));
    return morvane::check::checkVolume(sectors, volume.start, volume.sectorCount);
}

std::vector<std::string> findingKeys(const morvane::check::FindingList& findings)
{
    std::vector<std::string> keys;
    for (const Finding& f : findings.all()) {
        std::string place = f.place == Place::path ? f.path : f.place == Place::volume ? "volume" : "unreachable";
        keys.push_back(std::string(morvane::check::severityName(f.severity)) + " " + f.kind + " " + place);
    }
    return keys;
}

ExpectedFinding expectedFinding(const std::string& flag, const std::map<std::string, std::string>& args)
{
    struct Entry {
        const char* severity;
        const char* kind;  // null: nothing to find
        bool cutsOff;
    };
    // Unreadable sectors are a property of a disk, not of its image: a
    // check of the image finds nothing. Table flags leave the volume sound.
    static const std::map<std::string, Entry> table = {
        {"boot-signature", {"error", "boot-signature", false}},
        {"superblock-signature", {"error", "superblock-signature", false}},
        {"spare-signature", {"error", "spare-signature", false}},
        {"boot-fstype-lowercase", {"error", "boot-fstype", false}},
        {"boot-ext-signature", {"error", "boot-ext-signature", false}},
        {"boot-bytes-per-sector", {"error", "boot-bytes-per-sector", false}},
        {"hotfix-in-use", {"error", "hotfix-in-use", false}},
        {"dirty", {"warning", "dirty", false}},
        {"spare-dnode-mismatch", {"warning", "spare-dnodes", false}},
        {"bitmap-pointer-zero", {"error", "bitmap-pointer", false}},
        {"unreadable", {"", nullptr, false}},
        {"fnode-signature", {"error", "fnode-signature", false}},
        {"anode-signature", {"error", "anode-signature", false}},
        {"anode-self", {"error", "anode-self", false}},
        {"dnode-signature", {"error", "dnode-signature", false}},
        {"dnode-self", {"error", "dnode-self", false}},
        {"downnode-loop", {"error", "dnode-loop", true}},
        {"branch-loop", {"error", "branch-loop", true}},
        {"firstfree-over", {"error", "firstfree-over", false}},
        {"entry-past-end", {"error", "entry-past-end", true}},
        {"entry-length-zero", {"error", "entry-length-zero", true}},
        {"usedcount-over", {"error", "usedcount-over", false}},
        {"table-no-signature", {"", nullptr, false}},
        {"extended-loop", {"", nullptr, false}},
        {"table-unreadable", {"", nullptr, false}},
    };
    // The finding depends on the offset hit, 28 if none is given: 36 or 100 gives the reserved
    // warning, 44 the optimized note, 48 the name note.
    if (flag == "superblock-nonzero") {
        int offset = std::stoi(args.count("offset") ? args.at("offset") : "28");
        if (offset == 28 || offset == 36 || offset >= 100) return {"warning superblock-reserved volume", false};
        if (offset == 44) return {"note superblock-optimized volume", false};
        return {"note superblock-name volume", false};
    }
    // Throws for a flag the table lacks, so a new damage flag needs an entry here first.
    const Entry& e = table.at(flag);
    if (e.kind == nullptr) return {"", false};
    // Damage without a path argument belongs to the volume; path=README.TXT gives the place
    // "/README.TXT", with the leading slash of the checker's paths.
    std::string place = "volume";
    if (args.count("path")) place = "/" + args.at("path");
    return {std::string(e.severity) + " " + e.kind + " " + place, e.cutsOff};
}

bool isCutOffConsequence(const std::string& key)
{
    // rfind at position 0 is a prefix test, so every warning whose kind starts with "unreachable-"
    // passes, whatever its place.
    return key == "note lost-space volume" || key == "note dirband-lost volume" ||
           key.rfind("warning unreachable-", 0) == 0;
}

std::string findingsText(const morvane::check::FindingList& findings)
{
    std::string text;
    for (const Finding& f : findings.all())
        text += std::string(morvane::check::severityName(f.severity)) + " " + f.kind + " [" + f.path + "] " +
                f.structure + ": " + f.message + "\n";
    return text.empty() ? "(no findings)\n" : text;
}

}  // namespace tooltest
