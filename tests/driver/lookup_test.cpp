// Path lookup over builder volumes: names found case-blind through every
// level of a directory's B-tree, the directory and stop-before-last flags,
// long and odd components, and damaged trees that must end the search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hpfs/lookup.h"
#include "mkhpfs/names.h"
#include "mounted_volume.h"

namespace {

using testdisks::MountedVolume;

const std::string longName79(79, 'L');
const std::string longName80(80, 'M');

std::shared_ptr<const mkhpfs::BuildResult> lookupDisk()
{
    static auto built = testdisks::build(testdisks::oneVolumeDisk(R"(
    file DOCS/readme.txt size=900 content=text
    file "DOCS/caf\xe9.txt" size=300
    file "DOCS/\x80\x81\xfe.BIN" size=10
    file ONLY/ABC size=10
    file SUB/FILE.TXT size=700
    file SUB/DIR.TXT/INSIDE.TXT size=10
    file SUB/INNER/FILE.TXT size=100
    dir TWO nodefill=400
    files TWO/T%02d.DAT count=24 size=10
    dir DEEP nodefill=300
    files DEEP/F%03d.DAT count=150 size=10
    file )" + longName79 + R"( size=10
    file )" + longName80 + R"( size=10)"));
    return built;
}

std::string manifestPath(std::string path)
{
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

const mkhpfs::ListingRecord* listed(const mkhpfs::DirectoryRecord& directory, const std::string& name)
{
    for (const mkhpfs::ListingRecord& entry : directory.listing)
        if (mkhpfs::compareNames(entry.name, name) == 0) return &entry;
    return nullptr;
}

const mkhpfs::DirNodeRecord& nodeAt(const mkhpfs::DirectoryRecord& directory, const std::vector<int>& digits)
{
    for (const mkhpfs::DirNodeRecord& node : directory.nodes)
        if (node.digits == digits) return node;
    throw std::runtime_error("no node at these digits");
}

// The reads a lookup of name in the directory makes: its FileNode, then each
// DirectoryNode from the root node down to the one holding the entry.
void addReadsToFind(MountedVolume& v, const std::string& directoryPath, const std::string& name,
                    std::vector<sim::DiskCall>& reads)
{
    const mkhpfs::DirectoryRecord* directory = v.manifest().directory(directoryPath);
    ASSERT_NE(directory, nullptr) << directoryPath;
    reads.push_back(v.read(directory->fileNode, 1));
    const mkhpfs::ListingRecord* entry = listed(*directory, name);
    ASSERT_NE(entry, nullptr) << name;
    std::vector<int> digits;
    for (int digit : entry->digits) {
        reads.push_back(v.read(nodeAt(*directory, digits).sector, 4));
        digits.push_back(digit);
    }
}

// The fileNode of what a path names, from the manifest ("" is the root).
uint32_t fileNodeOf(MountedVolume& v, const std::string& path)
{
    std::string p = manifestPath(path);
    if (const mkhpfs::DirectoryRecord* d = v.manifest().directory(p)) return d->fileNode;
    if (const mkhpfs::FileRecord* f = v.manifest().file(p)) return f->fileNode;
    throw std::runtime_error("not in the manifest: " + p);
}

// Resolves a path, checks that the heap holds exactly the result buffer, and
// releases it; gives the result's fileNode or 0 for nothing.
uint32_t resolvedFileNode(const VolumeRecord& volume, const std::string& path, bool mustBeDirectory, bool leaveLast)
{
    EntryBuffer buffer;
    const PathRule rules = (mustBeDirectory ? PathRule::directoriesOnly : PathRule::anyEntry) |
                           (leaveLast ? PathRule::stopBeforeLast : PathRule::anyEntry);
    DirEntry* entry = resolvePath(volume, path.c_str(), rules, buffer);
    if (entry == nullptr) {
        EXPECT_FALSE(buffer);
        EXPECT_EQ(heap::liveBlockCount(), 0);
        return 0;
    }
    EXPECT_EQ(heap::liveBlockCount(), 1);
    const uint8_t* start = static_cast<const uint8_t*>(buffer.get());
    const uint8_t* at = reinterpret_cast<const uint8_t*>(entry);
    EXPECT_TRUE(at >= start && at < start + 2048);
    uint32_t fileNode = entry->fileNode;
    buffer.reset();
    EXPECT_EQ(heap::liveBlockCount(), 0);
    EXPECT_EQ(heap::releaseErrorCount(), 0);
    return fileNode;
}

TEST(Lookup, FindsNamesCaseBlindWithTheReadsOfItsPath)
{
    MountedVolume v(lookupDisk());
    ASSERT_TRUE(v.mounted());
    struct Case {
        std::string path;
        std::string stored;  // the manifest path of the entry
    } cases[] = {
        {"DOCS\\README.TXT", "DOCS/readme.txt"},
        {"docs\\readme.txt", "DOCS/readme.txt"},
        {"DOCS\\CAF\xe9.TXT", "DOCS/caf\xe9.txt"},
        {"DOCS\\\x80\x81\xfe.bin", "DOCS/\x80\x81\xfe.BIN"},
        {"SUB\\INNER\\FILE.TXT", "SUB/INNER/FILE.TXT"},
        {"ONLY\\ABC", "ONLY/ABC"},
        {longName79, longName79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        v.resetLogs();
        EXPECT_EQ(resolvedFileNode(v.volume(), c.path, false, false), fileNodeOf(v, c.stored));
        std::vector<sim::DiskCall> expected;
        std::string directory;
        size_t from = 0;
        for (size_t slash = c.stored.find('/');; slash = c.stored.find('/', from)) {
            std::string name = c.stored.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            addReadsToFind(v, directory, name, expected);
            if (slash == std::string::npos) break;
            directory = c.stored.substr(0, slash);
            from = slash + 1;
        }
        EXPECT_EQ(v.reads(), expected);
        EXPECT_TRUE(v.errorLines().empty());
    }
}

TEST(Lookup, NamesThatAreNotThereFindNothingWithoutALine)
{
    MountedVolume v(lookupDisk());
    ASSERT_TRUE(v.mounted());
    const char* paths[] = {
        "ONLY\\AB",            // sorts before ABC, which has no downNode
        "ONLY\\ABCD",          // sorts after ABC, before the end entry
        "ONLY\\ZZZZZZZZ.ZZZ",  // sorts before only the end entry, which has no downNode
        "DOCS\\CAF\xc9.TXT",   // bytes of 80h and above are never folded
        ".",
        "..",
        "SUB\\.",
        "SUB\\..",
        "NOPE",
        "NOPE\\FILE.TXT",
        "SUB\\FILE.TXT\\X",  // with the directory flag the file ends the walk
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(resolvedFileNode(v.volume(), path, true, false), 0u);
        EXPECT_TRUE(v.errorLines().empty());
    }
    // In a one-node directory a miss costs the directory's FileNode and its node.
    v.resetLogs();
    EXPECT_EQ(resolvedFileNode(v.volume(), "ONLY\\AB", false, false), 0u);
    std::vector<sim::DiskCall> expected;
    addReadsToFind(v, "", "ONLY", expected);
    const mkhpfs::DirectoryRecord* only = v.manifest().directory("ONLY");
    ASSERT_EQ(only->levels, 1);
    expected.push_back(v.read(only->fileNode, 1));
    expected.push_back(v.read(only->rootNode, 4));
    EXPECT_EQ(v.reads(), expected);
}

TEST(Lookup, EveryNameOfMultiLevelTreesIsFound)
{
    MountedVolume v(lookupDisk());
    ASSERT_TRUE(v.mounted());
    for (const char* name : {"TWO", "DEEP"}) {
        const mkhpfs::DirectoryRecord* directory = v.manifest().directory(name);
        ASSERT_NE(directory, nullptr);
        SCOPED_TRACE(name);
        EXPECT_GE(directory->levels, std::string(name) == "TWO" ? 2 : 3);
        for (const mkhpfs::ListingRecord& entry : directory->listing) {
            SCOPED_TRACE(entry.name);
            v.resetLogs();
            EXPECT_EQ(resolvedFileNode(v.volume(), std::string(name) + "\\" + entry.name, false, false),
                      fileNodeOf(v, entry.path));
            std::vector<sim::DiskCall> expected;
            addReadsToFind(v, "", name, expected);
            addReadsToFind(v, name, entry.name, expected);
            EXPECT_EQ(v.reads(), expected);
        }
    }
}

TEST(Lookup, ANameAfterEveryEntryOfTheRootNodeDescendsThroughTheEndEntry)
{
    MountedVolume v(lookupDisk());
    ASSERT_TRUE(v.mounted());
    const mkhpfs::DirectoryRecord* two = v.manifest().directory("TWO");
    const mkhpfs::DirNodeRecord& root = nodeAt(*two, {});
    int endIndex = static_cast<int>(root.entries.size());
    ASSERT_EQ(root.entries.back().flags & 0x0C, 0x0C);  // the end entry, with a downNode
    int below = 0;
    for (const mkhpfs::ListingRecord& entry : two->listing) {
        if (entry.digits.size() != 2 || entry.digits[0] != endIndex) continue;
        ++below;
        v.resetLogs();
        EXPECT_EQ(resolvedFileNode(v.volume(), "TWO\\" + entry.name, false, false), fileNodeOf(v, entry.path));
        std::vector<sim::DiskCall> reads = v.reads();
        ASSERT_EQ(reads.size(), 5u);
        EXPECT_EQ(reads[4], v.read(root.entries.back().downNode, 4));
    }
    EXPECT_GT(below, 0);
}

TEST(Lookup, DirectoryFlagAndStopBeforeLastComponent)
{
    MountedVolume v(lookupDisk());
    ASSERT_TRUE(v.mounted());
    uint32_t root = v.volume().rootFnode;
    struct Case {
        const char* path;
        bool mustBeDirectory;
        bool leaveLast;
        std::string result;  // the manifest path of the entry, "" for the root, "-" for nothing
    } cases[] = {
        {"", false, false, ""},
        {"", true, false, ""},
        {"", true, true, ""},
        {"SUB", true, false, "SUB"},
        {"SUB\\FILE.TXT", false, false, "SUB/FILE.TXT"},
        {"SUB\\FILE.TXT", true, false, "-"},
        {"SUB\\DIR.TXT", true, false, "SUB/DIR.TXT"},
        {"SUB\\DIR.TXT\\INSIDE.TXT", false, false, "SUB/DIR.TXT/INSIDE.TXT"},
        {"SUB\\INNER\\FILE.TXT", false, true, "SUB/INNER"},
        {"SUB\\INNER\\FILE.TXT", true, true, "SUB/INNER"},
        {"SUB\\INNER\\NOSUCH.TXT", true, true, "SUB/INNER"},
        {"SUB\\FILE.TXT\\X", true, true, "-"},
        {"FILE.TXT", true, true, ""},
        {"SUB\\", false, false, "SUB"},
        {"SUB\\", true, true, "SUB"},
        {"SUB\\\\FILE.TXT", false, false, "-"},
        {"SUB\\\\FILE.TXT", true, true, "SUB"},
        {"\\SUB", false, false, "-"},
        {"\\SUB", false, true, ""},
        {"NOPE\\FILE.TXT", true, true, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.mustBeDirectory ? " directory" : "") + (c.leaveLast ? " leave" : ""));
        uint32_t expected = c.result == "-" ? 0 : c.result.empty() ? root : fileNodeOf(v, c.result);
        EXPECT_EQ(resolvedFileNode(v.volume(), c.path, c.mustBeDirectory, c.leaveLast), expected);
    }
    // The empty path is the synthetic root entry, made without a read.
    v.resetLogs();
    EntryBuffer buffer;
    DirEntry* entry = resolvePath(v.volume(), "", PathRule::directoriesOnly, buffer);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(static_cast<void*>(entry), buffer.get());
    EXPECT_EQ(entry->fileNode, root);
    buffer.reset();
    EXPECT_TRUE(v.reads().empty());
}

// A file on the way of a path is no directory: the path stops there without
// reading the file's data as a DirectoryNode and without a line, and says a
// directory of it is missing (DOS's "path not found"); a missing last
// component says the name is missing.
TEST(Lookup, AFileOnTheWayStopsThePathSilentlyAsAMissingDirectory)
{
    MountedVolume v(lookupDisk());
    ASSERT_TRUE(v.mounted());
    const mkhpfs::FileRecord* file = v.manifest().file("SUB/FILE.TXT");
    struct Case {
        const char* path;
        PathMiss miss;
    };
    const Case cases[] = {
        {"SUB\\FILE.TXT\\X", PathMiss::directory},
        {"SUB\\FILE.TXT\\X\\Y", PathMiss::directory},
        {"NOSUCH\\X", PathMiss::directory},
        {"SUB\\NOSUCH", PathMiss::lastComponent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EntryBuffer buffer;
        PathMiss miss = c.miss == PathMiss::directory ? PathMiss::lastComponent : PathMiss::directory;
        EXPECT_EQ(resolvePath(v.volume(), c.path, PathRule::anyEntry, buffer, &miss), nullptr);
        EXPECT_FALSE(buffer);
        EXPECT_EQ(miss, c.miss);
        EXPECT_TRUE(v.errorLines().empty());
        for (const auto& read : v.reads()) EXPECT_NE(read, v.read(file->runs.at(0).diskSector, 4));
    }
}

// Every node ends with an entry named FFh; the one-byte name FFh (a name DOS
// accepts) is looked for like any other and finds nothing there, while a
// name that begins with FFh (written into the image: the builder makes none)
// is found where it is, last of its directory.
TEST(Lookup, TheEndEntryOfANodeMatchesNoName)
{
    auto patched = testdisks::copyOf(*testdisks::build(
        testdisks::oneVolumeDisk("    file D/A.TXT size=10\n    file D/ZZ size=20\n    file E/A.TXT size=30")));
    const mkhpfs::VolumeManifest& volume = patched->manifest.volumes.at(0);
    const mkhpfs::DirNodeRecord& node = volume.directory("D")->nodes.at(0);
    const mkhpfs::NodeEntryRecord* last = nullptr;
    for (const mkhpfs::NodeEntryRecord& e : node.entries)
        if (e.name == "ZZ") last = &e;
    ASSERT_NE(last, nullptr);
    const uint64_t nameByte = (volume.start + node.sector) * 512 + last->offset + sizeof(DirEntry);
    std::vector<uint8_t> sector = patched->images.at(0).sector(nameByte / 512);
    sector[nameByte % 512] = 0xFF;
    patched->images.at(0).writeSectors(nameByte / 512, sector.data(), 1);
    MountedVolume v(patched);
    ASSERT_TRUE(v.mounted());
    for (const char* path : {"\xFF", "D\\\xFF", "E\\\xFF"}) {
        SCOPED_TRACE(path);
        EntryBuffer buffer;
        PathMiss miss = PathMiss::directory;
        EXPECT_EQ(resolvePath(v.volume(), path, PathRule::anyEntry, buffer, &miss), nullptr);
        EXPECT_FALSE(buffer);
        EXPECT_EQ(miss, PathMiss::lastComponent);
    }
    EXPECT_EQ(resolvedFileNode(v.volume(), "D\\\xFFZ", false, false), last->fileNode);
    EXPECT_TRUE(v.errorLines().empty());
}

TEST(Lookup, ComponentsTooLongForTheBufferFindNothingAndReadNothing)
{
    MountedVolume v(lookupDisk());
    ASSERT_TRUE(v.mounted());
    uint32_t sub = fileNodeOf(v, "SUB");
    struct Case {
        std::string path;
        bool leaveLast;
        uint32_t expected;
        size_t reads;  // BIOS reads the walk makes before it stops
    } cases[] = {
        {longName80, false, 0, 0},
        {std::string(300, 'X'), false, 0, 0},
        {"SUB\\" + std::string(200, 'Y') + "\\FILE.TXT", false, 0, 2},
        {"SUB\\\\" + std::string(90, 'Z'), false, 0, 2},
        {"SUB\\" + longName80, true, sub, 2},  // the last component is never copied
        {longName80 + "\\X", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 12) + "... length " + std::to_string(c.path.size()));
        v.resetLogs();
        EXPECT_EQ(resolvedFileNode(v.volume(), c.path, false, c.leaveLast), c.expected);
        EXPECT_EQ(v.reads().size(), c.reads);
        EXPECT_TRUE(v.errorLines().empty());
    }
    // The 80-character name stands in the directory, yet no lookup reaches it.
    EXPECT_NE(listed(*v.manifest().directory(""), longName80), nullptr);
}

// A directory of three levels and more whose downNode at one entry leads
// back to the tree's root node.
std::shared_ptr<const mkhpfs::BuildResult> deepTreeThatLoops()
{
    static const auto built = testdisks::build(testdisks::oneVolumeDisk(R"(
    dir DEEP nodefill=300
    files DEEP/F%03d.DAT count=150 size=10
    damage downnode-loop path=DEEP)"));
    return built;
}

TEST(Lookup, DownNodeLeadingBackToTheRootEndsTheSearch)
{
    MountedVolume v(deepTreeThatLoops());
    ASSERT_TRUE(v.mounted());
    const mkhpfs::DirectoryRecord* deep = v.manifest().directory("DEEP");
    ASSERT_GE(deep->levels, 3);
    const mkhpfs::DamageRecord& damage = v.manifest().damage.at(0);
    // The entry whose downNode was turned back to the root node.
    std::vector<int> cut;
    for (const mkhpfs::DirNodeRecord& node : deep->nodes)
        for (size_t i = 0; i < node.entries.size(); ++i)
            if (node.sector == damage.sector && node.entries[i].offset + node.entries[i].length - 4u == damage.offset) {
                cut = node.digits;
                cut.push_back(static_cast<int>(i + 1));
            }
    ASSERT_FALSE(cut.empty());
    int lost = 0;
    for (const mkhpfs::ListingRecord& entry : deep->listing) {
        SCOPED_TRACE(entry.name);
        bool belowCut = entry.digits.size() > cut.size() && std::equal(cut.begin(), cut.end(), entry.digits.begin());
        lost += belowCut;
        v.resetLogs();
        EXPECT_EQ(resolvedFileNode(v.volume(), "DEEP\\" + entry.name, false, false),
                  belowCut ? 0u : fileNodeOf(v, entry.path));
        // Never more than one pass down the tree.
        EXPECT_LE(v.reads().size(), 3u + static_cast<size_t>(deep->levels));
    }
    EXPECT_GT(lost, 0);
}

// A name of 80h and above that the descent does not find makes the lookup
// search the whole tree; in a tree whose downNode leads back to the root that
// search ends too, having loaded each node at most once for itself and once
// for each child it came back from, and finds what the loop leaves reachable.
TEST(Lookup, TheWholeTreeSearchEndsInATreeThatLoops)
{
    MountedVolume v(deepTreeThatLoops());
    ASSERT_TRUE(v.mounted());
    const mkhpfs::DirectoryRecord* deep = v.manifest().directory("DEEP");
    size_t downNodes = 0;
    for (const mkhpfs::DirNodeRecord& node : deep->nodes)
        for (const mkhpfs::NodeEntryRecord& e : node.entries) downNodes += e.downNode != 0;
    v.resetLogs();
    EXPECT_EQ(resolvedFileNode(v.volume(), "DEEP\\F\x82.DAT", false, false), 0u);
    EXPECT_LE(v.reads().size(), 3u + deep->levels + deep->nodes.size() + downNodes);
    EXPECT_GT(v.reads().size(), deep->nodes.size() / 2) << "the search went through the tree";
}

TEST(Lookup, NodePointersPastTheVolumeAreNeverRead)
{
    const mkhpfs::VolumeManifest& volume = lookupDisk()->manifest.volumes.at(0);
    uint32_t past = volume.sectorCount + 7;
    // SUB's entry in the root directory names a FileNode past the end, and
    // the root node of TWO leads past it through its first downNode.
    const mkhpfs::DirNodeRecord& rootNode = volume.directory("")->nodes.at(0);
    const mkhpfs::DirNodeRecord& twoNode = volume.directory("TWO")->nodes.at(0);
    std::vector<testdisks::Patch> patches;
    for (const mkhpfs::NodeEntryRecord& entry : rootNode.entries)
        if (entry.name == "SUB") patches.push_back({rootNode.sector, entry.offset + 4u, past});
    const mkhpfs::NodeEntryRecord& first = twoNode.entries.at(0);
    ASSERT_NE(first.flags & 0x04, 0);
    patches.push_back({twoNode.sector, first.offset + first.length - 4u, past});
    ASSERT_EQ(patches.size(), 2u);
    MountedVolume v(testdisks::patchedCopy(*lookupDisk(), patches));
    ASSERT_TRUE(v.mounted());
    // A name in the subtree of that first entry.
    const mkhpfs::ListingRecord* found = nullptr;
    for (const mkhpfs::ListingRecord& entry : volume.directory("TWO")->listing)
        if (entry.digits.size() == 2 && entry.digits[0] == 1) found = &entry;
    ASSERT_NE(found, nullptr);
    const mkhpfs::ListingRecord& below = *found;
    struct Case {
        std::string path;
        std::vector<std::string> lines;
    } cases[] = {
        {"SUB\\FILE.TXT", {"MORVANE: Bad file node!", "MORVANE: No directory node!"}},
        {"TWO\\" + below.name, {"MORVANE: Bad directory node!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        v.resetLogs();
        EXPECT_EQ(resolvedFileNode(v.volume(), c.path, false, false), 0u);
        EXPECT_EQ(v.errorLines(), c.lines);
        testdisks::expectNoReadOutside(v);
    }

    // A DirectoryNode is 4 sectors: one that starts 2 sectors before the end
    // lies half past it.
    MountedVolume half(testdisks::patchedCopy(
        *lookupDisk(), {{twoNode.sector, first.offset + first.length - 4u, volume.sectorCount - 2}}));
    ASSERT_TRUE(half.mounted());
    half.resetLogs();
    EXPECT_EQ(resolvedFileNode(half.volume(), "TWO\\" + below.name, false, false), 0u);
    EXPECT_EQ(half.errorLines(), std::vector<std::string>{"MORVANE: Bad directory node!"});
    testdisks::expectNoReadOutside(half);
}

TEST(Lookup, DamagedNodesAndUnreadableFileNodesEndTheWalkWithTheirLine)
{
    auto built = testdisks::build(testdisks::oneVolumeDisk(R"(
    file A/X.TXT size=10
    file B/Y.TXT size=10
    damage dnode-signature path=A
    damage fnode-signature path=B)"));
    MountedVolume v(built);
    ASSERT_TRUE(v.mounted());
    struct Case {
        const char* path;
        std::vector<std::string> lines;
    } cases[] = {
        {"A\\X.TXT", {"MORVANE: Bad directory node!"}},
        {"B\\Y.TXT", {"MORVANE: Bad file node!", "MORVANE: No directory node!"}},
        {"A", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        v.resetLogs();
        uint32_t expected = c.lines.empty() ? fileNodeOf(v, c.path) : 0;
        EXPECT_EQ(resolvedFileNode(v.volume(), c.path, false, false), expected);
        EXPECT_EQ(v.errorLines(), c.lines);
    }
}

}  // namespace
