/*
 * Applies the damage a description asks for to an image that is already built, and records each
 * change in the manifest. A volume flag selects one handler, which finds its files and nodes
 * through the manifest's records and changes bytes by way of patch(). Partition table damage
 * follows the same pattern in a function of its own and is recorded with the disk instead of the
 * volume. Unreadable sectors are only listed, with the image left alone. The structures must be
 * written beforehand, since the old bytes are read back from the image.
 */
#include "mkhpfs/damage.h"

#include <algorithm>
#include <functional>
#include <map>

#include "mkhpfs/allocation_tree.h"
#include "mkhpfs/description_parser.h"
#include "mkhpfs/directory_tree.h"
#include "mkhpfs/hpfs_structures.h"
#include "mkhpfs/le_bytes.h"
#include "mkhpfs/partition_table.h"

namespace mkhpfs {
namespace {

[[noreturn]] void fail(const DamageDescription& damage, const std::string& message)
{
    std::string where = damage.line ? "line " + std::to_string(damage.line) + ": " : "";
    throw DescriptionError(where + "damage " + damage.flag + ": " + message);
}

// Base 0 lets the text choose its notation: 16 and 0x10 are both sixteen, while 010 is octal for
// 8. An empty argument gives the fallback.
uint32_t number(const DamageDescription& damage, const std::string& key, uint32_t fallback)
{
    std::string text = damage.arg(key);
    if (text.empty()) return fallback;
    try {
        size_t used = 0;
        unsigned long long value = std::stoull(text, &used, 0);
        // Refuses trailing characters, as in 12x, and values over 32 bits. The throw is caught
        // just below together with those of stoull, so that every bad number gets the same
        // message.
        if (used != text.size() || value > 0xFFFFFFFFull) throw std::invalid_argument(text);
        return static_cast<uint32_t>(value);
    } catch (const std::exception&) {
        fail(damage, key + "= wants a number, not " + text);
    }
}

// Strips slashes at both ends and keeps those inside: /a/b/ becomes a/b, and a path of slashes
// alone becomes empty.
std::string trimSlashes(const std::string& path)
{
    size_t first = path.find_first_not_of('/');
    if (first == std::string::npos) return "";
    size_t last = path.find_last_not_of('/');
    return path.substr(first, last - first + 1);
}

// Turns 2.1 into {2, 1}; an empty text or the word root gives an empty list.
std::vector<int> parseDigits(const DamageDescription& damage, const std::string& text)
{
    std::vector<int> digits;
    if (text.empty() || text == "root") return digits;
    size_t start = 0;
    // The test includes the end of the text so that a trailing dot is noticed: after "2." the
    // start equals the size, the part is empty and is refused. A well-formed text leaves the loop
    // with the start one past the size.
    while (start <= text.size()) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos) dot = text.size();
        std::string part = text.substr(start, dot - start);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos)
            fail(damage, "node= wants digits such as 2.1, not " + text);
        digits.push_back(std::stoi(part));
        start = dot + 1;
    }
    return digits;
}

// Patches one volume; every change goes through patch() so that it is
// recorded with the bytes before and after.
class VolumeDamager {
public:
    VolumeDamager(const DamageDescription& damage, VolumeManifest& volume, DiskImage& image, DiskManifest& disk)
        : damage_(damage),
          volume_(volume),
          image_(image),
          disk_(disk)
    {}

