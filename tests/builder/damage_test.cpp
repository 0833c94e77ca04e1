// Every damage flag against an undamaged build of the same description: the
// bytes that change are exactly those of the field the flag names, and the
// field then holds the fault.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "mkhpfs/damage.h"
#include "mkhpfs/description_parser.h"
#include "test_support.h"

using probe::le16;
using probe::le32;

namespace {

// The volume that each test here except the table test builds, alone or with "\ndamage ..." lines
// appended. The cases name P.TXT, FLAT, D and T.BIN by path and count on their shape, so a change
// to these lines can break the table below: D needs child nodes, and T.BIN at least three
// allocation nodes.
const char* const volumeLines = smallVolumeLines;

// Where a flag is to change bytes: volume sector, offset, length.
struct Field {
    uint32_t sector;
    // Counted from the start of the structure that begins at sector, so it can exceed 511: a
    // directory node is 2048 bytes long, and its entries may lie in any of its four sectors.
    uint32_t offset;
    uint32_t length;
};

// Both functions are given the manifest of the undamaged build, so expected positions and values
// never come from the build under test.
struct DamageCase {
    std::string flag;  // as written after "damage"
    std::function<Field(const mkhpfs::VolumeManifest&)> field;
    // Receives just the field's bytes, read from the damaged image: index 0 is the field's first
    // byte, not the sector's.
    std::function<bool(const std::vector<uint8_t>&, const mkhpfs::VolumeManifest&)> holds;  // the field's bytes
};

// Relies on the manifest listing a directory's root node first.
const mkhpfs::DirNodeRecord& rootNodeOf(const mkhpfs::VolumeManifest& v, const std::string& path)
{
    return v.directory(path)->nodes.front();
}
// Finds a node by its digits in the manifest; {2} is the node that a flag calls node=2. Throws
// when none matches, so a changed tree shape stops the test instead of yielding a wrong sector.
const mkhpfs::DirNodeRecord& nodeOf(const mkhpfs::VolumeManifest& v, const std::string& path, std::vector<int> digits)
{
    for (const mkhpfs::DirNodeRecord& node : v.directory(path)->nodes)
        if (node.digits == digits) return node;
    throw std::runtime_error("no such node");
}
uint32_t fileNodeOf(const mkhpfs::VolumeManifest& v, const std::string& path) { return v.file(path)->fileNode; }
// The index counts from 0, as in the flags: index=2 is the third allocation node of T.BIN. Out of
// range throws.
uint32_t allocationNodeOf(const mkhpfs::VolumeManifest& v, size_t index)
{
    return v.file("T.BIN")->allocationNodes.at(index).sector;
}

std::vector<DamageCase> volumeCases()
{
    using V = const mkhpfs::VolumeManifest&;
    using B = const std::vector<uint8_t>&;
    // For structures at the same sector of every volume: boot sector 0, superblock 16, spare block
    // 17. The values are captured by copy because the inner lambda outlives this call.
    auto fixed = [](uint32_t sector, uint32_t offset, uint32_t length) {
        return [=](V) { return Field{sector, offset, length}; };
    };
    // Expects the lowest bit inverted: F995E849h becomes F995E848h, so just one of the field's
    // four bytes differs.
    auto signatureFlipped = [](uint32_t good) { return [=](B b, V) { return le32(b, 0) == (good ^ 1u); }; };
    return {
        {"boot-signature", fixed(0, 510, 2), [](B b, V) { return le16(b, 0) == 0; }},
        {"superblock-signature", fixed(16, 0, 4), signatureFlipped(0xF995E849u)},
        {"spare-signature", fixed(17, 0, 4), signatureFlipped(0xF9911849u)},
        {"fnode-signature path=P.TXT",
         [](V v) {
             return Field{fileNodeOf(v, "P.TXT"), 0, 4};
         },
         signatureFlipped(0xF7E40AAEu)},
        {"fnode-signature path=FLAT",
         [](V v) {
             return Field{v.directory("FLAT")->fileNode, 0, 4};
         },
         signatureFlipped(0xF7E40AAEu)},
        {"fnode-signature path=/",
         [](V v) {
             return Field{v.rootFileNode, 0, 4};
         },
         signatureFlipped(0xF7E40AAEu)},
        {"anode-signature path=T.BIN index=2",
         [](V v) {
             return Field{allocationNodeOf(v, 2), 0, 4};
         },
         signatureFlipped(0x37E40AAEu)},
        {"dnode-signature path=D",
         [](V v) {
             return Field{rootNodeOf(v, "D").sector, 0, 4};
         },
         signatureFlipped(0x77E40AAEu)},
        {"anode-self path=T.BIN index=1",
         [](V v) {
             return Field{allocationNodeOf(v, 1), 4, 4};
         },
         [](B b, V v) { return le32(b, 0) == allocationNodeOf(v, 1) + 1; }},
        {"dnode-self path=D node=2",
         [](V v) {
             return Field{nodeOf(v, "D", {2}).sector, 16, 4};
         },
         [](B b, V v) { return le32(b, 0) != nodeOf(v, "D", {2}).sector; }},
        {"hotfix-in-use", fixed(17, 16, 4), [](B b, V) { return le32(b, 0) == 1; }},
        {"hotfix-in-use value=7", fixed(17, 16, 4), [](B b, V) { return le32(b, 0) == 7; }},
        {"dirty", fixed(17, 8, 4), [](B b, V) { return le32(b, 0) == 1; }},
        {"spare-dnode-mismatch", fixed(17, 24, 4), [](B b, V v) { return le32(b, 0) == v.spareDirNodes.size() - 1; }},
        {"superblock-nonzero offset=28", fixed(16, 28, 4), [](B b, V) { return le32(b, 0) == 1; }},
        {"superblock-nonzero offset=36", fixed(16, 36, 4), [](B b, V) { return le32(b, 0) == 1; }},
        {"superblock-nonzero offset=44 value=9", fixed(16, 44, 4), [](B b, V) { return le32(b, 0) == 9; }},
        {"superblock-nonzero offset=70", fixed(16, 70, 1), [](B b, V) { return b[0] == 1; }},
        {"superblock-nonzero offset=511", fixed(16, 511, 1), [](B b, V) { return b[0] == 1; }},
        {"boot-fstype-lowercase", fixed(0, 54, 4), [](B b, V) { return std::string(b.begin(), b.end()) == "hpfs"; }},
        {"boot-ext-signature", fixed(0, 38, 1), [](B b, V) { return b[0] == 0x29; }},
        {"boot-bytes-per-sector", fixed(0, 11, 2), [](B b, V) { return le16(b, 0) == 1024; }},
        {"bitmap-pointer-zero index=1",
         [](V v) {
             // The list holds 4-byte sector numbers, so index=1 is at offset 4.
             return Field{v.bitmapList, 4, 4};
         },
         [](B b, V) { return le32(b, 0) == 0; }},
        {"downnode-loop path=D",
         [](V v) {
             const mkhpfs::NodeEntryRecord& first = rootNodeOf(v, "D").entries.front();
             // An entry's down pointer is its last four bytes: an entry at offset 20 of length 36
             // would have it at 52. The flag makes it name the root node itself.
             return Field{rootNodeOf(v, "D").sector, first.offset + first.length - 4u, 4};
         },
         [](B b, V v) { return le32(b, 0) == v.directory("D")->rootNode; }},
        {"branch-loop path=T.BIN",
         [](V v) {
             // Offset 24 is the down pointer of the node's first branch, after the 20 bytes of
             // headers and the branch's 4-byte file sector.
             return Field{allocationNodeOf(v, 0), 24, 4};
         },
         [](B b, V v) { return le32(b, 0) == allocationNodeOf(v, 0); }},
        {"firstfree-over path=D",
         [](V v) {
             // 2560 is 512 bytes past the end of the 2048-byte node.
             return Field{rootNodeOf(v, "D").sector, 4, 4};
         },
         [](B b, V) { return le32(b, 0) == 2560; }},
        {"entry-past-end path=D node=1",
         [](V v) {
             // The first two bytes of an entry are its length. The last entry is stretched to end
             // 256 bytes past the node: at offset 1000 it would get length 1304.
             return Field{nodeOf(v, "D", {1}).sector, nodeOf(v, "D", {1}).entries.back().offset, 2};
         },
         [](B b, V v) { return nodeOf(v, "D", {1}).entries.back().offset + le16(b, 0) == 2048 + 256; }},
        {"entry-length-zero path=D node=1 entry=3",
         [](V v) {
             // The flag counts entries from 1, so entry=3 is entries[2].
             return Field{nodeOf(v, "D", {1}).sector, nodeOf(v, "D", {1}).entries[2].offset, 2};
         },
         [](B b, V) { return le16(b, 0) == 0; }},
        {"usedcount-over path=P.TXT",
         [](V v) {
             // A file node has room for 8 extents, so 9 is one too many.
             return Field{fileNodeOf(v, "P.TXT"), 61, 1};
         },
         [](B b, V) { return b[0] == 9; }},
        {"usedcount-over path=T.BIN",
         [](V v) {
             // T.BIN's file node holds branches rather than extents; 12 fit, hence 13.
             return Field{fileNodeOf(v, "T.BIN"), 61, 1};
         },
         [](B b, V) { return b[0] == 13; }},
        {"usedcount-over path=T.BIN node=anode index=1",
         [](V v) {
             // Allocation node 1 is a leaf with room for 40 extents, hence 41.
             return Field{allocationNodeOf(v, 1), 17, 1};
         },
         [](B b, V) { return b[0] == 41; }},
    };
}

// Offsets (from the disk's start) of every byte that differs.
std::vector<uint64_t> differences(const mkhpfs::DiskImage& a, const mkhpfs::DiskImage& b)
{
    // Both disks must have the same size, since the loop runs over the first and indexes the
    // second.
    std::vector<uint8_t> x = a.toBytes(), y = b.toBytes();
    std::vector<uint64_t> out;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != y[i]) out.push_back(i);
    return out;
}

