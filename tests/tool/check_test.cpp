// morvane check: healthy builder volumes check clean and reach every
// directory and file of the manifest; each damage flag of the builder gives
// its finding at its path and nothing else (beyond what a cut-off tree
// leaves: lost space and the nodes in it); two faults the builder cannot
// make; and the command's exit status, JSON and -v.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <nlohmann/json.hpp>

#include "check/name_order.h"
#include "check_support.h"
#include "damage_catalogue.h"
#include "mkhpfs/code_page.h"
#include "mkhpfs/description_parser.h"
#include "test_disks.h"
#include "tool_run.h"

namespace {

using morvane::check::VolumeCheck;
using tooltest::checkBuiltVolume;
using tooltest::findingKeys;
using tooltest::findingsText;

// The exit status a set of keys calls for: 0 for none, 4 as soon as one is an error, and 1 when
// there are only warnings or notes.
int expectedStatus(const std::vector<std::string>& keys)
{
    if (keys.empty()) return 0;
    bool error = std::any_of(keys.begin(), keys.end(), [](const std::string& k) { return k.rfind("error ", 0) == 0; });
    return error ? 4 : 1;
}

// The counts are compared as well as the findings, because a check that stopped early could report
// nothing wrong and still have missed directories or files of the manifest.
void expectClean(const mkhpfs::BuildResult& built, size_t volumeIndex)
{
    const mkhpfs::VolumeManifest& volume = built.manifest.volumes.at(volumeIndex);
    VolumeCheck result = checkBuiltVolume(built, volumeIndex);
    // A failed ASSERT leaves this helper only, so a caller looping over volumes goes on to the
    // next one.
    ASSERT_TRUE(result.checked) << volume.name << ": " << result.whyNot;
    EXPECT_TRUE(result.findings.empty()) << volume.name << ":\n" << findingsText(result.findings);
    EXPECT_EQ(result.counts.directories, volume.directories.size()) << volume.name;
    EXPECT_EQ(result.counts.files, volume.files.size()) << volume.name;
    EXPECT_EQ(result.counts.lostSectors, 0u) << volume.name;
    EXPECT_EQ(morvane::check::exitStatusOf(result.findings), 0);
}

TEST(Check, TheSampleVolumesAreClean)
{
    auto sample = testdisks::sample();
    // Pins the number of volumes, as an empty manifest would make the loop pass without checking
    // anything.
    ASSERT_EQ(sample->manifest.volumes.size(), 4u);
    for (size_t i = 0; i < sample->manifest.volumes.size(); ++i) expectClean(*sample, i);
}

TEST(Check, ALargeVolumeWithFewFilesIsClean)
{
    // PART.BIN's 40 runs are more than the eight a FileNode holds itself, so the check has to
    // follow an allocation tree as well.
    auto built = testdisks::build(R"(
disk big size=10G {
  partition hpfs label=LARGE {
    file README.TXT size=3000 content=text
    file DATA/PART.BIN size=30M runs=40
  }
}
)");
    // A bitmap covers 16384 sectors, or 8 MB, so 10 GB needs about 1280 of them. A list sector
    // holds 128 four-byte pointers, which makes 512 in four sectors.
    ASSERT_GT(built->manifest.volumes[0].bitmaps.size(), 512u);  // a bitmap list of more than 4 sectors
    expectClean(*built, 0);
}

TEST(Check, AVolumeOfManyFilesIsClean)
{
    // 10000 names cannot fit in one DirectoryNode of 2048 bytes, so both directories become trees;
    // the long names leave room for fewer entries in each node.
    auto built = testdisks::build(R"(
disk many size=2G {
  partition hpfs label=MANY {
    files BIG/F%05d.TXT count=10000 size=1..3000 content=text
    files "LONG/a long name number %05d among many.text" count=5000 size=10..200
  }
}
)");
    expectClean(*built, 0);
}

// Names sort through the code page's upper-case table: e acute (82h) sorts
// as E acute (90h), after A ring (8Fh), where a-z folding alone puts it
// before.
TEST(Check, NamesSortThroughTheCodePage)
{
    // Names are passed as unsigned bytes with a one-byte length, so a name tried here may have at
    // most 255 bytes.
    auto order = [](const morvane::check::NameOrder& o, const std::string& a, const std::string& b) {
        return o.compare(reinterpret_cast<const uint8_t*>(a.data()), static_cast<uint8_t>(a.size()),
                         reinterpret_cast<const uint8_t*>(b.data()), static_cast<uint8_t>(b.size()));
    };
    morvane::check::NameOrder o;
    // Until a table is set, bytes of 80h and above compare by their own value.
    EXPECT_LT(order(o, "\x82.TXT", "\x8F.TXT"), 0);
    o.setCodePageTable(mkhpfs::codePage850UpperCase);
    EXPECT_GT(order(o, "\x82.TXT", "\x8F.TXT"), 0);
    // Equal and not just neighbours: the letters caf and the byte 82h all fold to the other name's
    // capitals.
    EXPECT_EQ(order(o, "caf\x82.txt", "CAF\x90.TXT"), 0);
    // After folding, AB is the beginning of ABC, and the shorter name comes first.
    EXPECT_LT(order(o, "AB", "abc"), 0);
    EXPECT_LT(order(o, "\x01\x01", "!"), 0);  // the special entry before every name
}

// Each damage flag of the catalogue, on the catalogue's base volume.
TEST(Check, EachDamageFlagGivesItsFindingAndNothingElse)
{
    for (const testdisks::DamageCase& c : testdisks::damageCatalogue()) {
        SCOPED_TRACE(c.name + " (" + c.damage + ")");
        auto built = testdisks::build(testdisks::damagedDisk(c));
        VolumeCheck result = checkBuiltVolume(*built, 0);
        ASSERT_TRUE(result.checked) << result.whyNot;
        // Flag and arguments are parsed from the same text the builder was given, so the expected
        // place follows the damage if the catalogue changes.
        mkhpfs::DamageDescription damage = mkhpfs::parseDamage(c.damage);
        tooltest::ExpectedFinding expected = tooltest::expectedFinding(damage.flag, damage.args);
        std::vector<std::string> keys = findingKeys(result.findings);
        std::vector<std::string> rest;
        size_t hits = 0;
        // A key is the expected one, a tolerated consequence of a cut-off tree, or surplus. For a
        // flag that should give nothing the expected key is empty and equals no real key, so
        // whatever is found counts as surplus.
        for (const std::string& key : keys) {
            if (key == expected.key)
                ++hits;
            else if (!(expected.cutsOff && tooltest::isCutOffConsequence(key)))
                rest.push_back(key);
        }
        // Exactly one hit is wanted: a fault reported twice fails just like one that was missed.
        EXPECT_EQ(hits, expected.key.empty() ? 0u : 1u) << findingsText(result.findings);
        EXPECT_TRUE(rest.empty()) << findingsText(result.findings);
        EXPECT_EQ(morvane::check::exitStatusOf(result.findings), expectedStatus(keys));
        if (!expected.key.empty()) {
            // The tolerated consequences are warnings and notes, so the expected finding alone
            // settles the status, 4 for an error and 1 for anything less.
            EXPECT_EQ(morvane::check::exitStatusOf(result.findings), expected.key.rfind("error", 0) == 0 ? 4 : 1);
        }
    }
}

// Random bytes written over the structures of a small volume: the check
// always finishes (under the sanitizers, without reading outside what it
// was given), and a node whose signature was hit always gives an error.
TEST(Check, RandomDamageToStructuresNeverBreaksTheCheck)
{
    const testdisks::DamageCase& base = testdisks::damageCatalogue().front();
    std::string description = testdisks::damagedDisk(base);
    // Cuts the damage statement out of the first case to get its volume undamaged. The 7 is the
    // length of the word "damage" with its space.
    description.replace(description.find("damage " + base.damage), base.damage.size() + 7, "");
    auto built = testdisks::build(description);
    const mkhpfs::VolumeManifest& volume = built->manifest.volumes[0];
    // If the volume had findings before any byte is changed, the rounds below would prove nothing.
    ASSERT_TRUE(checkBuiltVolume(*built, 0).findings.empty());
    // Pointers into the manifest of the undamaged build, which stays alive and unchanged because
    // each round damages a copy.
    std::vector<const mkhpfs::Extent*> structures;
    for (const mkhpfs::Extent& e : volume.extents)
        if (e.what != "data" && e.what != "dir-band" && e.what != "hotfix" && e.what != "spare-dnode" &&
            e.what != "boot" && e.what != "reserved")
            structures.push_back(&e);
    // The standard fixes this generator's sequence, so with a constant seed a failing round can be
    // repeated. An extra draw anywhere shifts all the rounds after it.
    std::mt19937 random(20260101);
    int nodeRounds = 0, roundsWithFindings = 0;
    for (int round = 0; round < 300; ++round) {
        // A new copy each round keeps damage from piling up, so the trace below names the one
        // structure that was hit.
        auto damaged = testdisks::copyOf(*built);
        const mkhpfs::Extent& target = *structures[random() % structures.size()];
        bool node = target.what == "fnode" || target.what == "dnode" || target.what == "anode";
        // Extents count sectors from the volume's start, so the volume's place on the disk is
        // added before converting to bytes.
        uint64_t first = (volume.start + target.start) * 512;
        // Writes one to eight bytes at random places within the extent; a byte may happen to equal
        // the one it replaces.
        for (int i = 0, n = 1 + random() % 8; i < n; ++i) {
            uint8_t byte = static_cast<uint8_t>(random());
            damaged->images[0].writeBytes(first + random() % (target.count * 512), &byte, 1);
        }
        if (node) {
            // The random bytes may all miss the signature, so one bit of its first byte is flipped
            // as well. A FileNode that still begins with AEh then begins with EEh.
            uint8_t signature = 0;
            damaged->images[0].readBytes(first, &signature, 1);
            signature ^= 0x40;
            damaged->images[0].writeBytes(first, &signature, 1);
        }
        SCOPED_TRACE("round " + std::to_string(round) + ": " + target.what + " at " + std::to_string(target.start));
        VolumeCheck result = checkBuiltVolume(*damaged, 0);
        // Only these rounds can demand an error; in other structures the random bytes may change
        // nothing the check objects to.
        if (node) {
            EXPECT_EQ(morvane::check::exitStatusOf(result.findings), 4) << findingsText(result.findings);
        }
        nodeRounds += node;
        // A volume the check refuses counts as noticed damage too, even if its list of findings is
        // empty.
        roundsWithFindings += !result.findings.empty() || !result.checked;
    }
    // These floors guard the test itself: of 300 rounds, more than 100 must hit a node and more
    // than 200 must be noticed, or the choice of targets no longer exercises the check.
    EXPECT_GT(nodeRounds, 100);
    EXPECT_GT(roundsWithFindings, 200);
}

// 6000 bytes take 12 sectors, as 11 hold only 5632. The tests that patch these files count on each
// having a single run.
constexpr const char* twoFiles = R"(
disk two size=16M {
  partition hpfs label=TWO {
    file A.BIN size=6000
    file SUB/B.BIN size=6000
  }
}
)";