    // Runs the single handler the flag names. A new flag needs an entry in this table and the same
    // name in flags().
    void apply()
    {
        using Action = void (VolumeDamager::*)();
        static const std::map<std::string, Action> actions = {
            {"boot-signature", &VolumeDamager::bootSignature},
            {"superblock-signature", &VolumeDamager::superblockSignature},
            {"spare-signature", &VolumeDamager::spareSignature},
            {"fnode-signature", &VolumeDamager::fileNodeSignature},
            {"anode-signature", &VolumeDamager::allocationNodeSignature},
            {"dnode-signature", &VolumeDamager::directoryNodeSignature},
            {"anode-self", &VolumeDamager::allocationNodeSelf},
            {"dnode-self", &VolumeDamager::directoryNodeSelf},
            {"hotfix-in-use", &VolumeDamager::hotfixInUse},
            {"dirty", &VolumeDamager::dirty},
            {"spare-dnode-mismatch", &VolumeDamager::spareDirNodeMismatch},
            {"superblock-nonzero", &VolumeDamager::superblockNonzero},
            {"boot-fstype-lowercase", &VolumeDamager::bootLowercase},
            {"boot-ext-signature", &VolumeDamager::bootExtendedSignature},
            {"boot-bytes-per-sector", &VolumeDamager::bootBytesPerSector},
            {"bitmap-pointer-zero", &VolumeDamager::bitmapPointerZero},
            {"unreadable", &VolumeDamager::unreadable},
            {"downnode-loop", &VolumeDamager::downNodeLoop},
            {"branch-loop", &VolumeDamager::branchLoop},
            {"firstfree-over", &VolumeDamager::firstFreeOver},
            {"entry-past-end", &VolumeDamager::entryPastEnd},
            {"entry-length-zero", &VolumeDamager::entryLengthZero},
            {"usedcount-over", &VolumeDamager::usedCountOver},
        };
        auto found = actions.find(damage_.flag);
        // fail() does not return, so the iterator is valid in the call below.
        if (found == actions.end()) fail(damage_, "no such volume damage flag");
        (this->*found->second)();
    }

    // Must name the same flags as the table in apply(); this is the list volumeDamageFlags() hands
    // out.
    static std::vector<std::string> flags()
    {
        return {"boot-signature",
                "superblock-signature",
                "spare-signature",
                "fnode-signature",
                "anode-signature",
                "dnode-signature",
                "anode-self",
                "dnode-self",
                "hotfix-in-use",
                "dirty",
                "spare-dnode-mismatch",
                "superblock-nonzero",
                "boot-fstype-lowercase",
                "boot-ext-signature",
                "boot-bytes-per-sector",
                "bitmap-pointer-zero",
                "unreadable",
                "downnode-loop",
                "branch-loop",
                "firstfree-over",
                "entry-past-end",
                "entry-length-zero",
                "usedcount-over"};
    }

private:
    // ---- recording patches --------------------------------------------------
    void patch(uint32_t sector, uint32_t offset, const std::vector<uint8_t>& bytes, const std::string& detail)
    {
        // Sectors are counted from the volume's start, and the offset may exceed 511 to reach
        // later sectors of a longer structure. A volume at sector 63 with sector 16 and offset 8
        // gives 79 * 512 + 8 = 40456.
        uint64_t at = (volume_.start + sector) * 512 + offset;
        DamageRecord record{damage_.flag, damage_.args, sector, offset, std::vector<uint8_t>(bytes.size()),
                            bytes,        detail};
        // The old bytes have to be read before the write. If two flags hit the same place, the
        // second records what the first left there, so undoing them means going through the list
        // backwards.
        image_.readBytes(at, record.before.data(), bytes.size());
        image_.writeBytes(at, bytes.data(), bytes.size());
        // Only the damage list grows here, so the file and node records that handlers refer to
        // stay put.
        volume_.damage.push_back(record);
    }
    void patch8(uint32_t sector, uint32_t offset, uint8_t value, const std::string& detail)
    {
        patch(sector, offset, {value}, detail);
    }
    void patch16(uint32_t sector, uint32_t offset, uint16_t value, const std::string& detail)
    {
        std::vector<uint8_t> bytes(2);
        put16(bytes.data(), 0, value);
        patch(sector, offset, bytes, detail);
    }
    void patch32(uint32_t sector, uint32_t offset, uint32_t value, const std::string& detail)
    {
        std::vector<uint8_t> bytes(4);
        put32(bytes.data(), 0, value);
        patch(sector, offset, bytes, detail);
    }
    // Reads the image as it stands now, including earlier damage.
    uint8_t read8(uint32_t sector, uint32_t offset) const
    {
        uint8_t value = 0;
        image_.readBytes((volume_.start + sector) * 512 + offset, &value, 1);
        return value;
    }
    uint32_t read32(uint32_t sector, uint32_t offset) const
    {
        uint8_t bytes[4];
        image_.readBytes((volume_.start + sector) * 512 + offset, bytes, 4);
        return get32(bytes, 0);
    }
    // A wrong signature: the lowest bit of its first byte flipped.
    void flipSignature(uint32_t sector, const std::string& what)
    {
        // An exclusive or, so a second flip of the same signature restores it, with both changes
        // recorded.
        patch8(sector, 0, static_cast<uint8_t>(read8(sector, 0) ^ 0x01), what + " signature with bit 0 flipped");
    }