TEST(Damage, EachVolumeFlagChangesJustItsField)
{
    mkhpfs::BuildResult clean = buildText(volumeText(volumeLines));
    const mkhpfs::VolumeManifest& volume = clean.manifest.volumes[0];
    // The cases for nodes 1 and 2 and for the down pointer need a D with a level below its root.
    ASSERT_EQ(volume.directory("D")->levels, 2);
    for (const DamageCase& c : volumeCases()) {
        SCOPED_TRACE(c.flag);
        mkhpfs::BuildResult damaged = buildText(volumeText(std::string(volumeLines) + "\ndamage " + c.flag));
        Field field = c.field(volume);
        // Volume sectors become disk bytes: with a volume starting at sector 63, the superblock is
        // at (63 + 16) * 512 = 40448.
        uint64_t first = (volume.start + field.sector) * 512 + field.offset;
        std::vector<uint64_t> changed = differences(clean.images[0], damaged.images[0]);
        // Without this, a flag that wrote nothing would pass the loop below.
        ASSERT_FALSE(changed.empty());
        // Checks bounds, not that every byte of the field changed, as a new value may share bytes
        // with the old one.
        for (uint64_t offset : changed) {
            EXPECT_GE(offset, first);
            EXPECT_LT(offset, first + field.length);
        }
        std::vector<uint8_t> bytes(field.length);
        damaged.images[0].readBytes(first, bytes.data(), bytes.size());
        EXPECT_TRUE(c.holds(bytes, volume));
        ASSERT_EQ(damaged.manifest.volumes[0].damage.size(), 1u);
        EXPECT_EQ(damaged.manifest.volumes[0].damage[0].sector, field.sector);
    }
}

