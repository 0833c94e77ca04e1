// Files on small volumes: run splitting and placement, allocation trees of
// every depth with their bounds, and contents from 0 bytes up.
#include <gtest/gtest.h>

#include "mkhpfs/description_parser.h"
#include "test_support.h"

using probe::le32;

namespace {

struct TreeCase {
    const char* settings;
    // Zero means that the runs stand in the FileNode itself, without allocation nodes.
    int levels;
    size_t runs;
    // Leaves and internal nodes together; the FileNode is not counted.
    size_t allocationNodes;
    size_t fileNodeEntries;  // usedCount of the FileNode's header
};

void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.settings; }

class AllocationShape : public ::testing::TestWithParam<TreeCase> {};

TEST_P(AllocationShape, TreeHoldsEveryRunInFileOrder)
{
    const TreeCase& c = GetParam();
    // The size and run settings come from the case; where the runs land is left to the builder.
    mkhpfs::BuildResult result = buildText(volumeText(std::string("file F.BIN ") + c.settings));
    const mkhpfs::FileRecord& file = result.manifest.volumes[0].files.at(0);
    probe::Volume volume = probeVolume(result, 0);
    probe::AllocationReport tree = probe::readAllocationTree(volume, file.fileNode);
    EXPECT_EQ(tree.problems, std::vector<std::string>{});
    EXPECT_EQ(tree.levels, c.levels);
    EXPECT_EQ(tree.runs.size(), c.runs);
    EXPECT_EQ(tree.allocationNodes.size(), c.allocationNodes);
    std::vector<uint8_t> fileNode = volume.read(file.fileNode);
    // The allocation header starts at offset 56 of the FileNode and its used count is the sixth
    // byte. At level 0 it counts runs, above that branches.
    EXPECT_EQ(fileNode[56 + 5], c.fileNodeEntries);
    // Bit 0x80 of the header's first byte says that the entries are branches to allocation nodes
    // instead of runs.
    EXPECT_EQ((fileNode[56] & 0x80) != 0, c.levels > 0);
    // Reads through the runs found in the tree, so a run in the wrong order or place shows up as
    // wrong content.
    EXPECT_EQ(probe::readFileBytes(volume, tree.runs, file.size), file.expectedContent());
}

// The FileNode holds 8 runs or 12 branches, and a leaf holds 40 runs. So 9 runs need a leaf, and
// 480 runs fill 12 leaves exactly. Run 481 needs a thirteenth leaf and with it an internal node:
// 14 nodes, with one branch left in the FileNode. With perleaf=3 and perbranch=2, 20 runs make 7
// leaves under 4 internal nodes. In the last case 4000 bytes round up to 8 sectors, which the
// lengths 3, 2 and 3 must add up to.
INSTANTIATE_TEST_SUITE_P(
    Shapes, AllocationShape,
    ::testing::Values(TreeCase{"size=0", 0, 0, 0, 0}, TreeCase{"size=1", 0, 1, 0, 1}, TreeCase{"size=100K", 0, 1, 0, 1},
                      TreeCase{"size=8K runs=8", 0, 8, 0, 8}, TreeCase{"size=9K runs=9", 1, 9, 1, 1},
                      TreeCase{"size=240K runs=480", 1, 480, 12, 12}, TreeCase{"size=241K runs=481", 2, 481, 14, 1},
                      TreeCase{"size=4K runs=3 tree=1", 1, 3, 1, 1}, TreeCase{"size=4K runs=3 tree=2", 2, 3, 2, 1},
                      TreeCase{"size=10K runs=20 tree=2 perleaf=3 perbranch=2", 2, 20, 7 + 4, 4},
                      TreeCase{"size=6K runs=12 tree=1 perleaf=1", 1, 12, 12, 12},
                      TreeCase{"size=4000 runs=3,2,3", 0, 3, 0, 3}));