    // ---- targets ------------------------------------------------------------
    const FileRecord& targetFile() const
    {
        // An empty path is refused here, since it can only mean the root, which is not a file.
        std::string path = trimSlashes(damage_.arg("path"));
        if (path.empty()) fail(damage_, "needs path= naming a file");
        const FileRecord* file = volume_.file(path);
        if (!file) fail(damage_, "no file " + path);
        return *file;
    }
    const DirectoryRecord& targetDirectory() const
    {
        // Unlike in targetFile, an empty path is passed on to the lookup, where it stands for the
        // root.
        std::string path = trimSlashes(damage_.arg("path"));
        const DirectoryRecord* directory = volume_.directory(path);
        if (!directory) fail(damage_, "no directory " + damage_.arg("path"));
        return *directory;
    }
    const DirNodeRecord& targetNode(const DirectoryRecord& directory) const
    {
        std::vector<int> digits = parseDigits(damage_, damage_.arg("node"));
        // The whole digit list must match; a mere prefix names a different node.
        for (const DirNodeRecord& node : directory.nodes)
            if (node.digits == digits) return node;
        fail(damage_, "directory has no node " + damage_.arg("node"));
    }
    const AllocationNodeRecord& targetAllocationNode(const FileRecord& file, bool internalOnly) const
    {
        // The index counts only the nodes that qualify, in the order of the records. With an
        // internal node, two leaves and another internal node, index=1 is the first leaf, or the
        // second internal node when internalOnly is set.
        std::vector<const AllocationNodeRecord*> candidates;
        for (const AllocationNodeRecord& node : file.allocationNodes)
            if (!internalOnly || node.internal) candidates.push_back(&node);
        uint32_t index = number(damage_, "index", 0);
        if (index >= candidates.size())
            fail(damage_, file.path + (internalOnly ? " has no internal AllocationNode " : " has no AllocationNode ") +
                              std::to_string(index));
        return *candidates[index];
    }
    const NodeEntryRecord& targetEntry(const DirNodeRecord& node, uint32_t fallback) const
    {
        // Entries are numbered from 1, so 0 is refused and entry=1 is element 0. A node without
        // entries has no valid number.
        uint32_t index = number(damage_, "entry", fallback);
        if (index < 1 || index > node.entries.size()) fail(damage_, "the node has no entry " + std::to_string(index));
        return node.entries[index - 1];
    }

    // ---- boot block, superblock, spare block ----------------------------------
    void bootSignature() { patch16(bootBlockSector, 510, 0x0000, "boot signature AA55h replaced by 0000h"); }
    void superblockSignature() { flipSignature(superblockSector, "superblock"); }
    void spareSignature() { flipSignature(spareBlockSector, "spare block"); }
    // Overwrites four bytes and leaves the rest of the field as it is.
    void bootLowercase() { patch(bootBlockSector, 54, {'h', 'p', 'f', 's'}, "file-system type in lower case"); }
    void bootExtendedSignature()
    {
        // Only the low 8 bits of value= are written.
        patch8(bootBlockSector, 38, static_cast<uint8_t>(number(damage_, "value", 0x29)), "extended boot signature");
    }
    void bootBytesPerSector()
    {
        // Only the low 16 bits of value= are written.
        patch16(bootBlockSector, 11, static_cast<uint16_t>(number(damage_, "value", 1024)), "bytes per sector");
    }
    void hotfixInUse() { patch32(spareBlockSector, 16, number(damage_, "value", 1), "hot-fix sectors in use"); }
    void dirty() { patch32(spareBlockSector, 8, number(damage_, "value", 1), "status flags"); }
    void spareDirNodeMismatch()
    {
        // The default is chosen to differ from the total in the image: a total of 20 gives 19. A
        // total of 0 gives 1, because subtracting would wrap. A value= argument is written as
        // given, even if it equals the total.
        uint32_t total = read32(spareBlockSector, 28);
        uint32_t fallback = total == 0 ? 1 : total - 1;
        patch32(spareBlockSector, 24, number(damage_, "value", fallback), "free spare directory nodes");
    }
    void superblockNonzero()
    {
        // There is no default offset, so a missing one gets a message listing the choices.
        if (damage_.arg("offset").empty()) fail(damage_, "needs offset= (28, 36, 44, 64-95 or 100-511)");
        uint32_t offset = number(damage_, "offset", 0);
        uint32_t value = number(damage_, "value", 1);
        // Offsets 28, 36 and 44 are patched as whole 32-bit fields, the two ranges as single
        // bytes. Anything else, such as 96 to 99, is refused.
        if (offset == 28 || offset == 36 || offset == 44)
            patch32(superblockSector, offset, value, "superblock field expected zero");
        else if ((offset >= 64 && offset <= 95) || (offset >= 100 && offset <= 511))
            patch8(superblockSector, offset, static_cast<uint8_t>(value ? value : 1), "superblock byte expected zero");
        else
            fail(damage_, "offset must be 28, 36, 44, 64-95 or 100-511");
    }
    void bitmapPointerZero()
    {
        uint32_t index = number(damage_, "index", 0);
        if (index >= volume_.bitmaps.size()) fail(damage_, "the volume has no bitmap " + std::to_string(index));
        // The list holds 4-byte entries, 128 to a sector, and may run over several sectors: entry
        // 130 is at byte 520, which is offset 8 of the second sector.
        patch32(volume_.bitmapList + index * 4 / 512, index * 4 % 512, 0, "bitmap list entry " + std::to_string(index));
    }

