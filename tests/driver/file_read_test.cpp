// Reading files over builder volumes: the bytes delivered and the exact BIOS
// calls of each kind of request, the one-run cache, allocation trees of every
// depth read whole, and damaged trees, runs and disks that must end a read
// without touching anything outside the file's own sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver_support.h"
#include "hpfs/file_read.h"
#include "mkhpfs/description_parser.h"
#include "mounted_volume.h"

namespace {

using driver::slice;
using testdisks::expectNoReadOutside;
using testdisks::MountedVolume;

// Conventional memory that nothing of the simulated PC uses.
constexpr FarPtr destinationBase = makeFarPtr(0x3000, 0x0000);
constexpr uint8_t untouched = 0xA5;

std::shared_ptr<const mkhpfs::BuildResult> readDisk()
{
    static auto built = testdisks::build(testdisks::oneVolumeDisk(R"(
    file TEXT1000.TXT size=1000 content=text
    file CONTIG.BIN size=1M
    file SPLIT.BIN size=2048 runs=1,2,1
    file ADJ.BIN size=2048 runs=2,2 adjacent
    file RUNS8.BIN size=40K runs=8
    file ONELEVEL.BIN size=200K runs=100
    file TWOLEVEL.BIN size=1M runs=600
    file BRANCHES.BIN size=20K runs=5 tree=1 perleaf=2)"));
    return built;
}

const mkhpfs::FileRecord& fileOf(MountedVolume& v, const std::string& path)
{
    const mkhpfs::FileRecord* file = v.manifest().file(path);
    if (file == nullptr) throw std::runtime_error("not in the manifest: " + path);
    return *file;
}

// The volume sector of a file sector, from the manifest's runs.
uint32_t diskSectorOf(const mkhpfs::FileRecord& file, uint32_t fileSector)
{
    for (const mkhpfs::Run& run : file.runs)
        if (fileSector - run.fileSector < run.length) return run.diskSector + (fileSector - run.fileSector);
    throw std::runtime_error("file sector beyond the runs");
}

ReadCursor cursorFor(const mkhpfs::FileRecord& file, uint32_t position = 0)
{
    return ReadCursor{VolumeSector::at(file.fileNode), BytePosition::at(position), file.size, {}, {}, {}};
}

// Runs readFile into a destination filled with a marker, checks that no byte
// outside the delivered ones changed and that the heap is balanced, and
// gives the delivered bytes.
std::vector<uint8_t> readInto(MountedVolume& v, ReadCursor& cursor, uint16_t count, uint16_t& result,
                              FarPtr destination = destinationBase)
{
    FarPtr linear = normalizeFarPtr(destination);  // for the test's own accesses
    v.pc().memory().fill(linear, 0xFFF0, untouched);
    sim::MemorySnapshot before = v.pc().snapshot();
    result = readFile(v.volume(), cursor, destination, count);
    sim::ByteRange delivered = sim::ByteRange::of(destination, result);
    for (const sim::ByteRange& changed : v.pc().changesSince(before, sim::ResidentData::excluded))
        EXPECT_TRUE(changed.begin >= delivered.begin && changed.end() <= delivered.end()) << changed;
    EXPECT_EQ(heap::liveBlockCount(), 0);
    EXPECT_EQ(heap::releaseErrorCount(), 0);
    std::vector<uint8_t> bytes(result);
    v.pc().memory().read(linear, bytes.data(), result);
    return bytes;
}

struct SectorRead {
    uint32_t fileSector;  // a data sector of the file, or fileNodeRead
    uint16_t count;
};
constexpr uint32_t fileNodeRead = 0xFFFFFFFFu;

TEST(FileRead, EachRequestShapeDeliversItsBytesWithItsBiosCalls)
{
    MountedVolume v(readDisk());
    ASSERT_TRUE(v.mounted());
    struct Case {
        const char* path;
        uint32_t position;
        uint16_t count;
        uint16_t result;
        std::vector<SectorRead> reads;
    } cases[] = {
        // Two partial sectors, both through the temporary sector.
        {"TEXT1000.TXT", 100, 600, 600, {{fileNodeRead, 1}, {0, 1}, {1, 1}}},
        // One whole sector: straight into the buffer.
        {"TEXT1000.TXT", 0, 512, 512, {{fileNodeRead, 1}, {0, 1}}},
        // More than is left: lowered to the end of the file.
        {"TEXT1000.TXT", 900, 5000, 100, {{fileNodeRead, 1}, {1, 1}}},
        {"TEXT1000.TXT", 1000, 10, 0, {}},
        {"TEXT1000.TXT", 4000, 10, 0, {}},
        {"TEXT1000.TXT", 0, 0, 0, {}},
        // One run, the request on a sector boundary: its four sectors in one call.
        {"CONTIG.BIN", 0, 2048, 2048, {{fileNodeRead, 1}, {0, 4}}},
        // 1 byte, 127 whole sectors in one call, then 510 bytes.
        {"CONTIG.BIN", 511, 65535, 65535, {{fileNodeRead, 1}, {0, 1}, {1, 127}, {128, 1}}},
        // Sector 0 alone, sectors 1 and 2 adjacent, 3 elsewhere: three calls;
        // the FileNode is read once, mapping the later runs takes it from the cache.
        {"SPLIT.BIN", 0, 2048, 2048, {{fileNodeRead, 1}, {0, 1}, {1, 2}, {3, 1}}},
        // Two runs adjacent on the volume: read with one call.
        {"ADJ.BIN", 0, 2048, 2048, {{fileNodeRead, 1}, {0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(c.position) + " for " + std::to_string(c.count));
        const mkhpfs::FileRecord& file = fileOf(v, c.path);
        ReadCursor cursor = cursorFor(file, c.position);
        v.resetLogs();
        uint16_t result = 0;
        std::vector<uint8_t> bytes = readInto(v, cursor, c.count, result);
        ASSERT_EQ(result, c.result);
        EXPECT_EQ(cursor.position.value, c.position + c.result);
        if (result > 0) {
            EXPECT_EQ(bytes, slice(file.expectedContent(), c.position, result));
        }
        std::vector<sim::DiskCall> expected;
        for (const SectorRead& r : c.reads)
            expected.push_back(r.fileSector == fileNodeRead ? v.read(file.fileNode, 1)
                                                            : v.read(diskSectorOf(file, r.fileSector), r.count));
        EXPECT_EQ(v.reads(), expected);
        EXPECT_TRUE(v.errorLines().empty());
    }
}

TEST(FileRead, ASecondReadInsideTheCachedRunLoadsNoFileNode)
{
    MountedVolume v(readDisk());
    ASSERT_TRUE(v.mounted());
    const mkhpfs::FileRecord& file = fileOf(v, "RUNS8.BIN");
    const mkhpfs::Run& first = file.runs.at(0);
    ASSERT_GE(first.length, 6u);
    ReadCursor cursor = cursorFor(file);
    uint16_t result = 0;
    readInto(v, cursor, 1024, result);
    ASSERT_EQ(result, 1024);
    EXPECT_EQ(cursor.runFileSector.value, first.fileSector);
    EXPECT_EQ(cursor.runDiskSector.value, first.diskSector);
    EXPECT_EQ(cursor.runLength.value, first.length);
    v.resetLogs();
    std::vector<uint8_t> bytes = readInto(v, cursor, 1500, result);
    ASSERT_EQ(result, 1500);
    EXPECT_EQ(bytes, slice(file.expectedContent(), 1024, 1500));
    EXPECT_EQ(v.reads(),
              (std::vector<sim::DiskCall>{v.read(first.diskSector + 2, 2), v.read(first.diskSector + 4, 1)}));
}

TEST(FileRead, TheDestinationIsNormalisedAfterTheFirstPiece)
{
    MountedVolume v(readDisk());
    ASSERT_TRUE(v.mounted());
    const mkhpfs::FileRecord& file = fileOf(v, "CONTIG.BIN");
    // The request runs far past the end of the segment it starts in.
    FarPtr destination = makeFarPtr(0x3000, 0xFE00);
    ReadCursor cursor = cursorFor(file, 3);
    uint16_t result = 0;
    std::vector<uint8_t> bytes = readInto(v, cursor, 40000, result, destination);
    ASSERT_EQ(result, 40000);
    EXPECT_EQ(bytes, slice(file.expectedContent(), 3, 40000));
}

// Maps file sector by file sector through the allocation tree.
TEST(FileRead, BranchesAreTakenByTheFirstBoundAboveTheSector)
{
    MountedVolume v(readDisk());
    ASSERT_TRUE(v.mounted());
    const mkhpfs::FileRecord& file = fileOf(v, "BRANCHES.BIN");
    ASSERT_TRUE(file.fileNodeInternal);
    ASSERT_GE(file.fileNodeBranches.size(), 2u);
    for (size_t b = 0; b + 1 < file.fileNodeBranches.size(); ++b) {
        uint32_t bound = file.fileNodeBranches[b].first;
        for (uint32_t sector : {bound - 1, bound}) {
            SCOPED_TRACE("sector " + std::to_string(sector));
            // A bound equal to the sector is passed over: the next branch holds it.
            uint32_t node = file.fileNodeBranches[sector < bound ? b : b + 1].second;
            ReadCursor cursor = cursorFor(file);
            v.resetLogs();
            EXPECT_EQ(mapFileSector(v.volume(), cursor, FileSector::at(sector)).value, diskSectorOf(file, sector));
            EXPECT_EQ(v.reads(), (std::vector<sim::DiskCall>{v.read(file.fileNode, 1), v.read(node, 1)}));
            EXPECT_EQ(heap::liveBlockCount(), 0);
        }
    }
}

void expectWholeFileRead(MountedVolume& v, const mkhpfs::FileRecord& file, uint16_t requestBytes)
{
    SCOPED_TRACE(file.path + " in requests of " + std::to_string(requestBytes));
    std::vector<uint8_t> content = file.expectedContent();
    ReadCursor cursor = cursorFor(file);
    v.resetLogs();
    std::vector<uint8_t> read;
    for (;;) {
        uint16_t result = 0;
        std::vector<uint8_t> bytes = readInto(v, cursor, requestBytes, result);
        if (result == 0) break;
        read.insert(read.end(), bytes.begin(), bytes.end());
        ASSERT_LE(read.size(), content.size());
    }
    EXPECT_EQ(cursor.position.value, file.size);
    EXPECT_TRUE(read == content);
    // Every node of the tree is read from the disk once at most, the FileNode
    // exactly once: mapping the next run takes the nodes from the cache.
    size_t fileNodeReads = 0;
    for (const sim::DiskCall& call : v.reads()) fileNodeReads += call == v.read(file.fileNode, 1);
    EXPECT_EQ(fileNodeReads, file.runs.empty() ? 0u : 1u);
    for (const mkhpfs::AllocationNodeRecord& node : file.allocationNodes) {
        std::vector<sim::DiskCall> reads = v.reads();
        EXPECT_LE(std::count(reads.begin(), reads.end(), v.read(node.sector, 1)), 1)
            << "AllocationNode " << node.sector;
    }
    EXPECT_TRUE(v.errorLines().empty());
}

TEST(FileRead, FilesOfEveryTreeDepthReadWholeMatchTheirContent)
{
    MountedVolume v(readDisk());
    ASSERT_TRUE(v.mounted());
    struct Case {
        const char* path;
        int levels;
    } cases[] = {{"RUNS8.BIN", 0}, {"ONELEVEL.BIN", 1}, {"TWOLEVEL.BIN", 2}, {"BRANCHES.BIN", 1}, {"ADJ.BIN", 0}};
    for (const Case& c : cases) {
        const mkhpfs::FileRecord& file = fileOf(v, c.path);
        ASSERT_EQ(file.treeLevels, c.levels) << c.path;
        for (uint16_t requestBytes : {32768, 65535, 3001, 512}) expectWholeFileRead(v, file, requestBytes);
    }
}

TEST(FileRead, TheSampleFragmentedFilesReadWhole)
{
    MountedVolume v(testdisks::sample());
    ASSERT_TRUE(v.mounted());
    for (const char* path : {"DATA/FRAG.BIN", "DATA/FORCED2.BIN", "DATA/ADJACENT.BIN"})
        expectWholeFileRead(v, fileOf(v, path), 32768);
}

// ---- Damage ---------------------------------------------------------------

TEST(FileRead, SectorsBeyondTheRunsEndTheReadAfterTheBytesThatExist)
{
    MountedVolume v(readDisk());
    ASSERT_TRUE(v.mounted());
    const mkhpfs::FileRecord& file = fileOf(v, "TEXT1000.TXT");
    // A size larger than the two sectors the runs hold.
    ReadCursor cursor = cursorFor(file);
    cursor.fileSize = 4000;
    uint16_t result = 0;
    std::vector<uint8_t> bytes = readInto(v, cursor, 4000, result);
    ASSERT_EQ(result, 1024);
    EXPECT_EQ(cursor.position.value, 1024u);
    std::vector<uint8_t> content = file.expectedContent();
    content.resize(1024, 0);  // the last sector beyond the file's end holds zeros
    EXPECT_EQ(bytes, content);
    EXPECT_EQ(v.errorLines(), (std::vector<std::string>{"MORVANE: Sector not found!"}));
    // The next request starts at the missing sector: nothing more.
    v.resetLogs();
    readInto(v, cursor, 4000, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(cursor.position.value, 1024u);
    EXPECT_EQ(v.errorLines(), (std::vector<std::string>{"MORVANE: Sector not found!"}));
    EXPECT_EQ(v.reads(), (std::vector<sim::DiskCall>{v.read(file.fileNode, 1)}));
}

// A copy of the read disk whose CONTIG.BIN run starts at the given sector.
std::shared_ptr<const mkhpfs::BuildResult> contigRunMovedTo(uint32_t diskSector, uint32_t& volumeSectors)
{
    const mkhpfs::VolumeManifest& volume = readDisk()->manifest.volumes.at(0);
    volumeSectors = volume.sectorCount;
    return testdisks::patchedCopy(*readDisk(), {{volume.file("CONTIG.BIN")->fileNode, 64 + 8, diskSector}});
}

TEST(FileRead, RunsReachingPastTheVolumeNeverReadOutsideIt)
{
    uint32_t sectors = readDisk()->manifest.volumes.at(0).sectorCount;
    {
        // The run's first two sectors are the volume's last two.
        auto built = contigRunMovedTo(sectors - 2, sectors);
        MountedVolume v(built);
        ASSERT_TRUE(v.mounted());
        ReadCursor cursor = cursorFor(fileOf(v, "CONTIG.BIN"));
        uint16_t result = 0;
        readInto(v, cursor, 8192, result);
        EXPECT_EQ(result, 1024);
        EXPECT_EQ(cursor.position.value, 1024u);
        EXPECT_EQ(v.errorLines(), (std::vector<std::string>{"MORVANE: Sector not found!"}));
        EXPECT_EQ(v.reads().back(), v.read(sectors - 2, 2));
        expectNoReadOutside(v);
    }
    for (uint32_t start : {sectors, sectors + 5, 0xFFFFFFF0u}) {
        SCOPED_TRACE(start);
        MountedVolume v(contigRunMovedTo(start, sectors));
        ASSERT_TRUE(v.mounted());
        const mkhpfs::FileRecord& file = fileOf(v, "CONTIG.BIN");
        ReadCursor cursor = cursorFor(file);
        uint16_t result = 0;
        readInto(v, cursor, 8192, result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(cursor.position.value, 0u);
        EXPECT_EQ(v.errorLines(), (std::vector<std::string>{"MORVANE: Sector not found!"}));
        EXPECT_EQ(v.reads(), (std::vector<sim::DiskCall>{v.read(file.fileNode, 1)}));
    }
}

TEST(FileRead, AFailedDiskReadKeepsTheBytesDeliveredBeforeIt)
{
    MountedVolume v(readDisk());
    ASSERT_TRUE(v.mounted());
    const mkhpfs::FileRecord& contig = fileOf(v, "CONTIG.BIN");
    const mkhpfs::FileRecord& text = fileOf(v, "TEXT1000.TXT");
    const mkhpfs::FileRecord& runs8 = fileOf(v, "RUNS8.BIN");
    ASSERT_EQ(runs8.runs.at(0).length, 10u);
    struct Case {
        const mkhpfs::FileRecord& file;
        uint32_t failingFileSector;
        uint32_t position;
        uint16_t count;
        uint16_t result;
    } cases[] = {
        {contig, 0, 0, 4096, 0},       // the first piece
        {contig, 5, 0, 4096, 512},     // the direct read of sectors 1 to 7
        {runs8, 12, 100, 8192, 5020},  // the second direct read, after sectors 1 to 9
        {text, 1, 100, 600, 412},      // the last piece
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.path + " failing at " + std::to_string(c.failingFileSector));
        uint32_t failing = v.volume().location.startSector + diskSectorOf(c.file, c.failingFileSector);
        v.pc().disks().disk(0x80).failReadsAt(failing);
        ReadCursor cursor = cursorFor(c.file, c.position);
        v.resetLogs();
        uint16_t result = 0;
        std::vector<uint8_t> bytes = readInto(v, cursor, c.count, result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(cursor.position.value, c.position + c.result);
        EXPECT_EQ(bytes, slice(c.file.expectedContent(), c.position, result));
        EXPECT_EQ(v.errorLines(), (std::vector<std::string>{"MORVANE: Disk read error!"}));
        v.pc().disks().disk(0x80).clearReadFailures();
    }
}

TEST(FileRead, DamagedAllocationTreesEndWithSectorNotFound)
{
    auto built = testdisks::build(testdisks::oneVolumeDisk(R"(
    file BADNODE.BIN size=200K runs=100
    file LOOP.BIN size=20K runs=5 tree=2 perleaf=2 perbranch=2
    file MISSING.BIN size=200K runs=100
    damage anode-signature path=BADNODE.BIN index=1
    damage branch-loop path=LOOP.BIN)"));
    MountedVolume v(built);
    ASSERT_TRUE(v.mounted());
    const mkhpfs::FileRecord& bad = fileOf(v, "BADNODE.BIN");
    const mkhpfs::FileRecord& loop = fileOf(v, "LOOP.BIN");
    const mkhpfs::AllocationNodeRecord* internal = nullptr;
    for (const mkhpfs::AllocationNodeRecord& node : loop.allocationNodes)
        if (node.internal && internal == nullptr) internal = &node;
    ASSERT_NE(internal, nullptr);
    struct Case {
        const mkhpfs::FileRecord& file;
        uint32_t position;
        std::vector<std::string> lines;
        std::vector<sim::DiskCall> reads;
    } cases[] = {
        {bad,
         bad.allocationNodes.at(1).runs.at(0).fileSector * 512,
         {"MORVANE: Bad allocation node!", "MORVANE: Sector not found!"},
         {v.read(bad.fileNode, 1), v.read(bad.allocationNodes.at(1).sector, 1)}},
        // The internal node's first branch leads back to itself.
        {loop, 0, {"MORVANE: Sector not found!"}, {v.read(loop.fileNode, 1), v.read(internal->sector, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.path);
        ReadCursor cursor = cursorFor(c.file, c.position);
        v.resetLogs();
        uint16_t result = 0;
        readInto(v, cursor, 4096, result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(cursor.position.value, c.position);
        EXPECT_EQ(cursor.runLength.value, 0u);
        EXPECT_EQ(v.errorLines(), c.lines);
        EXPECT_EQ(v.reads(), c.reads);
    }
    // A FileNode that cannot be loaded: its loader's line alone.
    ReadCursor cursor = ReadCursor{nullNode(), {}, 1000, {}, {}, {}};
    uint16_t result = 0;
    v.resetLogs();
    readInto(v, cursor, 100, result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(v.reads().empty());
    cursor.fileNode = VolumeSector::at(fileOf(v, "MISSING.BIN").allocationNodes.at(0).sector);
    readInto(v, cursor, 100, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(v.errorLines(), (std::vector<std::string>{"MORVANE: Bad file node!"}));
}

TEST(FileRead, NodePointersPastTheVolumeAreNeverRead)
{
    const mkhpfs::VolumeManifest& volume = readDisk()->manifest.volumes.at(0);
    const mkhpfs::FileRecord* branches = volume.file("BRANCHES.BIN");
    uint32_t past = volume.sectorCount + 3;
    // The FileNode's first branch leads past the end of the volume.
    MountedVolume v(testdisks::patchedCopy(*readDisk(), {{branches->fileNode, 64 + 4, past}}));
    ASSERT_TRUE(v.mounted());
    ReadCursor cursor = cursorFor(*branches);
    uint16_t result = 0;
    readInto(v, cursor, 1000, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(v.errorLines(),
              (std::vector<std::string>{"MORVANE: Bad allocation node!", "MORVANE: Sector not found!"}));
    EXPECT_EQ(v.reads(), (std::vector<sim::DiskCall>{v.read(branches->fileNode, 1)}));
    // A FileNode past the end of the volume.
    v.resetLogs();
    cursor = ReadCursor{VolumeSector::at(past), {}, 1000, {}, {}, {}};
    readInto(v, cursor, 1000, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(v.errorLines(), (std::vector<std::string>{"MORVANE: Bad file node!"}));
    EXPECT_TRUE(v.reads().empty());
}

TEST(FileRead, UsedCountsAboveTheNodesRoomReadOnlyTheEntriesThatFit)
{
    auto built = testdisks::build(testdisks::oneVolumeDisk(R"(
    file RUNS8.BIN size=40K runs=8
    file LEAF.BIN size=200K runs=100 perleaf=40
    damage usedcount-over path=RUNS8.BIN
    damage usedcount-over path=LEAF.BIN node=anode index=0)"));
    MountedVolume v(built);
    ASSERT_TRUE(v.mounted());
    expectWholeFileRead(v, fileOf(v, "RUNS8.BIN"), 32768);
    expectWholeFileRead(v, fileOf(v, "LEAF.BIN"), 32768);
}

}  // namespace