// File B's only run is pointed at file A's run: the sectors are cross-linked
// and B's own sectors are left marked used with nothing in them.
TEST(Check, ACrossLinkOfTwoFilesRunsNamesBothFiles)
{
    // The copy's manifest keeps describing the layout before the patch, which is what the expected
    // values below are taken from.
    auto built = testdisks::copyOf(*testdisks::build(twoFiles));
    const mkhpfs::VolumeManifest& volume = built->manifest.volumes[0];
    const mkhpfs::FileRecord& a = *volume.file("A.BIN");
    const mkhpfs::FileRecord& b = *volume.file("SUB/B.BIN");
    // With more than one run in B, changing the first pointer would leave part of the file in its
    // old place.
    ASSERT_EQ(a.runs.size(), 1u);
    ASSERT_EQ(b.runs.size(), 1u);
    // Byte 72 of a FileNode is the disk sector of its first run, with the run's length in the four
    // bytes before it. Only the sector changes, so B claims as many sectors as before.
    testdisks::writeLe32(built->images[0], (volume.start + b.fileNode) * 512 + 72, a.runs[0].diskSector);

    VolumeCheck result = checkBuiltVolume(*built, 0);
    std::vector<std::string> keys = findingKeys(result.findings);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"error cross-link /A.BIN", "note lost-space volume"}))
        << findingsText(result.findings);
    // The cross-link must come first in the checker's own order; the sort above touched only the
    // keys.
    const morvane::check::Finding& link = result.findings.all().front();
    EXPECT_EQ(link.otherPath, "/SUB/B.BIN");
    // Both runs have the same length, so the shared stretch is the whole of A's run. A run of 12
    // sectors from 1000 would read "sectors 1000-1011".
    EXPECT_EQ(link.structure, "sectors " + std::to_string(a.runs[0].diskSector) + "-" +
                                  std::to_string(a.runs[0].diskSector + a.runs[0].length - 1));
    // Nothing points at B's former run any more, so its full length is lost.
    EXPECT_EQ(result.counts.lostSectors, b.runs[0].length);
    EXPECT_EQ(morvane::check::exitStatusOf(result.findings), 4);
}