    // ---- unreadable sectors -------------------------------------------------
    void unreadable()
    {
        uint32_t sector = unreadableSector();
        uint64_t absolute = volume_.start + sector;
        // The disk lists a sector once however many flags name it, while the volume's damage list
        // gets a record for each.
        if (std::find(disk_.unreadableSectors.begin(), disk_.unreadableSectors.end(), absolute) ==
            disk_.unreadableSectors.end())
            disk_.unreadableSectors.push_back(absolute);
        // The byte lists stay empty because nothing in the image changes.
        volume_.damage.push_back({damage_.flag,
                                  damage_.args,
                                  sector,
                                  0,
                                  {},
                                  {},
                                  "unreadable at absolute sector " + std::to_string(absolute)});
    }
    uint32_t unreadableSector() const
    {
        // An explicit sector= takes precedence over part=, and counts from the volume's start.
        if (!damage_.arg("sector").empty()) {
            uint32_t sector = number(damage_, "sector", 0);
            if (sector >= volume_.sectorCount) fail(damage_, "sector beyond the volume");
            return sector;
        }
        std::string part = damage_.arg("part", "fnode");
        if (part == "dnode") return targetNode(targetDirectory()).sector;
        if (part == "fnode") {
            // The directory lookup comes first because targetFile() would refuse the empty path of
            // the root.
            std::string path = trimSlashes(damage_.arg("path"));
            if (const DirectoryRecord* directory = volume_.directory(path)) return directory->fileNode;
            return targetFile().fileNode;
        }
        const FileRecord& file = targetFile();
        if (part == "anode") return targetAllocationNode(file, false).sector;
        // The other parts have returned by now, so whatever is not data is an unknown name.
        if (part != "data") fail(damage_, "part= takes fnode, dnode, anode or data");
        uint32_t fileSector = number(damage_, "index", 0);
        // One unsigned comparison tests both ends of the run, since a sector before the run wraps
        // to a huge difference. For a run at file sector 10 with length 5 on disk sector 200, file
        // sector 12 gives 2 and so disk sector 202, while 7 gives 4294967293 and is passed over.
        for (const Run& run : file.runs)
            if (fileSector - run.fileSector < run.length) return run.diskSector + (fileSector - run.fileSector);
        fail(damage_, file.path + " has no file sector " + std::to_string(fileSector));
    }

