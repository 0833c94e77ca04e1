// Walking directories one entry per step from a 16-bit position: "." and
// "..", the order of a B-tree (an entry before its subtree), resuming from
// the root node and the counter alone, trees too deep or too wide for the
// position, and damaged or unreadable nodes. Expected orders come from the
// builder's manifest.
#include "hpfs/directory_walk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "directory_names.h"
#include "disk/sector_cache.h"
#include "mkhpfs/code_page.h"
#include "mkhpfs/description_parser.h"
#include "mounted_volume.h"
#include "platform/heap.h"

namespace {

using dirtest::nameOf;
using testdisks::MountedVolume;

constexpr size_t stepLimit = 70000;  // more steps than any 16-bit walk can take

// 61 one-byte names below the root node's first entry fill that leaf to 63
// entries (with the special and the end entry); 62 higher names split the
// directory first.
std::string fullLeafStatements()
{
    std::vector<int> bytes;
    // Bytes that code page 850 keeps as they are, so that no two names fold alike.
    for (int c = 0x80; c < 0xFF && bytes.size() < 62; ++c)
        if (mkhpfs::codePage850UpperCase[c - 0x80] == c) bytes.push_back(c);
    int low = 0;
    for (int c = 0x21; c < 0x7F && low < 31; ++c) {
        if ((c >= 'a' && c <= 'z') || c == '/' || c == '\\' || c == '.') continue;
        bytes.push_back(c);
        ++low;
    }
    std::string text;
    char line[64];
    for (int c : bytes) {
        std::snprintf(line, sizeof line, "    file \"LEAF/\\x%02x\" size=0\n", c);
        text += line;
    }
    return text;
}

std::string walkVolumeStatements()
{
    return "    dir EMPTY time=1996-01-01\n"
           "    dir ONE time=1997-05-05T10:00:00\n"
           "    file ONE/A size=1\n    file ONE/B size=2\n    file ONE/C size=3\n"
           // M in the root node; A and B in the leaf before it, X and Y after.
           "    dir TREE nodefill=200\n"
           "    file TREE/A size=0\n    file TREE/M size=0\n    file TREE/X size=0\n"
           "    file TREE/Y size=0\n    file TREE/B size=0\n" +
           fullLeafStatements() +
           // Three levels and a root node of 16 entries: the third level below
           // the 16th (the end entry) has no 16-bit position.
           "    dir WIDE nodefill=1200\n    files WIDE/F%05d.DAT count=3000 size=0\n"
           // Four levels: nothing below the third has a position.
           "    dir DEEP nodefill=600\n    files DEEP/F%05d.DAT count=2000 size=0\n";
}

std::shared_ptr<const mkhpfs::BuildResult> walkDisk()
{
    static auto built = testdisks::build("disk d size=32M heads=16 spt=63 {\n  partition hpfs name=v label=DATA {\n" +
                                         walkVolumeStatements() + "  }\n}\n");
    return built;
}

// The small directories again, each with one fault.
std::shared_ptr<const mkhpfs::BuildResult> damagedDisk(const std::string& damage)
{
    return testdisks::build(
        testdisks::oneVolumeDisk("    dir ONE\n    file ONE/A size=1\n    dir TREE nodefill=200\n"
                                 "    file TREE/A size=0\n    file TREE/M size=0\n    file TREE/X size=0\n"
                                 "    file TREE/Y size=0\n    file TREE/B size=0\n    damage " +
                                 damage));
}

struct Step {
    std::string name;
    uint8_t attributes;
    uint32_t writeTime;
    uint32_t fileSize;
    uint16_t counter;  // after the step
};

// Steps until the walk yields nothing; every step's buffer is released and
// the heap checked. With emptyCache the cache is dropped before every step
// after "..", as a search that resumes from rootNode and counter alone.
std::vector<Step> walk(const VolumeRecord& volume, DirectoryPosition& position, bool emptyCache = false)
{
    std::vector<Step> steps;
    for (size_t i = 0; i < stepLimit; ++i) {
        if (emptyCache && position.counter != positionFreshlyOpened && position.counter != positionDotDot) {
            position.cachedPrefix = 0;
            position.cachedNode = 0;
            emptySectorCache();
        }
        EntryBuffer buffer;
        DirEntry* entry = nextDirEntry(volume, position, buffer);
        if (entry == nullptr) {
            EXPECT_FALSE(buffer);
            EXPECT_EQ(heap::liveBlockCount(), 0);
            return steps;
        }
        EXPECT_TRUE(buffer);
        steps.push_back(Step{nameOf(*entry), entry->attributes, entry->writeTime, entry->fileSize, position.counter});
        buffer.reset();
        EXPECT_EQ(heap::liveBlockCount(), 0);
    }
    ADD_FAILURE() << "the walk did not end";
    return steps;
}

std::vector<std::string> namesOf(const std::vector<Step>& steps)
{
    std::vector<std::string> names;
    for (const Step& step : steps) names.push_back(step.name);
    return names;
}

std::vector<std::string> withDots(std::vector<std::string> names)
{
    names.insert(names.begin(), {".", ".."});
    return names;
}

DirectoryPosition opened(MountedVolume& disks, const mkhpfs::DirectoryRecord& directory)
{
    DirectoryPosition position{};
    position.dotTime = directory.time;  // as the find engine opens it
    openDirectory(disks.volume(), position, directory.fileNode);
    return position;
}

TEST(DirectoryWalk, EveryDirectoryInManifestOrderWithDotsFirst)
{
    MountedVolume disks(walkDisk(), MountedVolume::allVolumes);
    for (const char* path : {"EMPTY", "ONE", "TREE", "LEAF", "WIDE", "DEEP"}) {
        SCOPED_TRACE(path);
        const mkhpfs::DirectoryRecord& directory = disks.directory(path);
        DirectoryPosition position = opened(disks, directory);
        EXPECT_EQ(position.rootNode, directory.rootNode);
        EXPECT_EQ(position.counter, positionFreshlyOpened);
        EXPECT_EQ(namesOf(walk(disks.volume(), position)), withDots(dirtest::reachableNames(directory)));
    }
    EXPECT_TRUE(disks.pc().console().lines().empty());
}

TEST(DirectoryWalk, EmptyDirectoryGivesOnlyTheDotsThenNothingAgain)
{
    MountedVolume disks(walkDisk(), MountedVolume::allVolumes);
    const mkhpfs::DirectoryRecord& directory = disks.directory("EMPTY");
    ASSERT_TRUE(directory.listing.empty());
    DirectoryPosition position = opened(disks, directory);
    EXPECT_EQ(namesOf(walk(disks.volume(), position)), (std::vector<std::string>{".", ".."}));
    DirectoryPosition ended = position;
    for (int i = 0; i < 3; ++i) {
        EntryBuffer buffer;
        EXPECT_EQ(nextDirEntry(disks.volume(), position, buffer), nullptr);
        EXPECT_FALSE(buffer);
        EXPECT_EQ(position.counter, ended.counter);
    }
}

TEST(DirectoryWalk, OneNodeDirectoryCountersAndDotEntries)
{
    MountedVolume disks(walkDisk(), MountedVolume::allVolumes);
    const mkhpfs::DirectoryRecord& directory = disks.directory("ONE");
    ASSERT_EQ(directory.levels, 1);
    DirectoryPosition position = opened(disks, directory);
    std::vector<Step> steps = walk(disks.volume(), position);
    ASSERT_EQ(steps.size(), 5u);
    // The special entry is index 1, so A, B and C are 2, 3 and 4.
    const uint16_t counters[] = {0, 1, 3, 4, 5};
    const char* names[] = {".", "..", "A", "B", "C"};
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(steps[i].name, names[i]);
        EXPECT_EQ(steps[i].counter, counters[i]);
    }
    // The next step passed over the end entry (5) and found no entry 6.
    EXPECT_EQ(position.counter, 6);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(steps[i].attributes, attributeDirectory);
        EXPECT_EQ(steps[i].fileSize, 0u);
        EXPECT_EQ(steps[i].writeTime, directory.time);
    }
    for (size_t i = 2; i < 5; ++i) {
        const mkhpfs::FileRecord* file = disks.manifest().file(std::string("ONE/") + names[i]);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(steps[i].fileSize, file->size);
        EXPECT_EQ(steps[i].attributes, file->attributes);
        EXPECT_EQ(steps[i].writeTime, file->time);
    }
}