TEST(Damage, EveryVolumeFlagHasACase)
{
    std::set<std::string> covered;
    // Keeps the flag's name without its arguments; where there is no space, find gives npos and
    // substr keeps the whole string.
    for (const DamageCase& c : volumeCases()) covered.insert(c.flag.substr(0, c.flag.find(' ')));
    for (const std::string& flag : mkhpfs::volumeDamageFlags()) {
        // This flag writes no bytes, so it cannot have a Field; the next test covers it.
        if (flag != "unreadable") {
            EXPECT_TRUE(covered.count(flag)) << flag;
        }
    }
}

TEST(Damage, UnreadableSectorsAreRecordedNotWritten)
{
    mkhpfs::BuildResult clean = buildText(volumeText(volumeLines));
    std::string lines = std::string(volumeLines) +
                        "\ndamage unreadable sector=16\ndamage unreadable path=P.TXT part=data"
                        "\ndamage unreadable path=D part=dnode node=2\ndamage unreadable path=T.BIN part=data index=5";
    mkhpfs::BuildResult damaged = buildText(volumeText(lines));
    EXPECT_TRUE(differences(clean.images[0], damaged.images[0]).empty());
    const mkhpfs::VolumeManifest& v = clean.manifest.volumes[0];
    const mkhpfs::FileRecord& t = *v.file("T.BIN");
    // 20K in 5 runs of 8 sectors: file sector 5 lies in the first run.
    std::vector<uint64_t> expected = {v.start + 16, v.start + v.file("P.TXT")->runs[0].diskSector,
                                      v.start + nodeOf(v, "D", {2}).sector, v.start + t.runs[0].diskSector + 5};
    // The sectors are counted from the disk's start, and the comparison includes their order, here
    // that of the damage lines.
    EXPECT_EQ(damaged.manifest.disks[0].unreadableSectors, expected);
}