// The bitmap bit of A's first data sector set: in use, marked free.
TEST(Check, ASectorInUseMarkedFreeIsAnErrorOfItsFile)
{
    auto built = testdisks::copyOf(*testdisks::build(twoFiles));
    const mkhpfs::VolumeManifest& volume = built->manifest.volumes[0];
    uint32_t sector = volume.file("A.BIN")->runs[0].diskSector;
    // One bitmap has 2048 bytes of 8 bits, so only sectors below 16384 are in the first one, the
    // one patched here.
    ASSERT_LT(sector, 16384u);
    // Each sector has one bit, lowest bit first: sector 1003 would be bit 3 of byte 125. A set bit
    // means the sector is free.
    uint64_t byte = (volume.start + volume.bitmaps[0].sector) * 512 + sector / 8;
    uint8_t bits = 0;
    built->images[0].readBytes(byte, &bits, 1);
    bits = static_cast<uint8_t>(bits | (1u << (sector % 8)));
    built->images[0].writeBytes(byte, &bits, 1);

    VolumeCheck result = checkBuiltVolume(*built, 0);
    EXPECT_EQ(findingKeys(result.findings), (std::vector<std::string>{"error marked-free /A.BIN"}))
        << findingsText(result.findings);
    EXPECT_EQ(morvane::check::exitStatusOf(result.findings), 4);
}