TEST(DirectoryWalk, DotDotClearsTheTimeStampForTheNodeCache)
{
    MountedVolume disks(walkDisk(), MountedVolume::allVolumes);
    DirectoryPosition position = opened(disks, disks.directory("ONE"));
    EntryBuffer buffer;
    ASSERT_NE(nextDirEntry(disks.volume(), position, buffer), nullptr);
    buffer.reset();
    EXPECT_EQ(position.dotTime, disks.directory("ONE").time);
    ASSERT_NE(nextDirEntry(disks.volume(), position, buffer), nullptr);
    buffer.reset();
    EXPECT_EQ(position.cachedPrefix, 0u);
    EXPECT_EQ(position.counter, 1);
}

TEST(DirectoryWalk, EntryComesBeforeItsSubtree)
{
    MountedVolume disks(walkDisk(), MountedVolume::allVolumes);
    const mkhpfs::DirectoryRecord& directory = disks.directory("TREE");
    // The shape the description forces: M over (special, A, B) and X, Y.
    ASSERT_EQ(directory.nodes.size(), 3u);
    ASSERT_EQ(directory.nodes[0].entries.size(), 2u);
    ASSERT_EQ(directory.nodes[0].entries[0].name, "M");
    DirectoryPosition position = opened(disks, directory);
    EXPECT_EQ(namesOf(walk(disks.volume(), position)), (std::vector<std::string>{".", "..", "M", "A", "B", "X", "Y"}));
}

