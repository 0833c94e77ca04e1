// The node records over their buffers: the three loaders with their checks
// and error lines, directoryEntryAt over sound and damaged DirectoryNodes,
// directoryRootNode, the allocation tree view and the made-up entry buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hpfs/records.h"
#include "mounted_volume.h"
#include "platform/heap.h"

namespace {

using mkhpfs::DirNodeRecord;
using testdisks::volumeWith;

// Builds small HPFS volumes, some of them damaged, mounts them on a simulated PC and compares what
// the node readers return with the builder's manifest. Damage is made either by a line added to
// the volume text or by bytes patched into a copy of the built image. In both cases the manifest
// keeps describing the sound layout, so expected sectors, offsets and entry counts come from it
// even for broken nodes. Console text and the count of live heap blocks show whether a failure was
// reported as it should be and gave its memory back.
const char* const treeVolume = R"(
    file A.TXT size=100
    file B.TXT size=100
    file EIGHT.BIN size=20000 runs=8
    file FRAG.BIN size=100000 runs=50
    file DEEP.BIN size=400000 runs=500
    files BIG/F%03d.TXT count=120 size=10
    dir SUB
)";

// Built once and shared by the tests as const; a test that patches bytes must work on
// testdisks::copyOf of it.
std::shared_ptr<const mkhpfs::BuildResult> treeDisk()
{
    static std::shared_ptr<const mkhpfs::BuildResult> built = volumeWith(treeVolume);
    return built;
}

// The damage line goes after the file lines, in the same volume, so it can name any path of
// treeVolume.
std::shared_ptr<const mkhpfs::BuildResult> treeDiskWith(const std::string& damage)
{
    return volumeWith(std::string(treeVolume) + damage);
}

// Throws for an unknown path, so a misspelt name in a test ends that test instead of leading to a
// null record.
const mkhpfs::FileRecord& fileOf(const testdisks::MountedVolume& v, const std::string& path)
{
    const mkhpfs::FileRecord* f = v.manifest().file(path);
    if (f == nullptr) throw std::out_of_range("no file " + path);
    return *f;
}

const mkhpfs::DirectoryRecord& directoryOf(const testdisks::MountedVolume& v, const std::string& path)
{
    const mkhpfs::DirectoryRecord* d = v.manifest().directory(path);
    if (d == nullptr) throw std::out_of_range("no directory " + path);
    return *d;
}

std::string nameOf(const DirEntry& entry)
{
    // The length comes from the entry itself; the name is not taken to end in a zero byte.
    return std::string(reinterpret_cast<const char*>(entry.name()), entry.nameLength);
}

// Turns an entry pointer back into its byte offset in the node, which is how the manifest gives
// entry positions. The entry must lie in the given buffer.
size_t offsetIn(const void* buffer, const DirEntry* entry)
{
    return static_cast<size_t>(reinterpret_cast<const uint8_t*>(entry) - static_cast<const uint8_t*>(buffer));
}

enum class Kind { file, allocation, directory };

// Gives the three loaders one signature so a table can drive them. The caller owns a non-null
// result and returns it with heap::release.
void* load(Kind kind, const DiskLocation& location, uint32_t sector)
{
    switch (kind) {
    case Kind::file: return loadFileNode(location, sector);
    case Kind::allocation: return loadAllocationNode(location, sector);
    case Kind::directory: return loadDirectoryNode(location, sector);
    }
    return nullptr;
}

// A DirectoryNode takes 4 sectors of 512 bytes, 2048 in all; the other two kinds take one sector.
uint16_t sectorsOf(Kind kind) { return kind == Kind::directory ? 4 : 1; }

// A node of each kind on the tree disk.
uint32_t nodeSectorOf(Kind kind, const testdisks::MountedVolume& v)
{
    switch (kind) {
    case Kind::file: return fileOf(v, "A.TXT").fileNode;
    // FRAG.BIN has 50 runs, more than the 8 a FileNode holds, so it is sure to have an allocation
    // node.
    case Kind::allocation: return fileOf(v, "FRAG.BIN").allocationNodes.at(0).sector;
    case Kind::directory: return directoryOf(v, "").rootNode;
    }
    return 0;
}