// The command over the damaged sample: every volume with the findings its
// damage records call for, the status of each and of the whole run.
TEST(CheckCommand, TheDamagedSampleInJson)
{
    auto built = testdisks::damagedSample();
    tooltest::ScratchDirectory scratch;
    std::vector<std::string> images = tooltest::writeDisks(*built, scratch);
    // Only the first disk is checked, which is why the loop below skips the manifest's volumes on
    // other disks.
    tooltest::ToolRun run = tooltest::runTool({"check", "--json", "-v", images.at(0)});
    ASSERT_EQ(run.exitCode, 4) << run.err;
    nlohmann::json report = nlohmann::json::parse(run.out);  // -v goes to standard error beside JSON
    EXPECT_NE(run.err.find("  checked  superblock 16  volume"), std::string::npos) << run.err;
    EXPECT_EQ(report["status"], 4);
    size_t matched = 0;
    for (const mkhpfs::VolumeManifest& volume : built->manifest.volumes) {
        if (volume.disk != 0) continue;
        SCOPED_TRACE(volume.name);
        std::vector<std::string> expected;
        // Each damage record adds the one key of its flag, and none if the flag leaves the image
        // sound. Consequences of a cut-off tree are not filtered out here, so the damage on this
        // disk must not lead to any.
        for (const mkhpfs::DamageRecord& d : volume.damage) {
            std::string key = tooltest::expectedFinding(d.flag, d.args).key;
            if (!key.empty()) expected.push_back(key);
        }
        for (const nlohmann::json& v : report["volumes"]) {
            // Volumes are paired by start sector and not by position, so the order of the report
            // does not matter.
            if (v["start"] != volume.start) continue;
            ++matched;
            std::vector<std::string> found;
            // Builds the same form findingKeys gives: the path where the place is a path,
            // otherwise the place word itself.
            for (const nlohmann::json& f : v["findings"])
                found.push_back(f["severity"].get<std::string>() + " " + f["kind"].get<std::string>() + " " +
                                (f["place"] == "path" ? f["path"].get<std::string>() : f["place"].get<std::string>()));
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(found, expected) << v.dump(2);
            EXPECT_EQ(v["status"], expectedStatus(expected));
        }
    }
    // Equal counts mean that no reported volume lacks its partner in the manifest, and the floor
    // of five keeps an empty report from passing.
    EXPECT_EQ(matched, report["volumes"].size());
    EXPECT_GE(matched, 5u);
}