    // ---- nodes ----------------------------------------------------------------
    // path= names a file or a directory; "/" (or an empty path) the root.
    void fileNodeSignature()
    {
        // The root must be asked for with path=; when the argument is missing, targetFile()
        // reports it instead of the root being damaged unasked.
        const DirectoryRecord* directory =
            damage_.args.count("path") ? volume_.directory(trimSlashes(damage_.arg("path"))) : nullptr;
        flipSignature(directory ? directory->fileNode : targetFile().fileNode, "FileNode");
    }
    void allocationNodeSignature()
    {
        flipSignature(targetAllocationNode(targetFile(), false).sector, "AllocationNode");
    }
    void directoryNodeSignature() { flipSignature(targetNode(targetDirectory()).sector, "DirectoryNode"); }
    void allocationNodeSelf()
    {
        const AllocationNodeRecord& node = targetAllocationNode(targetFile(), false);
        // The default is the sector after the node's own, so the stored number no longer matches
        // its place.
        patch32(node.sector, 4, number(damage_, "value", node.sector + 1), "AllocationNode selfSector");
    }
    void directoryNodeSelf()
    {
        const DirNodeRecord& node = targetNode(targetDirectory());
        patch32(node.sector, 16, number(damage_, "value", node.sector + 1), "DirectoryNode selfSector");
    }

    // The first downNode of a node one level above the leaves is pointed at
    // the directory's root node: the tree gains a cycle. In a tree of two
    // levels that node is the root itself.
    void downNodeLoop()
    {
        const DirectoryRecord& directory = targetDirectory();
        // A single node has no children and thus no pointer to redirect.
        if (directory.levels < 2) fail(damage_, "the directory has a tree of one node; downNodes need two levels");
        const DirNodeRecord* node = nullptr;
        // node= picks the node directly; otherwise the first record on the level above the leaves
        // is taken.
        if (!damage_.arg("node").empty()) {
            node = &targetNode(directory);
        } else {
            for (const DirNodeRecord& candidate : directory.nodes)
                if (candidate.level == directory.levels - 1) {
                    node = &candidate;
                    break;
                }
        }
        for (const NodeEntryRecord& entry : node->entries)
            if (entry.flags & entryDownNode) {
                // The downNode is the last 4 bytes of an entry: with offset 20 and length 36 it is
                // at byte 52 of the node.
                patch32(node->sector, entry.offset + entry.length - 4u, directory.rootNode,
                        "downNode pointed at the root node");
                return;
            }
        fail(damage_, "the node has no downNode");
    }
    // The first branch of an internal AllocationNode is pointed at the node itself.
    void branchLoop()
    {
        const AllocationNodeRecord& node = targetAllocationNode(targetFile(), true);
        // Skips the 12 bytes before the tree header, the 8-byte header and the first branch's
        // 4-byte bound, which keeps its value. The sector number patched is at byte 24.
        patch32(node.sector, 12 + 8 + 4, node.sector, "branch pointed at its own AllocationNode");
    }
    void firstFreeOver()
    {
        const DirNodeRecord& node = targetNode(targetDirectory());
        patch32(node.sector, 4, number(damage_, "value", 2560), "firstFree beyond the node");
    }
    // An entry (the end entry unless entry= says otherwise) claims a length
    // that runs 256 bytes past the node's end.
    void entryPastEnd()
    {
        const DirNodeRecord& node = targetNode(targetDirectory());
        const NodeEntryRecord& entry = targetEntry(node, static_cast<uint32_t>(node.entries.size()));
        // Offset and length then add up to directoryNodeBytes + 256, wherever the entry starts.
        patch16(node.sector, entry.offset, static_cast<uint16_t>(directoryNodeBytes - entry.offset + 256),
                "entryLength running past the node");
    }
    void entryLengthZero()
    {
        const DirNodeRecord& node = targetNode(targetDirectory());
        // The second entry by default, or the first in a node that has only one. With length 0, a
        // reader that steps by entry length would stay on the same entry.
        const NodeEntryRecord& entry =
            targetEntry(node, std::min<uint32_t>(2, static_cast<uint32_t>(node.entries.size())));
        patch16(node.sector, entry.offset, 0, "entryLength 0");
    }
    void usedCountOver()
    {
        const FileRecord& file = targetFile();
        // Here node= chooses the kind of node, not a position in a directory tree.
        std::string where = damage_.arg("node", "fnode");
        if (where == "fnode") {
            // The default count is one more than the node can hold: 9 runs or 13 branches in a
            // FileNode, 41 or 61 in an AllocationNode.
            uint32_t capacity = file.fileNodeInternal ? fileNodeBranches : fileNodeRuns;
            // The tree header starts at byte 56 of a FileNode and byte 12 of an AllocationNode,
            // with the used count at its byte 5, where writeAllocationTree puts it. The free count
            // beside it is not adjusted, so the two disagree as well.
            patch8(file.fileNode, 56 + 5, static_cast<uint8_t>(number(damage_, "value", capacity + 1)),
                   "FileNode usedCount");
        } else if (where == "anode") {
            const AllocationNodeRecord& node = targetAllocationNode(file, false);
            uint32_t capacity = node.internal ? allocationNodeBranches : allocationNodeRuns;
            patch8(node.sector, 12 + 5, static_cast<uint8_t>(number(damage_, "value", capacity + 1)),
                   "AllocationNode usedCount");
        } else {
            fail(damage_, "node= takes fnode or anode");
        }
    }

