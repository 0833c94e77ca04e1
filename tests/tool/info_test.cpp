// morvane info: what MORVANE.EXE's discovery prints for each disk, the
// volumes with their drive letters, and the geometry taken from the
// partition table (or from --geometry, or none for a bare volume).
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "driver_messages.h"
#include "test_disks.h"
#include "tool_run.h"

namespace {

using nlohmann::json;
using tooltest::linesOf;
using tooltest::runTool;

// Brings the expected driver text to the shape discoveryLines returns, so both can be compared as
// vectors. The carriage return that DOS text leaves before each line feed is stripped first and
// emptiness tested second; in the other order a line holding only "\r" would survive as an empty
// string.
std::vector<std::string> withoutEmptyLines(const std::string& dosText)
{
    std::vector<std::string> lines;
    for (std::string line : linesOf(dosText)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The lines under each disk's "Discovery and mount messages" heading.
std::vector<std::string> discoveryLines(const std::string& out)
{
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& line : linesOf(out)) {
        if (line.find("Discovery and mount messages") != std::string::npos) {
            // The heading only opens the block and is not collected. Each later heading opens a
            // new block, so the lines of several disks come out joined in disk order.
            inside = true;
        } else if (inside && line.rfind("    ", 0) == 0) {
            // rfind with position 0 tests for a prefix. Just the four spaces of the block's indent
            // go; deeper indentation stays part of the message.
            lines.push_back(line.substr(4));
        } else {
            // The first line without the indent closes the block, so indented lines of later
            // sections are not taken for messages.
            inside = false;
        }
    }
    return lines;
}

// Labels may be padded with blanks, which the tool's output leaves out. "ONE   " has its last
// non-blank at index 2 and keeps 3 characters. For a missing or all-blank label find_last_not_of
// gives npos, and npos + 1 wraps to 0, so the result is empty.
std::string trimmedLabel(const mkhpfs::VolumeManifest& volume)
{
    std::string label = volume.label.value_or("");
    return label.substr(0, label.find_last_not_of(' ') + 1);
}

TEST(Info, ShowsTheDiscoveryAndMountMessagesOfTheDamagedSample)
{
    auto built = testdisks::damagedSample();
    tooltest::ScratchDirectory scratch;
    std::vector<std::string> images = tooltest::writeDisks(*built, scratch);
    tooltest::ToolRun run = runTool({"info", images.at(0), images.at(1)});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    using namespace messages;
    const mkhpfs::Manifest& m = built->manifest;
    // The messages stand in partition order, each volume opened by its drive line. A rejected
    // volume ends with cannotMount, a volume with warnings ends with proceeding, and the healthy
    // one adds nothing after its drive line.
    std::string expected = driveLine(m, "healthy") + driveLine(m, "lowercase") + e01 + cannotMount +
                           driveLine(m, "hotfix") + e02 + cannotMount + driveLine(m, "warned") + w01 +
                           possibleError(6) + proceeding + driveLine(m, "allwarnings");
    for (int w = 2; w <= 7; ++w) expected += possibleError(w);
    // The second image contributes a single message, about drive 0x81, the BIOS number of the
    // second hard disk.
    expected += proceeding + noTable(0x81, 0);
    EXPECT_EQ(discoveryLines(run.out), withoutEmptyLines(expected)) << run.out;

    // No FAT partition: the volumes take C:, D:, E: after the floppies.
    const char* mounted[] = {"healthy", "warned", "allwarnings"};
    // Rejected volumes use up neither a number nor a letter: lowercase and hotfix lie between
    // healthy and warned, yet warned is expected as number 2 on D:.
    for (int i = 0; i < 3; ++i) {
        std::string line = "  " + std::to_string(i + 1) + "  " + std::string(1, static_cast<char>('C' + i)) + ":  " +
                           trimmedLabel(*m.volume(mounted[i]));
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }

    run = runTool({"info", "--json", images.at(0)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json partitions = json::parse(run.out)["disks"][0]["hpfsPartitions"];
    // The JSON form lists rejected partitions as well, so all five are expected here, with a flag
    // telling which were mounted.
    const std::pair<const char*, bool> found[] = {
        {"healthy", true}, {"lowercase", false}, {"hotfix", false}, {"warned", true}, {"allwarnings", true}};
    // Fatal, because the loop below pairs the two lists by index.
    ASSERT_EQ(partitions.size(), std::size(found));
    for (size_t i = 0; i < std::size(found); ++i) {
        EXPECT_EQ(partitions[i]["start"], m.volume(found[i].first)->start) << found[i].first;
        EXPECT_EQ(partitions[i]["mounted"], found[i].second) << found[i].first;
    }
    // Index 1 is the lowercase volume. Its messages come as separate strings without line ends.
    EXPECT_EQ(partitions[1]["messages"],
              json::array({"Error: Boot block is not HPFS! [E01]", "Cannot mount partition!"}));
}

// One disk layout to try: heads and sectors go both into the disk description and into the
// expected output.
struct GeometryCase {
    int heads;
    int sectors;
    std::string extra;  // more partitions
};

class InfoGeometry : public ::testing::TestWithParam<GeometryCase> {};

// A primary volume and a logical one: discovery finds the logical one only
// when its C/H/S start is read with the geometry the table was written with.
TEST_P(InfoGeometry, IsTakenFromThePartitionTable)
{
    const GeometryCase& c = GetParam();
    // c.extra goes in before the closing brace of the disk, so its partition is a further primary
    // one beside the extended partition, not inside it.
    auto built = testdisks::build("disk g size=700M heads=" + std::to_string(c.heads) +
                                  " spt=" + std::to_string(c.sectors) + " {\n" +
                                  "  partition hpfs size=60M label=ONE { file A.TXT size=100 content=text }\n"
                                  "  partition extended size=200M {\n"
                                  "    partition hpfs size=60M label=TWO { file B.TXT size=3000 content=text }\n"
                                  "  }\n" +
                                  c.extra + "}\n");
    tooltest::ScratchDirectory scratch;
    std::string image = tooltest::writeDisks(*built, scratch).at(0);

    tooltest::ToolRun run = runTool({"info", image});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string geometry = "Geometry: " + std::to_string(c.heads) + " heads, " + std::to_string(c.sectors) +
                           " sectors per track (from the partition table)";
    EXPECT_NE(run.out.find(geometry), std::string::npos) << run.out;

    run = runTool({"info", "--json", image});
    json info = json::parse(run.out);
    EXPECT_EQ(info["disks"][0]["geometry"],
              json({{"heads", c.heads}, {"sectorsPerTrack", c.sectors}, {"source", "partition-table"}}));
    // Fatal, since the next check indexes the second volume. Finding it at all shows that the
    // logical volume's start was read with the right geometry.
    ASSERT_GE(info["volumes"].size(), 2u);
    EXPECT_EQ(info["volumes"][1]["start"], built->manifest.volume("g.3")->start);

    const mkhpfs::FileRecord* b = built->manifest.volume("g.3")->file("B.TXT");
    // Reading a file through the label shows that the logical volume is usable, not merely listed.
    run = runTool({"cat", image, "TWO:B.TXT"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Comparing inside EXPECT_TRUE keeps a failure from printing the whole file content.
    EXPECT_TRUE(run.out == tooltest::contentOf(*b));
}

// In the last case sector 1100000 divided by 16 * 63 = 1008 sectors per cylinder gives cylinder
// 1091, past the 1023 that a ten-bit cylinder field can hold. The entry ends well inside the 700M
// disk.
INSTANTIATE_TEST_SUITE_P(Tables, InfoGeometry,
                         ::testing::Values(GeometryCase{255, 63, ""}, GeometryCase{16, 63, ""},
                                           GeometryCase{240, 63, ""}, GeometryCase{64, 32, ""},
                                           // Beyond cylinder 1023 a start field holds the last
                                           // cylinder: that entry decides nothing.
                                           GeometryCase{16, 63,
                                                        "  partition raw type=83 start=1100000 size=8M chs=max\n"}));

// A plain TEST runs once, not for each GeometryCase; the parameterised tests run under the suite
// name Tables/InfoGeometry, so the two do not clash.
TEST(InfoGeometry, OptionOverridesTheTable)
{
    auto built = testdisks::build("disk g size=200M heads=255 spt=63 {\n  partition hpfs size=40M label=ONE\n"
                                  "  partition extended { partition hpfs size=40M label=TWO }\n}\n");
    tooltest::ScratchDirectory scratch;
    std::string image = tooltest::writeDisks(*built, scratch).at(0);
    // The table was written for 255 heads, so 16/63 contradicts it on purpose: the reported source
    // and the lost logical volume both show that the option wins.
    tooltest::ToolRun run = runTool({"info", "--json", "--geometry", "16/63", image});
    json info = json::parse(run.out);
    EXPECT_EQ(info["disks"][0]["geometry"], json({{"heads", 16}, {"sectorsPerTrack", 63}, {"source", "option"}}));
    // The logical volume's C/H/S start read with 16 heads names another sector.
    EXPECT_EQ(info["volumes"].size(), 1u) << run.out;
}

TEST(InfoBareVolume, MountsAVolumeWithoutAPartitionTable)
{
    auto built = testdisks::smallHpfsDisk();
    const mkhpfs::VolumeManifest& volume = built->manifest.volumes.at(0);
    // Cuts the volume out of the disk, from its first sector for sectorCount sectors, so the new
    // image starts with the volume's own boot block and has no partition table before it.
    std::vector<uint8_t> bytes(static_cast<size_t>(volume.sectorCount) * 512);
    built->images.at(0).readBytes(volume.start * 512, bytes.data(), bytes.size());
    tooltest::ScratchDirectory scratch;
    std::string image = scratch.path("bare.img");
    // The stream is a temporary, closed and flushed at the end of this statement, before the tool
    // opens the image.
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    tooltest::ToolRun run = runTool({"info", "--json", image});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json info = json::parse(run.out);
    EXPECT_EQ(info["disks"][0]["layout"], "bare-volume");
    EXPECT_EQ(info["disks"][0]["geometry"]["source"], "bare-volume");
    ASSERT_EQ(info["volumes"].size(), 1u);
    // Starts count from the beginning of the image, so the volume that lay at volume.start on the
    // disk is now at 0.
    EXPECT_EQ(info["volumes"][0]["start"], 0);
    EXPECT_EQ(info["volumes"][0]["label"], trimmedLabel(volume));

    const mkhpfs::FileRecord* readme = volume.file("README.TXT");
    // No label stands before the path here: with a single volume in the image the path alone is
    // enough.
    run = runTool({"cat", image, "README.TXT"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out == tooltest::contentOf(*readme));
}

}  // namespace