TEST(CheckCommand, TextVerboseVolumeChoiceAndFailures)
{
    auto built = testdisks::damagedSample();
    tooltest::ScratchDirectory scratch;
    std::vector<std::string> images = tooltest::writeDisks(*built, scratch);
    const mkhpfs::VolumeManifest* warned = nullptr;
    // The volume is found by the start of its label; one without a label is skipped.
    for (const mkhpfs::VolumeManifest& v : built->manifest.volumes)
        if (v.label && v.label->rfind("WARNED", 0) == 0) warned = &v;
    ASSERT_NE(warned, nullptr);

    // The label is given in lower case, so choosing a volume by label is shown to be case-blind.
    tooltest::ToolRun run = tooltest::runTool({"check", "-v", images.at(0), "warned:"});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    std::vector<std::string> lines = tooltest::linesOf(run.out);
    // Compares whole lines, with their indents and column spacing, so a change of the text layout
    // fails here.
    auto has = [&lines](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    EXPECT_TRUE(has("  checked  FileNode " + std::to_string(warned->file("BADNODE.TXT")->fileNode) + "  /BADNODE.TXT"))
        << run.out;
    EXPECT_TRUE(has("  error    /BADNODE.TXT: FileNode " + std::to_string(warned->file("BADNODE.TXT")->fileNode) +
                    ": signature F7E40AAFh, not F7E40AAEh"))
        << run.out;
    // The summary closes the output, and the volume keeps number 4 although it is the only one
    // checked.
    EXPECT_NE(lines.back().find("volume 4 WARNED: 3 errors, 1 warning, 1 note; 2 directories, 4 files"),
              std::string::npos)
        << run.out;

    EXPECT_EQ(tooltest::runTool({"check", images.at(0), "1:"}).exitCode, 0);  // the healthy volume
    // The first image alone would give 4 for its errors; an image with nothing to check raises the
    // whole run to 8.
    tooltest::ToolRun both = tooltest::runTool({"check", images.at(0), images.at(1)});
    EXPECT_EQ(both.exitCode, 8);  // the second image holds no HPFS volume that discovery would find
    EXPECT_NE(both.out.find(images.at(1) + ": not checked: no HPFS partition"), std::string::npos) << both.out;
    EXPECT_EQ(tooltest::runTool({"check", images.at(1)}).exitCode, 8);
    // A missing image and an unknown label give 8 as well, which keeps a run that could not check
    // apart from one that found damage.
    EXPECT_EQ(tooltest::runTool({"check", scratch.path("none.img")}).exitCode, 8);
    EXPECT_EQ(tooltest::runTool({"check", images.at(0), "NOSUCH:"}).exitCode, 8);
}

}  // namespace

