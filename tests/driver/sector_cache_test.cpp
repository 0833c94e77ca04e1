// The sector cache under the volume reader: it never hands one volume's or
// disk's node to another, keeps nothing from a failed read, and a cache
// filled by one directory's nodes still lists the others right, even with
// two walks stepping in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory_names.h"
#include "disk/sector_cache.h"
#include "hpfs/directory_walk.h"
#include "mounted_volume.h"
#include "platform/heap.h"

namespace {

using testdisks::MountedVolume;

// Three volumes of the same shape, so their nodes lie at the same sectors
// of their partitions: a and b on the first disk, c on the second, where it
// starts at the same absolute sector as a. Only names and sizes differ.
std::shared_ptr<const mkhpfs::BuildResult> lookAlikeDisks()
{
    std::string text;
    const char* volumes[][2] = {{"first", "a"}, {"", "b"}, {"second", "c"}};
    for (const auto& volume : volumes) {
        if (volume[0][0] != 0) {
            if (!text.empty()) text += "}\n";
            text += std::string("disk ") + volume[0] + " size=16M heads=16 spt=63 {\n";
        }
        std::string upper(1, static_cast<char>(volume[1][0] - 'a' + 'A'));
        text += std::string("  partition hpfs name=") + volume[1] +
                " size=4M {\n"
                "    files " +
                upper + "%03d.DAT count=150 size=" + std::to_string(10 * (volume[1][0] - 'a' + 1)) +
                "\n"
                "    files SUB/" +
                upper + "%03d.TXT count=60 size=1\n  }\n";
    }
    return testdisks::build(text + "}\n");
}

// Steps a walk once; false when it is over.
bool step(VolumeRecord& volume, DirectoryPosition& position, std::vector<std::string>& names)
{
    EntryBuffer buffer;
    DirEntry* entry = nextDirEntry(volume, position, buffer);
    if (entry == nullptr) return false;
    names.push_back(dirtest::nameOf(*entry));
    buffer.reset();
    return true;
}

DirectoryPosition opened(MountedVolume& disks, size_t volume, const std::string& path)
{
    DirectoryPosition position{};
    openDirectory(disks.volume(volume), position, disks.directory(path, volume).fileNode);
    return position;
}

std::vector<std::string> walked(MountedVolume& disks, size_t volume, const std::string& path)
{
    DirectoryPosition position = opened(disks, volume, path);
    std::vector<std::string> names;
    while (step(disks.volume(volume), position, names) && names.size() < 10000) {}
    return names;
}

std::vector<std::string> expectedWalk(MountedVolume& disks, size_t volume, const std::string& path)
{
    std::vector<std::string> names = {".", ".."};  // the walk makes them up for the root too
    std::vector<std::string> tree = dirtest::reachableNames(disks.directory(path, volume));
    names.insert(names.end(), tree.begin(), tree.end());
    return names;
}

TEST(SectorCache, NeverHandsOutAnotherVolumesOrDisksSector)
{
    MountedVolume disks(lookAlikeDisks(), MountedVolume::allVolumes);
    ASSERT_EQ(disks.volume(0).location.biosDrive, 0x80);
    ASSERT_EQ(disks.volume(2).location.biosDrive, 0x81);
    ASSERT_EQ(disks.volume(0).location.startSector, disks.volume(2).location.startSector);
    for (size_t v : {1, 2}) {
        ASSERT_EQ(disks.manifest(v).directory("SUB")->rootNode, disks.manifest(0).directory("SUB")->rootNode);
        ASSERT_EQ(disks.volume(v).rootFnode, disks.volume(0).rootFnode);
    }
    // Every volume in turn, twice, so that each listing finds the others'
    // nodes in the cache under the same relative sectors.
    for (size_t v : {0, 1, 2, 0, 2, 1, 0}) {
        SCOPED_TRACE(disks.manifest(v).name);
        EXPECT_EQ(walked(disks, v, ""), expectedWalk(disks, v, ""));
        EXPECT_EQ(walked(disks, v, "SUB"), expectedWalk(disks, v, "SUB"));
        EXPECT_EQ(heap::liveBlockCount(), 0);
    }
    // A listing just made comes from the cache the second time.
    ASSERT_LE(disks.directory("SUB", 1).nodes.size(), size_t{cacheLargeSlots});
    walked(disks, 1, "SUB");
    disks.resetReads();
    EXPECT_EQ(walked(disks, 1, "SUB"), expectedWalk(disks, 1, "SUB"));
    EXPECT_EQ(disks.nodeReads(), 0u);
}

TEST(SectorCache, AFailedReadKeepsNothing)
{
    MountedVolume disks(lookAlikeDisks(), MountedVolume::allVolumes);
    emptySectorCache();
    const uint32_t rootNode = disks.volume(0).location.startSector + disks.directory("SUB").rootNode;
    disks.pc().disks().disk(0x80).failReadsAt(rootNode);
    EXPECT_EQ(walked(disks, 0, "SUB"), (std::vector<std::string>{".", ".."}));
    EXPECT_EQ(disks.pc().console().lines(), (std::vector<std::string>{"MORVANE: Disk read error!"}));

    disks.pc().disks().disk(0x80).clearReadFailures();
    disks.resetReads();
    EXPECT_EQ(walked(disks, 0, "SUB"), expectedWalk(disks, 0, "SUB"));
    std::vector<sim::DiskCall> reads = disks.pc().disks().reads();
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front(), sim::DiskCall::read(0x80, rootNode, directoryNodeSectors))
        << "the node that failed is read from the disk again";
}

// BIG has many more DirectoryNodes than the cache has room for.
std::shared_ptr<const mkhpfs::BuildResult> twoDirectoryDisk()
{
    return testdisks::build(R"(
disk d size=32M heads=16 spt=63 {
  partition hpfs name=v {
    files BIG/B%05d.DAT count=1500 size=0
    files OTHER/O%04d.TXT count=400 size=1
  }
}
)");
}

TEST(SectorCache, ACacheFullOfOneDirectorysNodesStillListsAnotherRight)
{
    MountedVolume disks(twoDirectoryDisk(), MountedVolume::allVolumes);
    ASSERT_GT(disks.directory("BIG").nodes.size(), size_t{cacheLargeSlots});
    ASSERT_GT(disks.directory("OTHER").levels, 1);
    EXPECT_EQ(walked(disks, 0, "BIG"), expectedWalk(disks, 0, "BIG"));
    EXPECT_EQ(walked(disks, 0, "OTHER"), expectedWalk(disks, 0, "OTHER"));

    // Both walks stepping in turn, each evicting the other's nodes.
    DirectoryPosition big = opened(disks, 0, "BIG"), other = opened(disks, 0, "OTHER");
    std::vector<std::string> bigNames, otherNames;
    bool bigGoing = true, otherGoing = true;
    while ((bigGoing || otherGoing) && bigNames.size() < 10000) {
        if (bigGoing) bigGoing = step(disks.volume(), big, bigNames);
        if (otherGoing) otherGoing = step(disks.volume(), other, otherNames);
    }
    EXPECT_EQ(bigNames, expectedWalk(disks, 0, "BIG"));
    EXPECT_EQ(otherNames, expectedWalk(disks, 0, "OTHER"));
    EXPECT_EQ(heap::liveBlockCount(), 0);
    EXPECT_TRUE(disks.pc().console().lines().empty());
}

}  // namespace