TEST(Damage, TableFlagsBreakTheTablesTheyName)
{
    std::string text = R"(
disk d size=16M {
  partition hpfs sectors=10000
  partition extended name=x {
    partition hpfs name=l
    damage extended-loop
    damage table-unreadable
  }
  damage table-no-signature
}
)";
    mkhpfs::BuildResult result = buildText(text);
    const mkhpfs::DiskImage& image = result.images[0];
    EXPECT_EQ(le16(image.sector(0), 0x1FE), 0);
    uint64_t extended = result.manifest.disks[0].partitions[1].start;
    std::vector<uint8_t> table = image.sector(extended);
    // The extended table keeps its signature: table-unreadable only records the sector, and
    // table-no-signature was given for the disk's own table.
    EXPECT_EQ(le16(table, 0x1FE), 0xAA55);
    // Slot 1 now holds a type 05h entry whose start is the table itself.
    EXPECT_EQ(table[0x1CE + 4], 0x05);
    // The top two bits of the sector byte are bits 8 and 9 of the cylinder: bytes 41h and 05h give
    // 5 + 40h * 4 = 261.
    uint32_t cylinder = table[0x1CE + 3] + (table[0x1CE + 2] & 0xC0u) * 4;
    // Holds for 16 heads and 63 sectors per track, which the description leaves to the defaults.
    // Sectors count from 1, hence the - 1.
    uint32_t start = (cylinder * 16 + table[0x1CE + 1]) * 63 + (table[0x1CE + 2] & 0x3Fu) - 1;
    EXPECT_EQ(start, extended);
    EXPECT_EQ(result.manifest.disks[0].damage.size(), 3u);
    EXPECT_EQ(result.manifest.disks[0].unreadableSectors, std::vector<uint64_t>{extended});
}

TEST(Damage, FlagsWithoutTheirTargetAreRefused)
{
    // An unknown name, a missing argument, or a target the volume lacks must each stop the build;
    // otherwise a mistyped flag would yield an undamaged image unnoticed.
    for (const char* flag : {"no-such-flag", "fnode-signature", "fnode-signature path=NOPE", "downnode-loop path=FLAT",
                             "branch-loop path=P.TXT", "anode-signature path=P.TXT", "dnode-self path=D node=9",
                             "superblock-nonzero offset=40", "superblock-nonzero", "bitmap-pointer-zero index=5",
                             "unreadable path=P.TXT part=data index=2", "usedcount-over path=P.TXT node=x"}) {
        SCOPED_TRACE(flag);
        EXPECT_THROW(buildText(volumeText(std::string(volumeLines) + "\ndamage " + flag)), mkhpfs::DescriptionError);
    }
    // The same for a disk flag: this disk has no extended partition to loop.
    EXPECT_THROW(buildText("disk d size=1M { damage extended-loop }"), mkhpfs::DescriptionError);
}

}  // namespace