// A branch's bound is the first file sector of the next branch's subtree;
// the last one is FFFFFFFFh, or the file's sector count on request.
TEST(FileAllocation, BranchBoundsStartTheNextSubtree)
{
    for (bool lastIsEnd : {false, true}) {
        mkhpfs::BuildResult result = buildText(volumeText(
            std::string("file F size=20K runs=20 tree=2 perleaf=3 perbranch=2") + (lastIsEnd ? " lastbound=end" : "")));
        const mkhpfs::FileRecord& file = result.manifest.volumes[0].files.at(0);
        probe::Volume volume = probeVolume(result, 0);
        std::vector<uint8_t> fileNode = volume.read(file.fileNode);
        // 20K is 40 sectors of 512 bytes, the first file sector past the end.
        uint32_t last = lastIsEnd ? 40 : 0xFFFFFFFFu;
        // 20 runs of 2 sectors, 3 to a leaf: leaves start at file sectors 0,
        // 6, 12, ...; internal nodes hold two leaves, i.e. 12 sectors.
        std::vector<uint32_t> bounds;
        // Byte 61 is the used count. Each branch takes 8 bytes from offset 64 on: the bound first,
        // then the sector of the child.
        for (int i = 0; i < fileNode[61]; ++i) bounds.push_back(le32(fileNode, 64 + 8 * i));
        EXPECT_EQ(bounds, (std::vector<uint32_t>{12, 24, 36, last}));
        // In an allocation node the header starts at 12 and the entries at 20, against 56 and 64
        // in the FileNode.
        std::vector<uint8_t> internal = volume.read(le32(fileNode, 64 + 4));
        EXPECT_EQ(le32(internal, 20), 6u);
        // The last bound in this node repeats the bound its parent holds for it, 12; the special
        // last value appears only along the right edge of the tree.
        EXPECT_EQ(le32(internal, 28), 12u);
        std::vector<uint8_t> lastInternal = volume.read(le32(fileNode, 64 + 8 * 3 + 4));
        EXPECT_EQ(lastInternal[12 + 5], 1);  // leaf 7 alone: runs 18 and 19
        // The request for the last bound applies at every level: the rightmost internal node ends
        // with the same value as the FileNode.
        EXPECT_EQ(le32(lastInternal, 20), last);
    }
}

TEST(FileAllocation, RunsAreSeparatedByTheGapOrAdjacent)
{
    struct Case {
        const char* settings;
        uint32_t distance;  // free sectors between consecutive runs
    };
    // Without a setting one free sector is left between runs. Adjacent runs touch, but still have
    // to be recorded as four runs and not merged into one.
    for (const Case& c : {Case{"runs=4", 1}, Case{"runs=4 gap=7", 7}, Case{"runs=4 adjacent", 0}}) {
        SCOPED_TRACE(c.settings);
        mkhpfs::BuildResult result =
            buildText(volumeText(std::string("file F size=8K ") + c.settings + "\nfile G size=1K"));
        const mkhpfs::VolumeManifest& volume = result.manifest.volumes[0];
        const mkhpfs::FileRecord& file = *volume.file("F");
        ASSERT_EQ(file.runs.size(), 4u);
        // The distance alone would not show whether something else was placed in the gap, so its
        // sectors are also checked against the bitmaps.
        std::vector<bool> free = probe::freeBits(probeVolume(result, 0));
        for (size_t i = 1; i < file.runs.size(); ++i) {
            uint32_t end = file.runs[i - 1].diskSector + file.runs[i - 1].length;
            EXPECT_EQ(file.runs[i].diskSector - end, c.distance);
            for (uint32_t s = end; s < file.runs[i].diskSector; ++s) EXPECT_TRUE(free[s]) << s;
        }
        // 8K is 16 sectors, divided evenly into 4 runs of 4.
        EXPECT_EQ(file.runs[0].length, 4u);
        EXPECT_EQ(file.runs[3].length, 4u);
    }
}

