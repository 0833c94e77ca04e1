// The volume's own structures on small volumes: the directory band (its
// size, which nodes it holds, its bitmap), DirectoryNodes beyond it, and the
// spare block's spare DirectoryNodes. buildText also runs the whole-volume
// check on each of them.
#include <gtest/gtest.h>

#include "mkhpfs/description_parser.h"
#include "test_support.h"

using probe::le32;

namespace {

std::vector<uint32_t> directoryNodes(const mkhpfs::VolumeManifest& volume)
{
    std::vector<uint32_t> sectors;
    for (const mkhpfs::DirectoryRecord& directory : volume.directories)
        for (const mkhpfs::DirNodeRecord& node : directory.nodes) sectors.push_back(node.sector);
    return sectors;
}

bool inBand(const mkhpfs::DirBandRecord& band, uint32_t sector)
{
    return sector >= band.start && sector < band.start + band.sectors;
}

// Set bits of the band's bitmap, counted from the bytes.
uint32_t freeBandNodes(const probe::Volume& bytes, const mkhpfs::VolumeManifest& volume)
{
    std::vector<uint8_t> bitmap = bytes.read(le32(bytes.read(16), 60), 4);
    uint32_t count = 0;
    for (uint8_t byte : bitmap)
        for (int bit = 0; bit < 8; ++bit) count += (byte >> bit) & 1;
    EXPECT_EQ(le32(bytes.read(16), 60), volume.dirBand.bitmap);
    return count;
}

// Without dirband= the band takes every DirectoryNode, the root's first,
// with room for as many again: a power of two of nodes, at least 8.
TEST(SystemArea, DirectoryBandHoldsEveryNodeWithRoomToSpare)
{
    for (const char* lines :
         {"", "dir A/B/C/D/E", "files D/F%04d.TXT count=1300", "files D/N%03d count=200 size=0\n dir D nodefill=256"}) {
        SCOPED_TRACE(lines);
        mkhpfs::BuildResult result = buildText(volumeText(lines));
        const mkhpfs::VolumeManifest& volume = result.manifest.volumes[0];
        const mkhpfs::DirBandRecord& band = volume.dirBand;
        std::vector<uint32_t> nodes = directoryNodes(volume);
        for (uint32_t sector : nodes) EXPECT_TRUE(inBand(band, sector)) << sector;
        EXPECT_EQ(volume.directory("")->rootNode, band.start);
        uint32_t bandNodes = band.sectors / 4;
        EXPECT_EQ(bandNodes & (bandNodes - 1), 0u) << bandNodes;
        EXPECT_GE(bandNodes, std::max<size_t>(8, 2 * nodes.size()));
        EXPECT_LT(bandNodes, std::max<size_t>(16, 4 * nodes.size()));
        EXPECT_EQ(band.freeNodes, bandNodes - nodes.size());
        EXPECT_EQ(freeBandNodes(probeVolume(result, 0), volume), band.freeNodes);
    }
}

// A band smaller than the directories need: the first nodes in preorder
// fill it, the others go elsewhere on multiples of 4.
TEST(SystemArea, NodesBeyondTheBandGoOnMultiplesOfFour)
{
    for (uint32_t bandNodes : {1u, 3u}) {
        SCOPED_TRACE(bandNodes);
        mkhpfs::BuildResult result = buildText(
            volumeText("files D/F%04d.TXT count=300\nfile X.TXT size=1", "dirband=" + std::to_string(bandNodes)));
        const mkhpfs::VolumeManifest& volume = result.manifest.volumes[0];
        EXPECT_EQ(volume.dirBand.sectors, 4 * bandNodes);
        EXPECT_EQ(volume.dirBand.freeNodes, 0u);
        EXPECT_EQ(freeBandNodes(probeVolume(result, 0), volume), 0u);
        std::vector<uint32_t> nodes = directoryNodes(volume);
        ASSERT_GT(nodes.size(), 4u);
        for (size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(inBand(volume.dirBand, nodes[i]), i < bandNodes) << nodes[i];
            EXPECT_EQ(nodes[i] % 4, 0u) << nodes[i];
        }
    }
}

// The band is one run of sectors: it ends before bitmap 1 at sector 16384.
TEST(SystemArea, DirectoryBandStopsShortOfTheNextBitmap)
{
    mkhpfs::BuildResult result = buildText(volumeText("dir D", "dirband=4096"));
    const mkhpfs::VolumeManifest& volume = result.manifest.volumes[0];
    ASSERT_EQ(volume.bitmaps.at(1).sector, 16384u);
    EXPECT_LE(volume.dirBand.start + volume.dirBand.sectors, 16384u);
    EXPECT_GT(volume.dirBand.start + volume.dirBand.sectors, 16384u - 4);
    EXPECT_EQ(volume.dirBand.freeNodes, volume.dirBand.sectors / 4 - 2);
}

TEST(SystemArea, SpareBlockListsAsManySpareDirectoryNodesAsAsked)
{
    for (uint32_t count : {0u, 7u, 100u}) {
        SCOPED_TRACE(count);
        mkhpfs::BuildResult result = buildText(volumeText("file A size=1", "sparednodes=" + std::to_string(count)));
        const mkhpfs::VolumeManifest& volume = result.manifest.volumes[0];
        std::vector<uint8_t> spare = probeVolume(result, 0).read(17);
        EXPECT_EQ(le32(spare, 28), count);
        EXPECT_EQ(le32(spare, 24), count);
        ASSERT_EQ(volume.spareDirNodes.size(), count);
        for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(le32(spare, 108 + 4 * i), volume.spareDirNodes[i]);
    }
}

}  // namespace