TEST(DirectoryWalk, AfterAFullLeafTheWalkGoesOnInTheParent)
{
    MountedVolume disks(walkDisk(), MountedVolume::allVolumes);
    const mkhpfs::DirectoryRecord& directory = disks.directory("LEAF");
    ASSERT_EQ(directory.levels, 2);
    ASSERT_GE(directory.nodes.size(), 2u);
    ASSERT_EQ(directory.nodes[1].entries.size(), 63u);  // the leaf below the root node's first entry
    DirectoryPosition position = opened(disks, directory);
    std::vector<Step> steps = walk(disks.volume(), position);
    EXPECT_EQ(namesOf(steps), withDots(dirtest::reachableNames(directory)));
    // The leaf's last real entry is its 62nd; its 63rd, the end entry, is
    // passed over and the walk goes on with the root node's second entry.
    const mkhpfs::ListingRecord* last = dirtest::listingEntryAt(directory, {1, 62});
    ASSERT_NE(last, nullptr);
    for (size_t i = 0; i + 1 < steps.size(); ++i)
        if (steps[i].name == last->name) {
            EXPECT_EQ(steps[i + 1].name, directory.nodes[2].entries[0].name);
        }
}

TEST(DirectoryWalk, EmptyingTheCacheBetweenStepsChangesNoResult)
{
    MountedVolume disks(walkDisk(), MountedVolume::allVolumes);
    for (const char* path : {"ONE", "TREE", "LEAF", "WIDE", "DEEP"}) {
        SCOPED_TRACE(path);
        DirectoryPosition cached = opened(disks, disks.directory(path));
        DirectoryPosition uncached = cached;
        disks.resetReads();
        std::vector<Step> withCache = walk(disks.volume(), cached);
        size_t cachedReads = disks.nodeReads();
        disks.resetReads();
        std::vector<Step> withoutCache = walk(disks.volume(), uncached, true);
        ASSERT_EQ(withCache.size(), withoutCache.size());
        for (size_t i = 0; i < withCache.size(); ++i) {
            EXPECT_EQ(withCache[i].name, withoutCache[i].name);
            EXPECT_EQ(withCache[i].counter, withoutCache[i].counter);
            EXPECT_EQ(withCache[i].writeTime, withoutCache[i].writeTime);
        }
        if (disks.directory(path).levels > 2) {
            EXPECT_GT(disks.nodeReads(), cachedReads);
        }
    }
}

TEST(DirectoryWalk, EmptyingTheCacheBeforeDotDotLosesItsTimeStamp)
{
    MountedVolume disks(walkDisk(), MountedVolume::allVolumes);
    DirectoryPosition position = opened(disks, disks.directory("ONE"));
    std::vector<Step> steps = walk(disks.volume(), position, true);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0].writeTime, disks.directory("ONE").time);
    EXPECT_EQ(steps[1].writeTime, disks.directory("ONE").time);  // the cache is dropped only after ".."

    DirectoryPosition dropped = opened(disks, disks.directory("ONE"));
    EntryBuffer buffer;
    ASSERT_NE(nextDirEntry(disks.volume(), dropped, buffer), nullptr);
    buffer.reset();
    dropped.cachedPrefix = 0;
    dropped.cachedNode = 0;
    dropped.dotTime = 0;
    DirEntry* dotDot = nextDirEntry(disks.volume(), dropped, buffer);
    ASSERT_NE(dotDot, nullptr);
    EXPECT_EQ(nameOf(*dotDot), "..");
    EXPECT_EQ(dotDot->writeTime, 0u);
    buffer.reset();
}