    // All four are references to the caller's objects, which must outlive the damager; it serves a
    // single damage entry.
    const DamageDescription& damage_;
    VolumeManifest& volume_;
    DiskImage& image_;
    DiskManifest& disk_;
};

}  // namespace

const std::vector<std::string>& volumeDamageFlags()
{
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // reference.
    static const std::vector<std::string> flags = VolumeDamager::flags();
    return flags;
}

const std::vector<std::string>& tableDamageFlags()
{
    // These names must match the branches of applyTableDamage.
    static const std::vector<std::string> flags = {"table-no-signature", "extended-loop", "table-unreadable"};
    return flags;
}

void applyVolumeDamage(const DamageDescription& damage, VolumeManifest& volume, DiskImage& image, DiskManifest& disk)
{
    VolumeDamager(damage, volume, image, disk).apply();
}

// tableSector counts from the start of the disk, not of a volume.
void applyTableDamage(const DamageDescription& damage, uint64_t tableSector, DiskImage& image, DiskManifest& disk)
{
    // A copy of the sector as it was, from which the old bytes for the record are taken.
    std::vector<uint8_t> table = image.sector(tableSector);
    DamageRecord record{damage.flag, damage.args, static_cast<uint32_t>(tableSector), 0, {}, {}, ""};
    if (damage.flag == "table-unreadable") {
        if (std::find(disk.unreadableSectors.begin(), disk.unreadableSectors.end(), tableSector) ==
            disk.unreadableSectors.end())
            disk.unreadableSectors.push_back(tableSector);
        record.detail = "partition table unreadable";
        disk.damage.push_back(record);
        // Leaves before the common write at the end, as there are no bytes to change.
        return;
    }
    if (damage.flag == "table-no-signature") {
        record.offset = tableSignatureOffset;
        record.before = {table[0x1FE], table[0x1FF]};
        record.after = {0, 0};
        record.detail = "partition table signature AA55h replaced by 0000h";
    } else if (damage.flag == "extended-loop") {
        // The table in sector 0 is the disk's first one, not that of an extended partition.
        if (tableSector == 0) fail(damage, "only an extended partition's table can point back to itself");
        int slot = -1;
        // Takes the first slot whose type, byte 4 of its 16-byte entry, is 0, so that no entry in
        // use is overwritten.
        for (int i = 0; i < 4 && slot < 0; ++i)
            if (table[tableEntriesOffset + 16 * i + 4] == 0) slot = i;
        if (slot < 0) fail(damage, "the table has no free slot for the looping entry");
        Geometry geometry{disk.heads, disk.sectorsPerTrack};
        // Fields not set below keep the defaults of TableEntry.
        TableEntry entry;
        entry.type = 0x05;
        entry.chsStart = chsFor(tableSector, geometry, false);
        entry.chsEnd = entry.chsStart;
        entry.sectorCount = 1;
        // The entry is encoded into a second copy, so that the slot's 16 bytes can be cut from
        // both versions for the record.
        std::vector<uint8_t> patched = table;
        writeTableEntry(patched.data(), slot, entry);
        record.offset = tableEntriesOffset + 16 * static_cast<uint32_t>(slot);
        record.before.assign(table.begin() + record.offset, table.begin() + record.offset + 16);
        record.after.assign(patched.begin() + record.offset, patched.begin() + record.offset + 16);
        record.detail = "type 05h entry in slot " + std::to_string(slot) + " pointing at its own table";
    } else {
        fail(damage, "no such partition table damage flag");
    }
    // Shared by the two flags that change bytes: it writes just what the record holds, 2 bytes for
    // the signature or 16 for the entry.
    image.writeBytes(tableSector * 512 + record.offset, record.after.data(), record.after.size());
    disk.damage.push_back(record);
}

}  // namespace mkhpfs