// Bitmap 1 starts band 1 (sector 16384): a run that would cover it is cut
// in two around it, and the file still reads back whole.
TEST(FileAllocation, RunsThatMeetABitmapAreSplitAroundIt)
{
    // 12M is 24576 sectors, more than the 16384 of band 0, so the file cannot avoid the bitmap.
    // Sector numbers in the manifest count from the start of the volume, so start=64 does not
    // shift them.
    mkhpfs::BuildResult result = buildText("disk d size=40M {\n partition hpfs start=64 {\n file F size=12M\n }\n}\n");
    const mkhpfs::VolumeManifest& volume = result.manifest.volumes[0];
    const mkhpfs::FileRecord& file = *volume.file("F");
    ASSERT_EQ(volume.bitmaps.at(1).sector, 16384u);
    ASSERT_EQ(file.runs.size(), 2u);
    EXPECT_EQ(file.runs[0].diskSector + file.runs[0].length, 16384u);
    // The bitmap takes 4 sectors, 16384 to 16387; its 2048 bytes have one bit for each of the
    // band's 16384 sectors.
    EXPECT_EQ(file.runs[1].diskSector, 16388u);
    probe::Volume bytes = probeVolume(result, 0);
    probe::AllocationReport tree = probe::readAllocationTree(bytes, file.fileNode);
    EXPECT_EQ(probe::readFileBytes(bytes, tree.runs, file.size), file.expectedContent());
}

TEST(FileAllocation, ContentKindsAreReproducibleFromTheSeed)
{
    mkhpfs::BuildResult result = buildText(volumeText(R"(
        file R size=1000 seed=5
        file S size=1000 seed=6
        file T size=200 content=text seed=5
        file Z size=700 content=zero)"));
    const mkhpfs::VolumeManifest& volume = result.manifest.volumes[0];
    probe::Volume bytes = probeVolume(result, 0);
    // Follows the allocation tree on the volume instead of the manifest's runs, so the content is
    // checked as a reader would find it.
    auto read = [&](const char* path) {
        const mkhpfs::FileRecord& file = *volume.file(path);
        return probe::readFileBytes(bytes, probe::readAllocationTree(bytes, file.fileNode).runs, file.size);
    };
    EXPECT_NE(read("R"), read("S"));
    EXPECT_EQ(read("R"), mkhpfs::generateContent(mkhpfs::ContentKind::random, 5, 1000));
    std::vector<uint8_t> text = read("T");
    // Text content starts with the seed in eight digits; lines are 64 bytes long including the CR
    // LF at their end.
    EXPECT_EQ(std::string(text.begin(), text.begin() + 18), "00000005:00000000 ");
    EXPECT_EQ(text[62], '\r');
    EXPECT_EQ(text[63], '\n');
    EXPECT_EQ(read("Z"), std::vector<uint8_t>(700, 0));
    // The bytes of the last sector beyond the file's end are zero.
    const mkhpfs::FileRecord& r = *volume.file("R");
    // 1000 bytes take two sectors: 512 in the first and 488 in the second, which leaves 24 bytes
    // of padding.
    std::vector<uint8_t> tail = bytes.read(r.runs[0].diskSector + 1);
    EXPECT_EQ(std::vector<uint8_t>(tail.begin() + (1000 - 512), tail.end()), std::vector<uint8_t>(24, 0));
    // Any part of a file regenerates on its own.
    uint8_t middle[100];
    mkhpfs::generateContent(mkhpfs::ContentKind::random, 5, 333, middle, sizeof middle);
    EXPECT_TRUE(std::equal(middle, middle + 100, read("R").begin() + 333));
}

TEST(FileAllocation, FileNodeHoldsSizeNameAndParent)
{
    mkhpfs::BuildResult result = buildText(volumeText("file DIR/a-long-file-name.txt size=70000"));
    const mkhpfs::VolumeManifest& volume = result.manifest.volumes[0];
    const mkhpfs::FileRecord& file = *volume.file("DIR/a-long-file-name.txt");
    std::vector<uint8_t> node = probeVolume(result, 0).read(file.fileNode);
    EXPECT_EQ(le32(node, 0), 0xF7E40AAEu);
    // The length byte gives the full 20 characters, although only the first 15 bytes of the name
    // are stored, at offsets 13 to 27. The parent's sector follows directly at 28.
    EXPECT_EQ(node[12], 20);
    EXPECT_EQ(std::string(node.begin() + 13, node.begin() + 28), "a-long-file-nam");
    EXPECT_EQ(le32(node, 28), volume.directory("DIR")->fileNode);
    EXPECT_EQ(le32(node, 160), 70000u);
    // Bit 0 of byte 55 tells a directory's FileNode from a file's.
    EXPECT_EQ(node[55], 0);
    EXPECT_EQ(probeVolume(result, 0).read(volume.directory("DIR")->fileNode)[55], 1);
    EXPECT_EQ(probeVolume(result, 0).read(volume.rootFileNode)[55], 1);
}

TEST(FileAllocation, ImpossibleTreesAreRefused)
{
    // In order: 9 runs exceed the 8 a FileNode holds; 2 sectors cannot make 3 runs; lengths 1 and
    // 1 do not cover 4 sectors; an empty file has no runs to put in a tree; 13 leaves exceed the
    // 12 branches of a FileNode; a file with content needs a run; and a leaf holds at most 40
    // runs.
    for (const char* settings : {"size=5K runs=9 tree=0", "size=1K runs=3", "size=2K runs=1,1", "size=0 tree=1",
                                 "size=20K runs=13 tree=1 perleaf=1", "size=1K runs=0", "size=1K perleaf=41"}) {
        SCOPED_TRACE(settings);
        EXPECT_THROW(buildText(volumeText(std::string("file F ") + settings)), mkhpfs::DescriptionError);
    }
}

TEST(FileAllocation, VolumeTooSmallForItsFilesIsRefused)
{
    // 200K alone is 400 sectors, the whole disk, so nothing would be left for the volume's own
    // structures.
    EXPECT_THROW(buildText("disk d sectors=400 {\n partition hpfs {\n file F size=200K\n }\n}\n"), std::runtime_error);
}

}  // namespace