// Resuming from rootNode and counter alone, the cache empty: the position of
// every reachable entry gives that entry, and the node a prefix names is
// the manifest's node with those digits.
TEST(DirectoryWalk, EveryPositionResumesAtItsEntry)
{
    MountedVolume disks(walkDisk(), MountedVolume::allVolumes);
    const mkhpfs::DirectoryRecord& directory = disks.directory("WIDE");
    ASSERT_EQ(directory.levels, 3);
    const std::pair<std::vector<int>, uint16_t> examples[] = {{{3, 2}, 194}, {{2, 4, 1}, 8449}};
    for (const auto& example : examples) {
        const mkhpfs::ListingRecord* entry = dirtest::listingEntryAt(directory, example.first);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->position);
        EXPECT_EQ(*entry->position, example.second);
    }
    for (const mkhpfs::ListingRecord& entry : directory.listing) {
        if (!entry.position) continue;
        SCOPED_TRACE(entry.name);
        DirectoryPosition position{directory.rootNode, 0, 0, *entry.position, 0};
        EntryBuffer buffer;
        DirEntry* found = nextDirEntry(disks.volume(), position, buffer);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(nameOf(*found), entry.name);
        buffer.reset();

        std::vector<int> nodeDigits(entry.digits.begin(), entry.digits.end() - 1);
        DirectoryPosition fresh{directory.rootNode, 0, 0, 0, 0};
        uint32_t node = nodeForPosition(disks.volume(), fresh, static_cast<uint32_t>(*entry.position >> 6));
        bool known = false;
        for (const mkhpfs::DirNodeRecord& record : directory.nodes)
            if (record.digits == nodeDigits) {
                EXPECT_EQ(node, record.sector);
                known = true;
            }
        EXPECT_TRUE(known);
        if (!nodeDigits.empty()) {
            EXPECT_EQ(fresh.cachedPrefix, static_cast<uint32_t>(*entry.position >> 6));
            EXPECT_EQ(fresh.cachedNode, node);
        }
    }
}

// A third level below the root node's 16th entry, and a fourth level, have
// no position: the walk passes over those subtrees, lists everything else
// once, and ends.
TEST(DirectoryWalk, TreesBeyondTheCounterListEveryReachableEntryOnce)
{
    MountedVolume disks(walkDisk(), MountedVolume::allVolumes);
    for (const char* path : {"WIDE", "DEEP"}) {
        SCOPED_TRACE(path);
        const mkhpfs::DirectoryRecord& directory = disks.directory(path);
        ASSERT_GT(dirtest::unreachableCount(directory), 0u);
        DirectoryPosition position = opened(disks, directory);
        std::vector<std::string> names = namesOf(walk(disks.volume(), position));
        std::set<std::string> distinct(names.begin(), names.end());
        EXPECT_EQ(distinct.size(), names.size());
        EXPECT_EQ(names.size(), 2 + directory.listing.size() - dirtest::unreachableCount(directory));
    }
}

TEST(DirectoryWalk, OpenRefusesBadSectorsAndReportsBadFileNodes)
{
    MountedVolume disks(walkDisk(), MountedVolume::allVolumes);
    const DirectoryPosition before{11, 22, 33, 44, 55};
    for (uint32_t sector : {0u, disks.volume().sectorCount, 0xFFFFFFFFu}) {
        DirectoryPosition position = before;
        openDirectory(disks.volume(), position, sector);
        EXPECT_EQ(position.rootNode, before.rootNode);
        EXPECT_EQ(position.cachedPrefix, before.cachedPrefix);
        EXPECT_EQ(position.cachedNode, before.cachedNode);
        EXPECT_EQ(position.counter, before.counter);
    }
    EXPECT_EQ(disks.pc().console().lines(), std::vector<std::string>(3, "MORVANE: Bad directory sector number!"));
    EXPECT_EQ(disks.biosReads(), 0u);

    // A sector that holds no FileNode: a DirectoryNode of the volume.
    disks.pc().console().clear();
    DirectoryPosition position = before;
    openDirectory(disks.volume(), position, disks.directory("ONE").rootNode);
    EXPECT_EQ(position.rootNode, 0u);
    EXPECT_EQ(position.cachedNode, 0u);
    EXPECT_EQ(position.cachedPrefix, before.cachedPrefix);
    EXPECT_EQ(position.counter, positionOpenFailed);
    EXPECT_EQ(disks.pc().console().lines(),
              (std::vector<std::string>{"MORVANE: Bad file node!", "MORVANE: No directory file node!"}));
    for (int i = 0; i < 3; ++i) {
        EntryBuffer buffer;
        EXPECT_EQ(nextDirEntry(disks.volume(), position, buffer), nullptr);
        EXPECT_FALSE(buffer);
        EXPECT_EQ(position.counter, positionOpenFailed);
    }
}

