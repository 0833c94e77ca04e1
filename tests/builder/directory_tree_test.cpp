// Directory B-trees on small volumes: the name order, tree depth as entries
// are added, node fill, the special and end entries, attributes and the
// listing the manifest derives.
#include <gtest/gtest.h>

#include "mkhpfs/code_page.h"

#include "mkhpfs/description_parser.h"
#include "test_support.h"

using probe::le32;

namespace {

// Takes only the starting sectors from the manifest and then walks the tree in the volume's bytes,
// so the two can be compared. An empty path names the root directory; an unknown one throws
// instead of dereferencing null.
probe::TreeReport treeOf(const mkhpfs::BuildResult& result, const std::string& path)
{
    const mkhpfs::DirectoryRecord* directory = result.manifest.volumes[0].directory(path);
    if (!directory) throw std::runtime_error("no directory " + path);
    return probe::checkDirectoryTree(probeVolume(result, 0), directory->fileNode, directory->parentFileNode);
}

std::vector<std::string> walkNames(const probe::TreeReport& report)
{
    std::vector<std::string> names;
    for (const probe::WalkedEntry& entry : report.walk) names.push_back(entry.name);
    return names;
}

TEST(DirectoryTree, OneNodeHoldsItsNamesInLookupOrder)
{
    // In the raw string \x80 reaches the parser as an escape, while in the expected list below the
    // C++ compiler turns it into the byte.
    mkhpfs::BuildResult result = buildText(volumeText(R"(
        file ABD size=1
        file "\x80x" size=1
        file a.b size=1
        file _ size=1
        file abc size=1
        file Z size=1
        file ~ size=1
        file ab size=1)"));
    probe::TreeReport report = treeOf(result, "");
    EXPECT_EQ(report.problems, std::vector<std::string>{});
    EXPECT_EQ(report.levels, 1);
    // a-z fold to A-Z, other bytes keep their value, a prefix sorts first.
    std::vector<std::string> expected = {"a.b", "ab", "abc", "ABD", "Z", "_", "~", "\x80x"};
    // Folded, ab, abc and ABD compare as AB, ABC and ABD. The underscore (5Fh) follows Z (5Ah)
    // because only letters are folded.
    EXPECT_EQ(walkNames(report), expected);
    probe::Node root =
        probe::readDirectoryNode(probeVolume(result, 0), result.manifest.volumes[0].directories[0].rootNode);
    // Eight names plus the special entry in front and the end entry behind. The walk above leaves
    // those two out.
    ASSERT_EQ(root.entries.size(), 10u);
    EXPECT_EQ(root.entries.front().flags, 0x01);
    EXPECT_EQ(root.entries.front().name, std::string("\x01\x01", 2));
    EXPECT_EQ(root.entries.back().flags, 0x08);
    EXPECT_EQ(root.entries.back().length, 32);
}

struct DepthCase {
    const char* lines;
    int levels;
};

// GoogleTest finds this overload by the argument's type and prints the description lines instead
// of the struct's raw bytes.
void PrintTo(const DepthCase& c, std::ostream* out) { *out << c.lines; }

class DirectoryDepth : public ::testing::TestWithParam<DepthCase> {};

// Splitting full nodes deepens the tree as entries are added; every tree
// keeps its order, its end entries and its leaves at one depth.
TEST_P(DirectoryDepth, GrowsByItsNodesSplitting)
{
    mkhpfs::BuildResult result = buildText(volumeText(GetParam().lines));
    probe::TreeReport report = treeOf(result, "D");
    EXPECT_EQ(report.problems, std::vector<std::string>{});
    EXPECT_EQ(report.levels, GetParam().levels);
    const mkhpfs::DirectoryRecord& directory = *result.manifest.volumes[0].directory("D");
    EXPECT_EQ(directory.levels, GetParam().levels);
    // Guards the indexing of the listing below. Names and digits are then compared entry by entry
    // between the bytes on the volume and the manifest.
    ASSERT_EQ(report.walk.size(), directory.listing.size());
    for (size_t i = 0; i < report.walk.size(); ++i) {
        EXPECT_EQ(report.walk[i].name, directory.listing[i].name);
        EXPECT_EQ(report.walk[i].digits, directory.listing[i].digits);
    }
    // firstFree is an offset into the 2048-byte node, so a completely full node has exactly 2048
    // and is still valid.
    for (const mkhpfs::DirNodeRecord& node : directory.nodes) EXPECT_LE(node.firstFree, 2048);
}

// An entry takes 31 bytes plus its name, rounded up to a multiple of 4, so F000.TXT takes 40. A
// node spends 20 bytes on its header, 36 on the special and 32 on the end entry; the remaining
// 1960 hold 49 such names, and the fiftieth forces a split. The nodefill cases get deep trees from
// few names: forty names of 36 bytes would otherwise fit one node.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DirectoryDepth,
    ::testing::Values(DepthCase{"dir D", 1}, DepthCase{"files D/F%03d.TXT count=5", 1},
                      DepthCase{"files D/F%03d.TXT count=50", 2},  // one node holds 49 such names
                      DepthCase{"files D/F%04d.TXT count=1190", 2}, DepthCase{"files D/F%04d.TXT count=1300", 3},
                      DepthCase{"files D/N%02d count=40\n dir D nodefill=300", 3},
                      DepthCase{"files D/N%03d count=200 size=0\n dir D nodefill=256", 4},
                      // Names arriving in reverse and mixed order split the tree differently.
                      DepthCase{"files D/R%03d count=1\nfiles D/F%04d count=1200 size=0\nfiles D/A%03d count=400", 3}));

TEST(DirectoryTree, FullNodeHoldsSixtyThreeEntries)
{
    // 61 names of one byte take 32 bytes each, like the end entry; with the
    // special entry (36 bytes) the node ends at 2040 and holds 63 entries.
    // Bytes that code page 850 keeps as they are, so that no two names fold alike.
    auto names = [](int count) {
        std::string lines;
        char line[40];
        for (int c = 0x80; c < 0xFF && count > 0; ++c) {
            // Skips bytes that fold to another byte: such a name could collide with the name of
            // its upper-case form, and the description would be refused.
            if (mkhpfs::codePage850UpperCase[c - 0x80] != c) continue;
            // Writes the byte as an escape for the parser, so the description itself stays plain
            // ASCII.
            std::snprintf(line, sizeof line, "file \"D/\\x%02X\" size=0\n", c);
            lines += line;
            --count;
        }
        return lines;
    };
    // 20 + 36 + 61 * 32 + 32 = 2040, which leaves 8 bytes, too few for another entry.
    mkhpfs::BuildResult result = buildText(volumeText(names(61)));
    const mkhpfs::DirectoryRecord& directory = *result.manifest.volumes[0].directory("D");
    ASSERT_EQ(directory.levels, 1);
    EXPECT_EQ(directory.nodes[0].entries.size(), 63u);
    EXPECT_EQ(directory.nodes[0].firstFree, 2040);
    // One more name would need 2072 bytes, over the node's 2048, so the root has to split.
    mkhpfs::BuildResult more = buildText(volumeText(names(62)));
    EXPECT_EQ(more.manifest.volumes[0].directory("D")->levels, 2);
}

// The special entry leads to the directory's own FileNode; the FileNode
// leads up to the parent's (the root's to itself).
TEST(DirectoryTree, SpecialEntryLeadsToItsOwnDirectoryAndTheFileNodeToTheParent)
{
    // 1300 files give A/B a tree of three levels, so the search for the special entry really has
    // to descend; A and the root stay shallow.
    mkhpfs::BuildResult result = buildText(volumeText("dir A/B\nfiles A/B/F%05d.DAT count=1300"));
    const mkhpfs::VolumeManifest& volume = result.manifest.volumes[0];
    probe::Volume bytes = probeVolume(result, 0);
    for (const mkhpfs::DirectoryRecord& directory : volume.directories) {
        SCOPED_TRACE(directory.path);
        // The special entry sorts before every name, so it lies in the leftmost leaf. Flag 0x04
        // marks an entry with a down pointer; following the first entry's pointer until the flag
        // is clear ends at that leaf. In a tree of one level the loop does not run.
        probe::Node node = probe::readDirectoryNode(bytes, directory.rootNode);
        while (node.entries.front().flags & 0x04) node = probe::readDirectoryNode(bytes, node.entries.front().down);
        EXPECT_EQ(node.entries.front().name, std::string("\x01\x01", 2));
        EXPECT_EQ(node.entries.front().fileNode, directory.fileNode);
        // Offset 28 of a FileNode holds the sector of the parent directory's FileNode.
        EXPECT_EQ(le32(bytes.read(directory.fileNode), 28), directory.parentFileNode);
        // checkDirectoryTree checks the special entry's place and fileNode too.
        EXPECT_EQ(probe::checkDirectoryTree(bytes, directory.fileNode, directory.parentFileNode).problems,
                  std::vector<std::string>{});
    }
    // The root has no directory above it, so its parent is its own FileNode.
    EXPECT_EQ(volume.directory("")->parentFileNode, volume.rootFileNode);
    EXPECT_EQ(volume.directory("A/B")->parentFileNode, volume.directory("A")->fileNode);
    EXPECT_EQ(volume.directory("A/B")->levels, 3);
}

TEST(DirectoryTree, EmptyDirectoryHoldsOnlyTheSpecialAndTheEndEntry)
{
    mkhpfs::BuildResult result = buildText(volumeText("dir EMPTY"));
    const mkhpfs::DirectoryRecord& directory = *result.manifest.volumes[0].directory("EMPTY");
    probe::Node node = probe::readDirectoryNode(probeVolume(result, 0), directory.rootNode);
    ASSERT_EQ(node.entries.size(), 2u);
    EXPECT_EQ(node.entries[0].flags, 0x01);
    EXPECT_EQ(node.entries[1].flags, 0x08);
    // The 20-byte header, the special entry with its two-byte name (33 rounded up to 36) and the
    // end entry with 32 bytes put the first free byte at 88.
    EXPECT_EQ(node.firstFree, 20u + 36 + 32);
    EXPECT_TRUE(directory.listing.empty());
    // The directory's FileNode leads to that node through offset 72.
    EXPECT_EQ(le32(probeVolume(result, 0).read(directory.fileNode), 72), directory.rootNode);
}

TEST(DirectoryTree, AttributesAndTheDosListingFollowTheName)
{
    // attr= replaces the default attributes instead of adding to them: LONGNAME.TXT ends up with
    // 0x01 alone, without the 0x20 that files get by default.
    mkhpfs::BuildResult result = buildText(volumeText(R"(
        file README.TXT size=1
        file readme.md size=1
        file "long name.text" size=1
        file a.b.c size=1
        file .hidden size=1
        file LONGNAME.TXT size=1 attr=01
        file FLAGS.ALL size=1 attr=27
        dir SUB
        dir "Sub Directory")"));
    struct Expect {
        const char* name;
        uint8_t attributes;
        bool dosListed;
    };
    const mkhpfs::DirectoryRecord& root = *result.manifest.volumes[0].directory("");
    probe::TreeReport report = treeOf(result, "");
    // Bit 0x40 is set for names that do not fit the 8.3 form; lower case alone does not set it, as
    // readme.md shows. The bit does not decide the DOS listing by itself: a.b.c carries it and is
    // still listed. Directories have 0x10 in place of 0x20, so a long directory name gives 0x50.
    for (const Expect& expect :
         {Expect{"README.TXT", 0x20, true}, Expect{"readme.md", 0x20, true}, Expect{"long name.text", 0x60, false},
          Expect{"a.b.c", 0x60, true}, Expect{".hidden", 0x60, false}, Expect{"LONGNAME.TXT", 0x01, true},
          Expect{"FLAGS.ALL", 0x27, true}, Expect{"SUB", 0x10, true}, Expect{"Sub Directory", 0x50, false}}) {
        SCOPED_TRACE(expect.name);
        // Looked up by name, since both the listing and the walk are in tree order, not in the
        // order of the description.
        auto listed = std::find_if(root.listing.begin(), root.listing.end(),
                                   [&](const mkhpfs::ListingRecord& l) { return l.name == expect.name; });
        ASSERT_NE(listed, root.listing.end());
        EXPECT_EQ(listed->dosListed, expect.dosListed);
        auto entry = std::find_if(report.walk.begin(), report.walk.end(),
                                  [&](const probe::WalkedEntry& w) { return w.name == expect.name; });
        ASSERT_NE(entry, report.walk.end());
        EXPECT_EQ(entry->entry.attributes, expect.attributes);
        EXPECT_EQ(listed->attributes, expect.attributes);
    }
}

TEST(DirectoryTree, NamesThatCannotStandTogetherAreRefused)
{
    // Names collide when they fold alike, for files and directories both. A path cannot be a file
    // and a directory at once, whichever line comes first. The last case has a control byte in the
    // name.
    for (const char* lines : {"file readme.txt size=1\nfile README.TXT size=1", "file A/B size=1\nfile A size=1",
                              "file A size=1\nfile A/B size=1", "dir X\ndir x", "file \"a\\x01b\" size=1"}) {
        SCOPED_TRACE(lines);
        EXPECT_THROW(buildText(volumeText(lines)), mkhpfs::DescriptionError);
    }
}

TEST(DirectoryTree, LongestNameFitsItsEntry)
{
    std::string name(254, 'n');
    // Both names have 254 bytes and differ only in the last one, so the order rests on comparing
    // them to their full length; the one ending in m comes first.
    mkhpfs::BuildResult result =
        buildText(volumeText("file " + name + " size=3\nfile " + name.substr(0, 253) + "m size=3"));
    probe::TreeReport report = treeOf(result, "");
    EXPECT_EQ(report.problems, std::vector<std::string>{});
    ASSERT_EQ(report.walk.size(), 2u);
    EXPECT_EQ(report.walk[0].entry.length, 288);  // 31 + 254 rounded up to a multiple of 4
    // A name of 255 bytes is one too long.
    EXPECT_THROW(buildText(volumeText("file " + name + "x size=3")), mkhpfs::DescriptionError);
}

}  // namespace