namespace {

// Where the allocator may place things: after a reserve, and from a
// file's from= sector on; what is skipped stays free in the bitmaps.
TEST(FileAllocation, ReserveAndFromPlaceStructuresPastAGivenSector)
{
    mkhpfs::BuildResult result =
        buildText("disk d size=40M {\n partition hpfs reserve=200..30000 {\n file LOW.BIN size=3K\n"
                  " file HIGH.BIN size=20K runs=3 from=60000\n file AFTER.TXT size=1K\n }\n}\n");
    const mkhpfs::VolumeManifest& volume = result.manifest.volumes[0];
    ASSERT_TRUE(volume.reserved.has_value());
    // The reserve is recorded as start and length: 200..30000 becomes 200 and 30000 - 200 = 29800.
    EXPECT_EQ(*volume.reserved, std::make_pair(200u, 29800u));
    for (const mkhpfs::Extent& extent : volume.extents) {
        SCOPED_TRACE(extent.what + " " + extent.owner);
        // Bitmaps have fixed places in their bands and may lie inside the reserve; whatever starts
        // below 200 comes before it.
        bool fixed = extent.what == "bitmap" || extent.start < 200;
        if (!fixed) {
            EXPECT_GE(extent.start, 30000u);
        }
        // from= also moves the place where later files go: AFTER.TXT has no setting of its own but
        // still lands behind HIGH.BIN's starting point.
        if (extent.owner == "HIGH.BIN" || extent.owner == "AFTER.TXT") {
            EXPECT_GE(extent.start, 60000u);
        }
    }
    // LOW.BIN comes before the from= line, so it keeps its place below 60000.
    EXPECT_LT(volume.file("LOW.BIN")->fileNode, 60000u);
    // The reserve and the sectors skipped before from= count as free.
    uint32_t free = 0;
    for (const mkhpfs::BitmapRecord& bitmap : volume.bitmaps) free += bitmap.freeBits;
    EXPECT_EQ(free, volume.sectorCount - volume.usedSectors);
    probe::Volume bytes = probeVolume(result, 0);
    const mkhpfs::FileRecord& high = *volume.file("HIGH.BIN");
    EXPECT_EQ(probe::readFileBytes(bytes, probe::readAllocationTree(bytes, high.fileNode).runs, high.size),
              high.expectedContent());
}

TEST(FileAllocation, ReserveAndFromOutsideTheVolumeAreRefused)
{
    // A range that runs backwards, one that ends beyond the 20000 sectors, a single number instead
    // of a range, and a from= past the end. Each text brings its own opening brace, so that a
    // setting can stand on the partition's line or inside its block.
    for (const char* text :
         {"reserve=10..5 {\n", "reserve=100..99999 {\n", "reserve=7 {\n", "{\n file F size=1K from=99999\n"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(buildText(std::string("disk d sectors=20000 {\n partition hpfs ") + text + " }\n}\n"),
                     mkhpfs::DescriptionError);
    }
}

}  // namespace