TEST(DirectoryWalk, UnreadableNodeIsPassedOverAsAnEmptyOne)
{
    struct Case {
        const char* damage;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"unreadable path=TREE part=dnode node=1", {".", "..", "M", "X", "Y"}},
        {"unreadable path=TREE part=dnode node=2", {".", "..", "M", "A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        MountedVolume disks(damagedDisk(c.damage), MountedVolume::allVolumes);
        DirectoryPosition position = opened(disks, disks.directory("TREE"));
        EXPECT_EQ(namesOf(walk(disks.volume(), position)), c.names);
        EXPECT_EQ(disks.pc().console().lines(), std::vector<std::string>{"MORVANE: Disk read error!"});
    }
}

// A root node or downNode sector that puts the node, or part of it, past the
// volume's end is refused like a bad node, without a read: the walk goes on
// with the parent's next entry, or has nothing to give.
TEST(DirectoryWalk, NodesPastTheVolumeAreRefusedWithoutARead)
{
    struct Case {
        const char* what;
        uint32_t beyondEnd;  // the node's sector is the volume's sector count minus this
        bool rootNode;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a downNode past the end", 0, false, {".", "..", "M", "X", "Y"}},
        {"a downNode whose last sectors lie past the end", 2, false, {".", "..", "M", "X", "Y"}},
        {"a root node past the end", 0, true, {".", ".."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto built = testdisks::copyOf(*damagedDisk("dirty"));
        const mkhpfs::VolumeManifest& manifest = built->manifest.volumes[0];
        const mkhpfs::DirectoryRecord& tree = *manifest.directory("TREE");
        const mkhpfs::NodeEntryRecord& m = tree.nodes.at(0).entries.at(0);
        ASSERT_EQ(m.name, "M");
        const uint64_t at =
            c.rootNode ? tree.fileNode * 512ull + 72 : tree.nodes[0].sector * 512ull + m.offset + m.length - 4;
        testdisks::writeLe32(built->images[0], manifest.start * 512 + at, manifest.sectorCount - c.beyondEnd);

        MountedVolume disks(built, MountedVolume::allVolumes);
        DirectoryPosition position = opened(disks, tree);
        EXPECT_EQ(namesOf(walk(disks.volume(), position)), c.names);
        EXPECT_EQ(disks.pc().console().lines(), std::vector<std::string>{"MORVANE: Bad directory node!"});
        for (const sim::DiskCall& read : disks.pc().disks().reads())
            EXPECT_LE(read.sector + read.count, manifest.start + manifest.sectorCount) << read;
    }
}

// A downNode that leads back to the root node is not followed: every entry
// comes out at most once and the walk ends.
TEST(DirectoryWalk, DownNodeLoopIsNotFollowed)
{
    MountedVolume disks(damagedDisk("downnode-loop path=TREE"), MountedVolume::allVolumes);
    DirectoryPosition position = opened(disks, disks.directory("TREE"));
    EXPECT_EQ(namesOf(walk(disks.volume(), position)), (std::vector<std::string>{".", "..", "M", "X", "Y"}));
}

TEST(DirectoryWalk, NoBufferForADotEntryYieldsNothingAndKeepsThePosition)
{
    MountedVolume disks(walkDisk(), MountedVolume::allVolumes);
    DirectoryPosition position = opened(disks, disks.directory("ONE"));
    std::vector<void*> taken;
    while (void* block = heap::allocate(syntheticEntryBytes)) taken.push_back(block);
    const DirectoryPosition before = position;
    EntryBuffer buffer;
    EXPECT_EQ(nextDirEntry(disks.volume(), position, buffer), nullptr);
    EXPECT_FALSE(buffer);
    EXPECT_EQ(position.counter, before.counter);
    EXPECT_EQ(position.cachedPrefix, before.cachedPrefix);
    for (void* block : taken) heap::release(block);
    EXPECT_EQ(heap::liveBlockCount(), 0);
    EXPECT_EQ(namesOf(walk(disks.volume(), position)), (std::vector<std::string>{".", "..", "A", "B", "C"}));
}

}  // namespace