namespace {

// Type 07h is NTFS's and exFAT's too: such a partition is passed over; a
// type 07h partition that holds nothing known fails its check.
TEST(CheckCommand, OtherFileSystemsOfType07ArePassedOver)
{
    auto built = testdisks::copyOf(*testdisks::build(R"(
disk mixed size=32M {
  partition hpfs name=os2 size=8M label=OS2
  partition raw name=windows type=07 size=8M
  partition raw name=blank type=07 size=8M
}
)"));
    uint64_t windows = 0;
    for (const mkhpfs::PartitionRecord& p : built->manifest.disks[0].partitions)
        if (p.name == "windows") windows = p.start;
    // A start still at 0 would mean the name was not found, and the write below would land in the
    // disk's first sector.
    ASSERT_NE(windows, 0u);
    // Bytes 3 to 10 of a boot sector hold the system's name, which NTFS pads with four spaces to
    // eight bytes.
    built->images[0].writeBytes(windows * 512 + 3, reinterpret_cast<const uint8_t*>("NTFS    "), 8);
    tooltest::ScratchDirectory scratch;
    std::vector<std::string> images = tooltest::writeDisks(*built, scratch);

    tooltest::ToolRun two = tooltest::runTool({"check", images[0], "2:"});
    EXPECT_EQ(two.exitCode, 8) << two.out;  // nothing but another file system
    EXPECT_NE(two.out.find("volume 2: an NTFS volume, passed over"), std::string::npos) << two.out;
    EXPECT_EQ(tooltest::runTool({"check", images[0], "1:"}).exitCode, 0);
    tooltest::ToolRun all = tooltest::runTool({"check", images[0]});
    EXPECT_EQ(all.exitCode, 8) << all.out;  // the blank one
    EXPECT_NE(all.out.find("volume 3: not checked: neither an HPFS superblock nor a spare block signature"),
              std::string::npos)
        << all.out;
}

}  // namespace

namespace {

// Extended attributes, which the builder never writes, patched into A's
// FileNode: runs outside it claim their sectors (here free ones, or B's
// data), records inside it must fill their length, a tree is walked.
TEST(Check, ExtendedAttributesOfAFileNode)
{
    auto original = testdisks::build(twoFiles);
    const mkhpfs::VolumeManifest& volume = original->manifest.volumes[0];
    const uint32_t free = volume.sectorCount - 16;  // three free sectors
    // The cases claim sectors from this one on and expect them to be marked free, so no extent may
    // touch any of the three.
    for (const mkhpfs::Extent& e : volume.extents) ASSERT_TRUE(e.start + e.count <= free || e.start >= free + 3);
    const uint32_t aNode = volume.file("A.BIN")->fileNode;
    const uint32_t bData = volume.file("SUB/B.BIN")->runs[0].diskSector;
    struct Patch {
        uint32_t sector;  // volume-relative
        uint32_t offset;
        std::vector<uint8_t> bytes;
    };
    // The lowest n bytes of v, low byte first: le(600, 4) gives 58h 02h 00h 00h.
    auto le = [](uint32_t v, int n) {
        std::vector<uint8_t> b;
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return b;
    };
    // A flag byte, the name's length 4, the value's length 3 in two bytes, the name, a zero byte
    // and the value: 1 + 1 + 2 + 4 + 1 + 3 = 12.
    const std::vector<uint8_t> record = {0, 4, 3, 0, 'A', 'B', 'C', 'D', 0, 'x', 'y', 'z'};  // 12 bytes
    std::vector<uint8_t> anode = le(0x37E40AAEu, 4);  // signature, self, parent, a leaf of one run of 1 sector
    for (uint32_t v : {free, aNode})
        for (uint8_t b : le(v, 4)) anode.push_back(b);
    for (uint8_t b : {0, 39, 1, 0, 0, 0, 0, 0}) anode.push_back(b);
    for (uint32_t v : {0u, 1u, free + 1})
        for (uint8_t b : le(v, 4)) anode.push_back(b);
    struct Case {
        const char* name;
        std::vector<Patch> patches;
        // Written in sorted order, because the found keys are sorted before the comparison.
        std::vector<std::string> keys;
    };
    // In a FileNode, byte 44 is the length of attributes kept outside, 48 their sector, 52 the
    // length of records inside, 54 the flags (2 for a tree) and 184 the offset where the records
    // begin. 600 bytes outside need two sectors. A length of 11 cuts the 12-byte record short, and
    // 20 bytes from offset 500 end at 520, past the node's 512.
    const std::vector<Case> cases = {
        {"a run in free sectors", {{aNode, 44, le(600, 4)}, {aNode, 48, le(free, 4)}}, {"error marked-free /A.BIN"}},
        {"a run over B's data", {{aNode, 44, le(600, 4)}, {aNode, 48, le(bData, 4)}}, {"error cross-link /A.BIN"}},
        {"records inside", {{aNode, 184, le(196, 2)}, {aNode, 52, le(12, 2)}, {aNode, 196, record}}, {}},
        {"records one byte short",
         {{aNode, 184, le(196, 2)}, {aNode, 52, le(11, 2)}, {aNode, 196, record}},
         {"error ea-records /A.BIN"}},
        {"records beyond the node", {{aNode, 184, le(500, 2)}, {aNode, 52, le(20, 2)}}, {"error ea-bounds /A.BIN"}},
        {"a tree one sector short",
         {{aNode, 44, le(600, 4)}, {aNode, 48, le(free, 4)}, {aNode, 54, {2}}, {free, 0, anode}},
         {"error ea-size /A.BIN", "error marked-free /A.BIN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case patches its own copy, so no case sees the attributes of the one before.
        auto built = testdisks::copyOf(*original);
        for (const Patch& p : c.patches)
            built->images[0].writeBytes((volume.start + p.sector) * 512 + p.offset, p.bytes.data(), p.bytes.size());
        VolumeCheck result = checkBuiltVolume(*built, 0);
        std::vector<std::string> keys = findingKeys(result.findings);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.keys) << findingsText(result.findings);
    }
}

}  // namespace