// What one loader prints and how to break its node: noNode is the message for sector 0, badNode
// the one for a wrong signature. Both damage lines must hit the very node that nodeSectorOf
// returns, or the load would succeed.
struct LoaderCase {
    Kind kind;
    const char* noNode;
    const char* badNode;
    const char* damage;      // breaks the signature of the node nodeSectorOf names
    const char* unreadable;  // makes that node unreadable
};

const LoaderCase loaderCases[] = {
    {Kind::file, "No file node", "Bad file node", "damage fnode-signature path=A.TXT",
     "damage unreadable path=A.TXT part=fnode"},
    {Kind::allocation, "No allocation node", "Bad allocation node", "damage anode-signature path=FRAG.BIN index=0",
     "damage unreadable path=FRAG.BIN part=anode index=0"},
    {Kind::directory, "No directory node", "Bad directory node", "damage dnode-signature path=/",
     "damage unreadable path=/ part=dnode"},
};

// Wraps a message as the console shows it: "No file node" becomes "MORVANE: No file node!" with a
// carriage return and line feed.
std::string line(const char* message) { return std::string("MORVANE: ") + message + "!\r\n"; }

TEST(Loaders, ReadASoundNodeInOneCallIntoABufferOfItsOwn)
{
    for (const LoaderCase& c : loaderCases) {
        SCOPED_TRACE(c.noNode);
        testdisks::MountedVolume v(treeDisk(), 0, testdisks::MountLogs::kept);
        // Drops the reads made while mounting, so the log below holds the loader's own.
        v.pc().disks().resetLog();
        uint32_t sector = nodeSectorOf(c.kind, v);
        void* node = load(c.kind, v.location(), sector);
        ASSERT_NE(node, nullptr);
        // The whole list is compared, so a DirectoryNode must come in a single read of 4 sectors
        // and not in four reads of one. Loaders take sectors counted from the volume's start; the
        // disk call carries the absolute sector.
        EXPECT_EQ(v.pc().disks().reads(),
                  (std::vector<sim::DiskCall>{sim::DiskCall::read(0x80, v.absolute(sector), sectorsOf(c.kind))}));
        EXPECT_TRUE(v.console().empty());
        // The one live block is the node handed to the caller.
        EXPECT_EQ(heap::liveBlockCount(), 1);
        heap::release(node);
    }
}

TEST(Loaders, ReportSectorZeroWithoutReadingAndNoSectorWithoutALine)
{
    for (const LoaderCase& c : loaderCases) {
        SCOPED_TRACE(c.noNode);
        testdisks::MountedVolume v(treeDisk(), 0, testdisks::MountLogs::kept);
        v.pc().disks().resetLog();
        EXPECT_EQ(load(c.kind, v.location(), 0), nullptr);
        EXPECT_EQ(v.console(), line(c.noNode));
        // The console text accumulates, so after this second call it must still be just the single
        // line from sector 0.
        EXPECT_EQ(load(c.kind, v.location(), noSector), nullptr);
        EXPECT_EQ(v.console(), line(c.noNode)) << "no line for noSector";
        EXPECT_TRUE(v.pc().disks().log().empty());
    }
}

TEST(Loaders, RefuseAWrongSignatureOrAFailedReadWithOneLine)
{
    for (const LoaderCase& c : loaderCases) {
        SCOPED_TRACE(c.noNode);
        {
            testdisks::MountedVolume v(treeDiskWith(c.damage), 0, testdisks::MountLogs::kept);
            EXPECT_EQ(load(c.kind, v.location(), nodeSectorOf(c.kind, v)), nullptr);
            EXPECT_EQ(v.console(), line(c.badNode));
        }
        {
            testdisks::MountedVolume v(treeDiskWith(c.unreadable), 0, testdisks::MountLogs::kept);
            EXPECT_EQ(load(c.kind, v.location(), nodeSectorOf(c.kind, v)), nullptr);
            // The text is compared as a whole: a failed read gives the read error alone, with no
            // "Bad ... node" line after it.
            EXPECT_EQ(v.console(), line("Disk read error"));
        }
    }
}

TEST(Loaders, RefuseAnAllocationOrDirectoryNodeNamingAnotherSector)
{
    {
        testdisks::MountedVolume v(treeDiskWith("damage anode-self path=FRAG.BIN index=0"), 0,
                                   testdisks::MountLogs::kept);
        EXPECT_EQ(loadAllocationNode(v.location(), nodeSectorOf(Kind::allocation, v)), nullptr);
        EXPECT_EQ(v.console(), line("Bad allocation node"));
    }
    {
        // Nodes are counted from 0 in the damage text as in the manifest, so node=1 is
        // nodes.at(1). A second node is used here, not the root node.
        testdisks::MountedVolume v(treeDiskWith("damage dnode-self path=BIG node=1"), 0, testdisks::MountLogs::kept);
        EXPECT_EQ(loadDirectoryNode(v.location(), directoryOf(v, "BIG").nodes.at(1).sector), nullptr);
        EXPECT_EQ(v.console(), line("Bad directory node"));
    }
    // Both loads were refused after their sector had been read, so this shows that a refused
    // node's buffer is released.
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

// Copied to a free sector, a FileNode still loads (it names no sector of its
// own); an AllocationNode or DirectoryNode does not.
TEST(Loaders, TakeAFileNodeFromAnySectorButOtherNodesOnlyFromTheirOwn)
{
    auto built = testdisks::copyOf(*treeDisk());
    const mkhpfs::VolumeManifest& manifest = built->manifest.volumes[0];
    // The copies go to fixed places from here: the FileNode at +0, the AllocationNode at +1 and
    // the DirectoryNode at +4 to +7.
    uint32_t copies = manifest.sectorCount - 8;  // 4 free sectors near the end of the volume
    // Makes sure no extent in use overlaps the 8 sectors from copies on. With copies at 1000, an
    // extent of 10 sectors from 990 ends just before them and passes, while one from 991 would
    // reach sector 1000 and fail.
    for (const mkhpfs::Extent& e : manifest.extents) ASSERT_FALSE(e.start + e.count > copies && e.start < copies + 8);
    mkhpfs::DiskImage& image = built->images[0];
    const mkhpfs::FileRecord& file = *manifest.file("A.TXT");
    const mkhpfs::FileRecord& frag = *manifest.file("FRAG.BIN");
    image.writeSectors(manifest.start + copies, image.sector(manifest.start + file.fileNode).data(), 1);
    image.writeSectors(manifest.start + copies + 1,
                       image.sector(manifest.start + frag.allocationNodes[0].sector).data(), 1);
    image.writeSectors(manifest.start + copies + 4,
                       image.sector(manifest.start + manifest.directories[0].rootNode, 4).data(), 4);

    testdisks::MountedVolume v(built, 0, testdisks::MountLogs::kept);
    FileNode* node = loadFileNode(v.location(), copies);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(v.console().empty());
    heap::release(node);
    EXPECT_EQ(loadAllocationNode(v.location(), copies + 1), nullptr);
    EXPECT_EQ(loadDirectoryNode(v.location(), copies + 4), nullptr);
    // Comparing the whole text also shows that the FileNode's load added no line and that each
    // refusal added exactly one.
    EXPECT_EQ(v.console(), line("Bad allocation node") + line("Bad directory node"));
}

// Every entry of every node of a directory, in stored order, the end entry
// included; index 0 and every index past the end entry give nothing.
void expectEntriesOf(testdisks::MountedVolume& v, const DirNodeRecord& node, size_t wholeEntries)
{
    // The node record describes the sound node, even when the one on disk is damaged; wholeEntries
    // says how many leading entries the walk should still reach.
    SCOPED_TRACE(testing::Message() << "node " << node.sector);
    EntryBuffer buffer;
    EXPECT_EQ(directoryEntryAt(v.location(), node.sector, 0, buffer), nullptr);
    EXPECT_FALSE(buffer);
    // The record counts entries from 0 and directoryEntryAt from 1, so entries[0] is asked for as
    // index 1.
    for (size_t i = 0; i < wholeEntries; ++i) {
        const mkhpfs::NodeEntryRecord& expected = node.entries[i];
        DirEntry* entry = directoryEntryAt(v.location(), node.sector, static_cast<uint16_t>(i + 1), buffer);
        ASSERT_NE(entry, nullptr) << "entry " << i + 1;
        EXPECT_EQ(offsetIn(buffer.get(), entry), expected.offset);
        EXPECT_EQ(entry->entryFlags, expected.flags);
        EXPECT_EQ(nameOf(*entry), expected.name);
        // True only for the node's last entry, so when a damaged node is cut short no entry
        // reached may claim to be the end.
        EXPECT_EQ(entry->isEnd(), i + 1 == node.entries.size());
        if (!entry->isEnd()) {
            EXPECT_EQ(entry->fileNode, expected.fileNode);
        }
        // An entry without a down node is recorded with 0; downNode() is called only where the
        // flag says the entry has one.
        EXPECT_EQ(entry->hasDownNode() ? entry->downNode() : 0u, expected.downNode);
        // A found entry costs one block, the whole node it lies in; resetting the buffer before
        // the next round keeps the count at 1.
        EXPECT_EQ(heap::liveBlockCount(), 1);
        buffer.reset();
        EXPECT_FALSE(buffer);
    }
    // Runs from the first unreachable index to two past the sound node's end. For 5 entries of
    // which 1 is reachable, it asks for 2 to 7, which takes in the entries hidden by the damage.
    for (size_t past = wholeEntries + 1; past <= node.entries.size() + 2; ++past) {
        EXPECT_EQ(directoryEntryAt(v.location(), node.sector, static_cast<uint16_t>(past), buffer), nullptr) << past;
        EXPECT_FALSE(buffer);
    }
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST(DirectoryEntries, GiveEachEntryOfANodeByItsIndex)
{
    testdisks::MountedVolume v(treeDisk(), 0, testdisks::MountLogs::kept);
    for (const char* path : {"", "BIG", "SUB"}) {
        SCOPED_TRACE(path);
        for (const DirNodeRecord& node : directoryOf(v, path).nodes) expectEntriesOf(v, node, node.entries.size());
    }
    // Guards the test's own data: if BIG fitted in one level, no entry would have a down node and
    // that comparison would prove nothing.
    EXPECT_GT(directoryOf(v, "BIG").levels, 1) << "the walk meets downNodes";
    EXPECT_TRUE(v.console().empty());
}

TEST(DirectoryEntries, GiveNothingAndNoBufferForANodeThatDoesNotLoad)
{
    testdisks::MountedVolume v(treeDiskWith("damage dnode-signature path=/"), 0, testdisks::MountLogs::kept);
    EntryBuffer buffer;
    EXPECT_EQ(directoryEntryAt(v.location(), directoryOf(v, "").rootNode, 1, buffer), nullptr);
    EXPECT_FALSE(buffer);
    EXPECT_EQ(v.console(), line("Bad directory node"));
}

// firstFree patched to the start of an entry: that entry and all after it
// lie beyond the node's used part and are not visited.
TEST(DirectoryEntries, VisitNoEntryAtOrBeyondFirstFree)
{
    const auto plain = volumeWith(treeVolume);
    const DirNodeRecord& original = plain->manifest.volumes[0].directories[0].nodes[0];
    // cut is the number of entries left in use: the first value hides only the end entry, the
    // second leaves just the first entry.
    for (size_t cut : {original.entries.size() - 1, size_t{1}}) {
        SCOPED_TRACE(cut);
        auto built = testdisks::copyOf(*treeDisk());
        const DirNodeRecord& node = built->manifest.volumes[0].directories[0].nodes[0];
        // firstFree is the 32-bit value at byte 4 of the node. With the volume at sector 100 and
        // the node at 20 within it, it lies at 120 * 512 + 4 = 61444.
        testdisks::writeLe32(built->images[0], (built->manifest.volumes[0].start + node.sector) * 512 + 4,
                             node.entries[cut].offset);
        testdisks::MountedVolume v(built, 0, testdisks::MountLogs::kept);
        expectEntriesOf(v, node, cut);
    }
}

// Damaged nodes: the walk stays inside the 2048 bytes and ends at the last
// whole entry.
TEST(DirectoryEntries, EndADamagedNodeAtItsLastWholeEntry)
{
    struct Case {
        const char* damage;
        int wholeEntriesLost;  // counted from the node's end
        int entryLostFrom;     // 1-based, 0 when none
    };
    // In the first two cases firstFree is too large yet nothing is lost, as the end entry stops
    // the walk. A zero length loses that entry and all behind it, since the walk cannot step on.
    const Case cases[] = {
        {"damage firstfree-over path=BIG node=1", 0, 0},
        {"damage firstfree-over path=BIG node=1 value=0xFFFF", 0, 0},
        {"damage entry-past-end path=BIG node=1", 1, 0},
        {"damage entry-length-zero path=BIG node=1 entry=2", 0, 2},
        {"damage entry-length-zero path=BIG node=1 entry=1", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        testdisks::MountedVolume v(treeDiskWith(c.damage), 0, testdisks::MountLogs::kept);
        const DirNodeRecord& node = directoryOf(v, "BIG").nodes.at(1);
        // With n entries on record, entry-past-end leaves n - 1, entry=2 leaves 1, entry=1 leaves
        // none, and a firstFree that is too large leaves all n.
        size_t whole = c.entryLostFrom ? c.entryLostFrom - 1 : node.entries.size() - c.wholeEntriesLost;
        expectEntriesOf(v, node, whole);
        // Unlike a bad signature, a damaged entry ends the walk without a console line.
        EXPECT_TRUE(v.console().empty());
    }
}

// Entries whose bytes would run past the used part of the node: a name
// longer than its entry, an entry that crosses firstFree.
TEST(DirectoryEntries, TakeNoEntryThatCrossesTheUsedPartOrItsOwnLength)
{
    auto base = treeDisk();
    const mkhpfs::VolumeManifest& manifest = base->manifest.volumes[0];
    const DirNodeRecord& node = manifest.directory("BIG")->nodes.at(1);
    const uint64_t nodeByte = (manifest.start + node.sector) * 512;
    const mkhpfs::NodeEntryRecord& second = node.entries.at(1);
    // Keeps the patch below meaningful: the entry's real name must be well short of the 255 bytes
    // it will claim.
    ASSERT_LT(second.name.size(), 200u);

    for (int damage = 0; damage < 2; ++damage) {
        SCOPED_TRACE(damage == 0 ? "name longer than the entry" : "firstFree inside the entry");
        auto built = testdisks::copyOf(*base);
        mkhpfs::DiskImage& image = built->images[0];
        if (damage == 0) {
            const uint8_t longName = 0xFF;
            // Byte 30 of an entry is its name length and the name starts at byte 31, so 255 would
            // make the entry need 286 bytes, more than its own length allows.
            image.writeBytes(nodeByte + second.offset + 30, &longName, 1);
        } else {
            // The second entry now starts before firstFree but ends after it, so a check of the
            // start offset alone would wrongly accept it.
            testdisks::writeLe32(image, nodeByte + 4, second.offset + 8u);
        }
        testdisks::MountedVolume v(built, 0, testdisks::MountLogs::kept);
        expectEntriesOf(v, node, 1);
    }
}

// A node whose firstFree lies far beyond the node, with entries of 32 bytes
// (one-byte names) behind its end entry up to the node's end, and a last one
// of 64 bytes whose fixed part still lies inside the node. Returns the copy
// and sets the offset where the last entry starts and how many come before.
std::shared_ptr<mkhpfs::BuildResult> entriesBehindTheEnd(bool keepEndFlag, uint32_t& lastOffset, uint16_t& following)
{
    // Works on a copy, as the shared disk must stay sound for the other tests.
    auto built = testdisks::copyOf(*treeDisk());
    const mkhpfs::VolumeManifest& manifest = built->manifest.volumes[0];
    const DirNodeRecord& node = manifest.directory("BIG")->nodes.at(1);
    const uint64_t nodeByte = (manifest.start + node.sector) * 512;
    mkhpfs::DiskImage& image = built->images[0];
    const mkhpfs::NodeEntryRecord& end = node.entries.back();
    if (!keepEndFlag) {
        // Clears only the end flag, at byte 2 of the entry; its length stays, so a walk can step
        // over it to the added entries.
        const uint8_t flags = static_cast<uint8_t>(end.flags & ~entryIsEnd);
        image.writeBytes(nodeByte + end.offset + 2, &flags, 1);
    }
    // At 0xFFFF firstFree no longer limits the walk; only an end entry or the node's 2048 bytes
    // can.
    testdisks::writeLe32(image, nodeByte + 4, 0xFFFF);
    lastOffset = end.offset + end.length;
    following = 0;
    while (true) {
        // Entries of 32 bytes are added while at least 64 bytes remain, which leaves room for the
        // fixed part of the last one. From offset 1960, 88 bytes remain and a 32-byte entry fits;
        // from 1992 only 56 remain, so the last entry claims 64 and would end at 2056.
        uint16_t length = 2048 - lastOffset >= 64 ? 32 : 64;
        // The bytes not named are zero, so the added entries carry no flags: none is an end entry
        // or has a down node.
        uint8_t entry[32] = {static_cast<uint8_t>(length), 0};
        entry[30] = 1;
        entry[31] = 'Z';
        image.writeBytes(nodeByte + lastOffset, entry, 32);
        if (length == 64) break;
        lastOffset += length;
        ++following;
    }
    return built;
}

// The end entry ends the walk even where whole entries follow it.
TEST(DirectoryEntries, EndAtTheEndEntryWhateverFollowsIt)
{
    uint32_t lastOffset = 0;
    uint16_t following = 0;
    auto built = entriesBehindTheEnd(true, lastOffset, following);
    // With no whole entry behind the end entry, a walk that ran on would find nothing either and
    // the test would pass for the wrong reason.
    ASSERT_GT(following, 0);
    testdisks::MountedVolume v(built, 0, testdisks::MountLogs::kept);
    const DirNodeRecord& node = directoryOf(v, "BIG").nodes.at(1);
    // The helper also asks for the two indexes after the end entry, where a walk that ignored the
    // end flag would find the added entries.
    expectEntriesOf(v, node, node.entries.size());
}

// Without an end entry the walk goes on over whole entries to the node's
// end; the last entry, which would end past the node's 2048 bytes, is not
// taken.
TEST(DirectoryEntries, EndAtTheNodesEndWhenNoEntryEndsIt)
{
    uint32_t lastOffset = 0;
    uint16_t following = 0;
    auto built = entriesBehindTheEnd(false, lastOffset, following);
    // The last entry's first 32 bytes lie inside the node, so its claimed length is the only
    // ground for refusing it.
    ASSERT_GE(2048 - lastOffset, 32u);
    testdisks::MountedVolume v(built, 0, testdisks::MountLogs::kept);
    const DirNodeRecord& node = directoryOf(v, "BIG").nodes.at(1);
    // All recorded entries, the former end entry among them, plus the added whole ones: 20
    // recorded and 9 added make 29 the last index that gives an entry.
    const uint16_t whole = static_cast<uint16_t>(node.entries.size() + following);
    EntryBuffer buffer;
    DirEntry* former = directoryEntryAt(v.location(), node.sector, static_cast<uint16_t>(node.entries.size()), buffer);
    ASSERT_NE(former, nullptr);
    EXPECT_EQ(offsetIn(buffer.get(), former), node.entries.back().offset);
    EXPECT_FALSE(former->isEnd());
    buffer.reset();
    DirEntry* last = directoryEntryAt(v.location(), node.sector, whole, buffer);
    ASSERT_NE(last, nullptr);
    // The last entry found must end exactly where the oversized one starts, which shows that no
    // whole entry was skipped.
    EXPECT_EQ(offsetIn(buffer.get(), last) + last->entryLength, lastOffset);
    EXPECT_EQ(nameOf(*last), "Z");
    buffer.reset();
    for (uint16_t past = static_cast<uint16_t>(whole + 1); past < whole + 4; ++past)
        EXPECT_EQ(directoryEntryAt(v.location(), node.sector, past, buffer), nullptr) << past;
}

TEST(DirectoryRootNode, IsTheFirstRunOfTheDirectorysFileNode)
{
    testdisks::MountedVolume v(treeDisk(), 0, testdisks::MountLogs::kept);
    for (const mkhpfs::DirectoryRecord& d : v.manifest().directories) {
        SCOPED_TRACE(d.path);
        EXPECT_EQ(directoryRootNode(v.location(), d.fileNode), d.rootNode);
    }
    // directoryRootNode loads a FileNode to find the run and must release it before returning, as
    // it hands back only a sector number.
    EXPECT_EQ(heap::liveBlockCount(), 0);
    EXPECT_EQ(directoryRootNode(v.location(), noSector), 0u);
    EXPECT_TRUE(v.console().empty());
    EXPECT_EQ(directoryRootNode(v.location(), 0), 0u);
    EXPECT_EQ(v.console(), line("No file node"));
}

TEST(DirectoryRootNode, IsZeroForAFirstRunAtSectorZeroAsForAFailure)
{
    auto built = testdisks::copyOf(*treeDisk());
    const mkhpfs::VolumeManifest& manifest = built->manifest.volumes[0];
    const mkhpfs::DirectoryRecord& sub = *manifest.directory("SUB");
    // Overwrites the disk sector of the first run, at byte 72 of the FileNode, with 0.
    testdisks::writeLe32(built->images[0], (manifest.start + sub.fileNode) * 512 + 72, 0);
    testdisks::MountedVolume v(built, 0, testdisks::MountLogs::kept);
    EXPECT_EQ(directoryRootNode(v.location(), sub.fileNode), 0u);
    // The node itself loaded, so nothing is printed. A caller sees just 0 and must treat it as no
    // root node, whatever the cause.
    EXPECT_TRUE(v.console().empty());
}

// The tree view reads runs and branches where the node holds them.
TEST(AllocationTree, ShowsTheRunsAndBranchesOfEachNode)
{
    // The four files cover the tree's shapes: runs held in the FileNode, branches to allocation
    // nodes, and allocation nodes that themselves hold branches.
    testdisks::MountedVolume v(treeDisk(), 0, testdisks::MountLogs::kept);
    for (const char* path : {"A.TXT", "EIGHT.BIN", "FRAG.BIN", "DEEP.BIN"}) {
        SCOPED_TRACE(path);
        const mkhpfs::FileRecord& file = fileOf(v, path);
        FileNode* node = loadFileNode(v.location(), file.fileNode);
        ASSERT_NE(node, nullptr);
        AllocationTree tree = allocationTreeOf(*node);
        EXPECT_EQ(tree.isInternal(), file.fileNodeInternal);
        if (file.fileNodeInternal) {
            ASSERT_EQ(tree.entryCount(), file.fileNodeBranches.size());
            for (uint8_t i = 0; i < tree.entryCount(); ++i) {
                // The manifest stores a branch as a pair, the bound first and the sector of the
                // node below second.
                EXPECT_EQ(tree.branch(i).bound, file.fileNodeBranches[i].first);
                EXPECT_EQ(tree.branch(i).nodeSector, file.fileNodeBranches[i].second);
            }
        } else {
            ASSERT_EQ(tree.entryCount(), file.runs.size());
            for (uint8_t i = 0; i < tree.entryCount(); ++i) {
                EXPECT_EQ(tree.run(i).fileSector, file.runs[i].fileSector);
                EXPECT_EQ(tree.run(i).length, file.runs[i].length);
                EXPECT_EQ(tree.run(i).diskSector, file.runs[i].diskSector);
            }
        }
        // The tree is a view over the node, so the node is released only after the last use of the
        // tree.
        heap::release(node);
        for (const mkhpfs::AllocationNodeRecord& a : file.allocationNodes) {
            AllocationNode* anode = loadAllocationNode(v.location(), a.sector);
            ASSERT_NE(anode, nullptr);
            AllocationTree sub = allocationTreeOf(*anode);
            // The same view serves FileNodes and AllocationNodes, and each allocation node may
            // hold runs or branches whatever its parent holds.
            EXPECT_EQ(sub.isInternal(), a.internal);
            EXPECT_EQ(sub.entryCount(), a.internal ? a.branches.size() : a.runs.size());
            for (uint8_t i = 0; i < sub.entryCount(); ++i) {
                if (a.internal) {
                    EXPECT_EQ(sub.branch(i).bound, a.branches[i].first);
                    EXPECT_EQ(sub.branch(i).nodeSector, a.branches[i].second);
                } else {
                    EXPECT_EQ(sub.run(i).fileSector, a.runs[i].fileSector);
                    EXPECT_EQ(sub.run(i).diskSector, a.runs[i].diskSector);
                }
            }
            heap::release(anode);
        }
    }
}

// usedCount beyond what the node holds is cut to the node's room.
TEST(AllocationTree, CountsNoMoreEntriesThanTheNodeHolds)
{
    struct Case {
        const char* damage;
        const char* path;
        bool inAllocationNode;
        uint8_t capacity;
    };
    // A run takes 12 bytes and a branch 8, so the same room holds different counts: 96 bytes in a
    // FileNode are 8 runs or 12 branches, 480 in an AllocationNode are 40 runs or 60 branches. The
    // values 13 and 41 are just one too many, 200 and 255 far beyond.
    const Case cases[] = {
        {"damage usedcount-over path=EIGHT.BIN value=255", "EIGHT.BIN", false, 8},
        {"damage usedcount-over path=FRAG.BIN value=13", "FRAG.BIN", false, 12},
        {"damage usedcount-over path=FRAG.BIN node=anode index=0 value=41", "FRAG.BIN", true, 40},
        {"damage usedcount-over path=DEEP.BIN node=anode index=0 value=200", "DEEP.BIN", true, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        testdisks::MountedVolume v(treeDiskWith(c.damage), 0, testdisks::MountLogs::kept);
        const mkhpfs::FileRecord& file = fileOf(v, c.path);
        if (c.inAllocationNode) {
            AllocationNode* node = loadAllocationNode(v.location(), file.allocationNodes.at(0).sector);
            ASSERT_NE(node, nullptr);
            // The count must equal the full capacity: a value that is too large is cut down, not
            // taken as an empty tree, and the node still loads.
            EXPECT_EQ(allocationTreeOf(*node).entryCount(), c.capacity);
            heap::release(node);
        } else {
            FileNode* node = loadFileNode(v.location(), file.fileNode);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(allocationTreeOf(*node).entryCount(), c.capacity);
            heap::release(node);
        }
    }
}

TEST(SyntheticEntry, IsAZeroedBufferOfItsOwnReleasedOnce)
{
    sim::SimulatedPc pc;
    sim::prepareProgram(pc);
    EntryBuffer buffer;
    DirEntry* entry = newSyntheticEntry(buffer);
    ASSERT_NE(entry, nullptr);
    // The entry starts at byte 0 of its block, unlike an entry from a DirectoryNode, which lies
    // somewhere inside the node's buffer.
    EXPECT_EQ(static_cast<void*>(entry), buffer.get());
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer.get());
    EXPECT_TRUE(std::all_of(bytes, bytes + syntheticEntryBytes, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(heap::liveBlockCount(), 1);
    buffer.reset();
    EXPECT_FALSE(buffer);
    // Resetting an empty buffer must do nothing; a second release of the same block would show up
    // in releaseErrorCount below.
    buffer.reset();
    EXPECT_EQ(heap::liveBlockCount(), 0);
    EXPECT_EQ(heap::releaseErrorCount(), 0);

    // Uses up the heap in 16-byte blocks until allocation returns null, so that the next synthetic
    // entry cannot get its block and must leave the buffer empty.
    std::vector<void*> held;
    while (void* block = heap::allocate(16)) held.push_back(block);
    EXPECT_EQ(newSyntheticEntry(buffer), nullptr);
    EXPECT_FALSE(buffer);
    for (void* block : held) heap::release(block);
}

// A buffer handed in that still holds a block gives it back when the next
// entry's block is put in, keeps it when nothing is found, and the caller's
// scope gives back the last.
TEST(EntryBuffers, GiveBackWhatTheyHeldWhenTheNextBlockIsPutIn)
{
    testdisks::MountedVolume v(treeDisk(), 0, testdisks::MountLogs::kept);
    const DirNodeRecord& node = directoryOf(v, "").nodes.at(0);
    {
        EntryBuffer buffer;
        ASSERT_NE(newSyntheticEntry(buffer), nullptr);
        const void* synthetic = buffer.get();
        ASSERT_NE(directoryEntryAt(v.location(), node.sector, 1, buffer), nullptr);
        // The new address shows that the buffer now holds the node's block, and the count of 1
        // that the synthetic block was given back.
        EXPECT_NE(buffer.get(), synthetic);
        EXPECT_EQ(heap::liveBlockCount(), 1);
        const void* held = buffer.get();
        // Index 0 finds nothing, so the buffer keeps its earlier block. After a null result a
        // caller must not take the buffer to be empty or to belong to the last request.
        EXPECT_EQ(directoryEntryAt(v.location(), node.sector, 0, buffer), nullptr);
        EXPECT_EQ(buffer.get(), held);
        EXPECT_EQ(heap::liveBlockCount(), 1);
        ASSERT_NE(newSyntheticEntry(buffer), nullptr);
        EXPECT_EQ(heap::liveBlockCount(), 1);
    }
    // The inner scope has ended, so the buffer's destructor has released the last block, and no
    // block was released twice.
    EXPECT_EQ(heap::liveBlockCount(), 0);
    EXPECT_EQ(heap::releaseErrorCount(), 0);
}

}  // namespace
