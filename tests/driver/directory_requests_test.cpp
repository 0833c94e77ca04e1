// The directory requests as DOS makes them, after MORVANE installed itself
// on the simulated PC: listings through find first and find next compared
// with the builder's manifest, the search data block and found entry, the
// label probe, searches interleaved on one and on two volumes, get
// attributes, change directory and disk space; the heap back where it was
// after every request, and no byte of DOS's memory written but the fields
// each request owns.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver_support.h"
#include "expected_listing.h"
#include "hpfs/volume.h"
#include "mkhpfs/names.h"
#include "moved_node.h"
#include "platform/heap.h"
#include "platform/host/memory_map.h"
#include "platform/simdos/dir_command.h"
#include "platform/simdos/dos_kernel.h"
#include "platform/simdos/program_runner.h"
#include "redirector/last_search.h"
#include "test_disks.h"

namespace {

constexpr uint16_t physical = 0x4000;
constexpr uint16_t noMoreFiles = 18;
constexpr uint16_t pathNotFound = 3;
constexpr uint16_t fileNotFound = 2;
constexpr FarPtr secondDta = makeFarPtr(sim::memory_map::callerSegment, 0x0400);

// Deep enough that "\:\" and the path no longer fit the CDS's 67 bytes.
const char* const tooLongForCds = "DEEPNAME\\LEVEL002\\LEVEL003\\LEVEL004\\LEVEL005\\LEVEL006\\LEVEL007\\LEVEL008";

const char* const description = R"(
disk d size=64M heads=16 spt=63 {
  partition hpfs name=data size=40M label=DATA time=1995-03-01T09:30:00 {
    file RO.BIN size=70000 attr=01 time=1994-06-15T13:45:31
    file README.TXT size=700 content=text time=1996-02-29T23:59:58
    file HIDDEN.SYS size=10 attr=27
    file OLD.TXT size=3 time=1975-05-05T05:05:05
    file "A long root name.text" size=5
    dir DIR time=1996-01-01T10:00:00
    dir DIR/SUB time=1997-07-07T07:07:07
    file DIR/SUB/X.TXT size=5
    file DIR/A.TXT size=3
    file DIR/H.TXT size=3 attr=22
    dir EMPTY
    dir DEEPNAME/LEVEL002/LEVEL003/LEVEL004/LEVEL005/LEVEL006/LEVEL007/LEVEL008
    dir BIG nodefill=1200 time=1998-08-08T08:08:08
    files BIG/F%05d.DAT count=3000 size=0..100
    files "BIG/long name %03d.text" count=40 size=1
    files BIG/H%03d.SYS count=30 size=1 attr=26
    dir BIG/SUBDIR
  }
  partition hpfs name=bare size=8M nolabel {
    file A.TXT size=1
    file B.TXT size=2 attr=02
    dir D
    file D/IN.TXT size=4
  }
}
)";

std::shared_ptr<const mkhpfs::BuildResult> disk()
{
    static auto built = testdisks::build(description);
    return built;
}

using testdisks::dosPath;
using testdisks::expectedListing;

std::vector<std::string> described(const std::vector<sim::DirLine>& lines, bool withTimes = true)
{
    std::vector<std::string> text;
    for (const sim::DirLine& l : lines)
        text.push_back(l.name + " attr=" + std::to_string(l.attributes) + " size=" + std::to_string(l.size) +
                       (withTimes ? " " + sim::dosDateTimeText(l.date, l.time) : ""));
    return text;
}

// The bytes a find request may write at its search block: the block, the
// name, attribute, time and date, and size of the found entry.
std::vector<sim::ByteRange> findFields(FarPtr block)
{
    return {sim::ByteRange::of(block, 0x15 + 11 + 1), sim::ByteRange::of(farAdvance(block, 0x2B), 4),
            sim::ByteRange::of(farAdvance(block, 0x31), 4)};
}

std::string rangesText(const std::vector<sim::ByteRange>& ranges)
{
    std::string text;
    for (const sim::ByteRange& r : ranges) text += " " + std::to_string(r.begin) + "+" + std::to_string(r.length);
    return text;
}

bool inside(const std::vector<sim::ByteRange>& written, const std::vector<sim::ByteRange>& allowed)
{
    for (const sim::ByteRange& range : written)
        for (uint32_t at = range.begin; at < range.end(); ++at) {
            bool covered = false;
            for (const sim::ByteRange& field : allowed) covered = covered || field.contains(at);
            if (!covered) return false;
        }
    return true;
}

// LASTDRIVE=F with A: to C: DOS's own: MORVANE takes D: (DATA) and E: (bare).
class DirectoryRequests : public testing::Test {
protected:
    DirectoryRequests() : pc(driver::dosConfig({7, 10}, 6, {physical, physical, physical})), kernel(pc)
    {
        testdisks::attach(pc, disk());
        EXPECT_TRUE(sim::runMorvane(pc).resident);
        pc.disks().resetLog();
    }

    const mkhpfs::VolumeManifest& data() const { return disk()->manifest.volumes[0]; }
    const mkhpfs::VolumeManifest& bare() const { return disk()->manifest.volumes[1]; }
    FarPtr sdaBlock() { return kernel.personality().searchBlockFor(pc.dos(), sim::DosKernel::defaultFindDta()); }

    // Checks what every request must leave: the heap empty, CX as DOS sent
    // it, and nothing written outside the fields allowed.
    void expectClean(const sim::DosReply& reply, const std::vector<sim::ByteRange>& allowed, bool cxKept = true)
    {
        EXPECT_EQ(heap::liveBlockCount(), 0);
        for (const sim::RedirectorResult& call : reply.calls) {
            EXPECT_FALSE(call.reachedPreviousHandler());
            if (cxKept) {
                EXPECT_EQ(call.returned.cx, call.sent.cx);
            }
        }
        EXPECT_TRUE(inside(reply.written(), allowed))
            << rangesText(reply.written()) << " allowed " << rangesText(allowed);
    }

    // find first, then find next until it fails, through DOS as a program
    // makes them; the caller's view of every match.
    std::vector<sim::DirLine> list(const std::string& pattern, uint8_t attributes, uint16_t* lastError = nullptr)
    {
        std::vector<sim::DirLine> lines;
        sim::DosReply reply = kernel.findFirst(pattern, attributes);
        while (reply.succeeded() && lines.size() < 70000) {
            expectClean(reply, findFields(sdaBlock()));
            sim::FindData d = kernel.findData();
            lines.push_back({d.name, d.attributes, d.size, d.date, d.time});
            reply = kernel.findNext();
        }
        expectClean(reply, {});
        if (lastError) *lastError = reply.error;
        return lines;
    }

    // A redirector call as DOS would make it, with the registers given.
    sim::RedirectorResult rawCall(uint8_t function, sim::SdaFields sda, FarPtr esdi, uint16_t dx = 0)
    {
        sim::RedirectorCall call;
        call.function = function;
        call.sda = std::move(sda);
        call.esdi = esdi;
        call.registers.dx = dx;
        call.registers.cx = 0x5A5A;
        call.recordWrites = true;
        return pc.dos().issueRedirectorCall(call);
    }

    // 1Ch on the block at the SDA, as MS-DOS sends it also where FreeDOS answers itself.
    sim::RedirectorResult rawFindNext(const std::vector<uint8_t>& block)
    {
        pc.memory().write(sdaBlock(), block.data(), block.size());
        sim::SdaFields sda;
        sda.currentDta = sdaBlock();
        return rawCall(0x1C, sda, sdaBlock());
    }

    std::vector<uint8_t> callerBlock(FarPtr dta = sim::DosKernel::defaultFindDta())
    {
        std::vector<uint8_t> bytes(0x15);
        pc.memory().read(dta, bytes.data(), bytes.size());
        return bytes;
    }

    sim::SimulatedPc pc;
    sim::DosKernel kernel;
};

TEST_F(DirectoryRequests, EveryDirectoryListsItsReachableEightDotThreeEntriesFromTheManifest)
{
    struct Case {
        size_t volume;
        std::string path;  // in the manifest
        uint8_t attributes;
    };
    const Case cases[] = {
        {0, "", 0x00},    {0, "", 0x16},        {0, "", 0x31},      {0, "DIR", 0x10},
        {0, "DIR", 0x37}, {0, "DIR/SUB", 0x37}, {0, "EMPTY", 0x37}, {0, "BIG", 0x37},
        {0, "BIG", 0x31}, {1, "", 0x37},        {1, "D", 0x16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.volume ? "E:" : "D:") + "\\" + c.path + " attributes " +
                     std::to_string(c.attributes));
        const mkhpfs::VolumeManifest& volume = disk()->manifest.volumes[c.volume];
        std::string directory = std::string(c.volume ? "E:\\" : "D:\\") + dosPath(c.path);
        std::string pattern = directory + (c.path.empty() ? "" : "\\") + "*.*";
        uint16_t lastError = 0;
        std::vector<sim::DirLine> listed = list(pattern, c.attributes, &lastError);
        EXPECT_EQ(described(listed), described(expectedListing(volume, c.path, c.attributes)));
        EXPECT_EQ(lastError, noMoreFiles);
    }
    EXPECT_GT(list("D:\\BIG\\*.*", 0x37).size(), 2000u) << "the three-level directory lists in thousands";
}

TEST_F(DirectoryRequests, SearchDataBlockAndFoundEntryAfterFindFirst)
{
    struct Case {
        const char* path;
        uint8_t attributes;
        std::string manifestDirectory;
        const char* firstName;  // FCB form
        uint16_t counter;
    };
    // The root's first entry (one node: the special entry is index 1) and a
    // subdirectory's ".".
    const Case cases[] = {
        {"D:\\*.*", 0x00, "", nullptr, 0},
        {"D:\\DIR\\*.*", 0x16, "DIR", ".          ", 0},
        {"D:\\DIR\\A?.TXT", 0x00, "DIR", "A       TXT", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FarPtr block = sdaBlock();
        pc.memory().fill(block, 0x35, 0xA5);
        sim::DosReply reply = kernel.findFirst(c.path, c.attributes);
        ASSERT_TRUE(reply.succeeded());
        expectClean(reply, findFields(block));
        std::vector<uint8_t> b(0x35);
        pc.memory().read(block, b.data(), b.size());
        const mkhpfs::DirectoryRecord& directory = *data().directory(c.manifestDirectory);
        std::string canonical = kernel.canonicalName(c.path);
        std::string pattern = canonical.substr(canonical.rfind('\\') + 1);
        std::string name = pattern.substr(0, pattern.find('.')), extension = pattern.substr(pattern.find('.') + 1);
        EXPECT_EQ(b[0], 0xD2);
        EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 9), name + std::string(8 - name.size(), '\0'));
        EXPECT_EQ(std::string(b.begin() + 9, b.begin() + 12), extension + std::string(3 - extension.size(), '\0'));
        EXPECT_EQ(b[0x0C], (c.attributes | 0x21) & 0x3F);
        uint16_t counter = static_cast<uint16_t>(b[0x0D] | b[0x0E] << 8);
        uint32_t rootNode = static_cast<uint32_t>(b[0x0F] | b[0x10] << 8 | b[0x11] << 16 | b[0x12] << 24);
        EXPECT_EQ(rootNode, directory.rootNode);
        EXPECT_EQ(b[0x13], 0) << "volume index of D:";
        EXPECT_EQ(b[0x14], 0xFF) << "its complement";
        // The found entry: the first match as the manifest has it.
        std::vector<sim::DirLine> expected = expectedListing(data(), c.manifestDirectory, c.attributes);
        if (c.firstName == nullptr) {
            // The root is one node: the counter stands right behind the match.
            ASSERT_EQ(directory.levels, 1);
            for (const mkhpfs::ListingRecord& entry : directory.listing)
                if (mkhpfs::foldCase(entry.name) == expected.front().name) {
                    EXPECT_EQ(counter, *entry.position + 1);
                }
        } else if (std::string(c.firstName) == ".          ") {
            EXPECT_EQ(counter, 0) << "\"..\" comes next";
        }
        const sim::DirLine* first = &expected.front();
        for (const sim::DirLine& line : expected)
            if (c.firstName && line.name == "A.TXT" && std::string(c.firstName) == "A       TXT") first = &line;
        EXPECT_EQ(b[0x20], first->attributes);
        EXPECT_EQ(b[0x2B] | b[0x2C] << 8, first->time);
        EXPECT_EQ(b[0x2D] | b[0x2E] << 8, first->date);
        EXPECT_EQ(static_cast<uint32_t>(b[0x31] | b[0x32] << 8 | b[0x33] << 16 | b[0x34] << 24), first->size);
        if (c.firstName) {
            EXPECT_EQ(std::string(b.begin() + 0x15, b.begin() + 0x20), c.firstName);
        }
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 0x21, b.begin() + 0x2B), std::vector<uint8_t>(10, 0xA5));
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 0x2F, b.begin() + 0x31), std::vector<uint8_t>(2, 0xA5));
    }
}

TEST_F(DirectoryRequests, FindNextAfterTheEndAnswersNoMoreFilesAgainAndAgain)
{
    for (const char* path : {"D:\\DIR\\*.*", "D:\\EMPTY\\*.*", "E:\\*.*"}) {
        SCOPED_TRACE(path);
        list(path, 0x37);
        const std::vector<uint8_t> ended = callerBlock();
        for (int i = 0; i < 4; ++i) {
            sim::RedirectorResult next = rawFindNext(ended);
            EXPECT_TRUE(next.carry());
            EXPECT_EQ(next.ax(), noMoreFiles);
            EXPECT_EQ(next.written, std::vector<sim::ByteRange>{});
        }
    }
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

// Nothing matching in a directory that is there: 18; the directory itself
// missing or a file: 3, as FAT drives answer.
TEST_F(DirectoryRequests, NothingFoundAnswersNoMoreFilesOrPathNotFoundAndWritesNothing)
{
    struct Case {
        const char* path;
        uint16_t error;
    };
    const Case cases[] = {{"D:\\NOSUCH\\*.*", pathNotFound},      {"D:\\README.TXT\\*.*", pathNotFound},
                          {"D:\\DIR\\NOSUCH\\*.*", pathNotFound}, {"D:\\ZZZ*.*", noMoreFiles},
                          {"D:\\EMPTY\\*.*", noMoreFiles},        {"D:\\LONGNAME.TEXT", noMoreFiles}};
    for (const Case& c : cases) {
        const char* path = c.path;
        SCOPED_TRACE(path);
        uint8_t attributes = std::string(path) == "D:\\EMPTY\\*.*" ? 0x00 : 0x37;
        sim::DosReply reply = kernel.findFirst(path, attributes);
        EXPECT_TRUE(reply.failed);
        EXPECT_EQ(reply.error, c.error);
        EXPECT_EQ(reply.written(), std::vector<sim::ByteRange>{});
        EXPECT_EQ(heap::liveBlockCount(), 0);
    }
}

// DIR's label probe: search attribute exactly 08h, in the current directory
// under MS-DOS. The label or nothing, never a file; every find next on it
// answers 18 (FreeDOS answers it itself; MS-DOS sends it).
TEST_F(DirectoryRequests, TheLabelProbeFindsTheLabelOrNothingInAnyDirectory)
{
    struct Case {
        const char* path;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        {"D:\\*.*", "DATA"},       {"D:\\DIR\\SUB\\*.*", "DATA"}, {"D:\\EMPTY\\*.*", "DATA"},
        {"E:\\*.*", std::nullopt}, {"E:\\D\\*.*", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        pc.memory().fill(sim::DosKernel::defaultFindDta(), 0x35, 0);
        sim::DosReply reply = kernel.findFirst(c.path, 0x08);
        expectClean(reply, findFields(sdaBlock()));
        if (!c.label) {
            EXPECT_TRUE(reply.failed);
            EXPECT_EQ(reply.error, noMoreFiles);
            continue;
        }
        ASSERT_TRUE(reply.succeeded());
        EXPECT_EQ(kernel.findData().name, *c.label);
        EXPECT_EQ(kernel.findData().attributes, 0x08);
        EXPECT_TRUE(kernel.findNext().failed) << "DOS ends a label search";
        for (int i = 0; i < 2; ++i) {
            sim::RedirectorResult next = rawFindNext(callerBlock());
            EXPECT_TRUE(next.carry());
            EXPECT_EQ(next.ax(), noMoreFiles);
            EXPECT_EQ(next.written, std::vector<sim::ByteRange>{});
        }
    }
    // With other bits beside 08h the root search offers the label first, then the files.
    std::vector<sim::DirLine> root = list("D:\\*.*", 0x3F);
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(root.front().name, "DATA");
    EXPECT_EQ(root.size(), expectedListing(data(), "", 0x3F).size() + 1);
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

// Searches A and B stepped in turns, each in a DTA of its own, list what
// each lists alone; only the time of ".." may differ (see the decision on
// ".." after a cache miss).
TEST_F(DirectoryRequests, InterleavedSearchesListTheSameAsOneAfterTheOther)
{
    struct Case {
        const char* a;
        const char* b;
    };
    kernel.setRecordWrites(false);  // two copies of memory a call: the other tests look at the bytes
    const Case cases[] = {{"D:\\BIG\\*.*", "D:\\DIR\\*.*"},
                          {"D:\\BIG\\*.*", "D:\\BIG\\F0*.*"},
                          {"D:\\BIG\\*.*", "E:\\D\\*.*"},
                          {"E:\\*.*", "D:\\*.*"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " with " + c.b);
        std::vector<sim::DirLine> aloneA = list(c.a, 0x37), aloneB = list(c.b, 0x37);
        std::vector<sim::DirLine> a, b;
        FarPtr dtaA = sim::DosKernel::defaultFindDta(), dtaB = secondDta;
        bool moreA = kernel.findFirst(c.a, 0x37, dtaA).succeeded();
        bool moreB = kernel.findFirst(c.b, 0x37, dtaB).succeeded();
        while ((moreA || moreB) && a.size() + b.size() < 20000) {
            if (moreA) {
                sim::FindData d = kernel.findData(dtaA);
                a.push_back({d.name, d.attributes, d.size, d.date, d.time});
                moreA = kernel.findNext(dtaA).succeeded();
            }
            if (moreB) {
                sim::FindData d = kernel.findData(dtaB);
                b.push_back({d.name, d.attributes, d.size, d.date, d.time});
                moreB = kernel.findNext(dtaB).succeeded();
            }
            EXPECT_EQ(heap::liveBlockCount(), 0);
        }
        EXPECT_EQ(described(a, false), described(aloneA, false));
        // A's ".." came after B's find first: the cache missed, and ".." has
        // time 0, shown as DOS's first moment.
        if (a.size() > 1 && a[1].name == "..") {
            EXPECT_EQ(a[1].date, 0x0021);
            EXPECT_EQ(a[1].time, 0);
            EXPECT_EQ(aloneA[1].date, aloneA[0].date) << "alone, \"..\" has the directory's own time";
        }
        EXPECT_EQ(described(b, false), described(aloneB, false));
    }
}

// Requests on the other drive between find first and find next change
// neither the search's volume nor its results.
TEST_F(DirectoryRequests, FindNextStaysOnItsOwnVolumeWhateverCameBetween)
{
    std::vector<sim::DirLine> alone = list("E:\\*.*", 0x37);
    std::vector<sim::DirLine> mixed;
    sim::DosReply reply = kernel.findFirst("E:\\*.*", 0x37);
    while (reply.succeeded() && mixed.size() < 100) {
        sim::FindData d = kernel.findData();
        mixed.push_back({d.name, d.attributes, d.size, d.date, d.time});
        EXPECT_TRUE(kernel.getAttributes("D:\\README.TXT").reply.succeeded());
        EXPECT_TRUE(kernel.findFirst("D:\\DIR\\*.*", 0x37, secondDta).succeeded());
        reply = kernel.findNext();
    }
    EXPECT_EQ(described(mixed), described(alone));
}

TEST_F(DirectoryRequests, FindNextOnABlockThatNamesNoMountedVolumeAnswersNoMoreFiles)
{
    ASSERT_TRUE(kernel.findFirst("D:\\BIG\\*.*", 0x37).succeeded());
    std::vector<uint8_t> good = callerBlock();
    struct Case {
        const char* what;
        uint8_t index, check;
    };
    const Case cases[] = {{"index past the mounted volumes", 2, 0xFD},
                          {"complement wrong", 0, 0x00},
                          {"another volume's index without its complement", 1, 0xFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block = good;
        block[0x13] = c.index;
        block[0x14] = c.check;
        sim::RedirectorResult next = rawFindNext(block);
        EXPECT_TRUE(next.carry());
        EXPECT_EQ(next.ax(), noMoreFiles);
        EXPECT_EQ(next.returned.cx, next.sent.cx);
        EXPECT_EQ(next.written, std::vector<sim::ByteRange>{});
    }
    EXPECT_FALSE(rawFindNext(good).carry()) << "the block as find first left it goes on";
}

// The cache is keyed by the volume too: the same root node and counter on
// another volume get no cached node.
TEST(LastSearch, NeverGivesASearchTheNodeOfAnotherVolume)
{
    VolumeRecord first{}, second{};
    DirectoryPosition kept{140, 3, 5000, 200, 0};
    rememberSearch(first, kept);
    DirectoryPosition same{140, 0, 0, 200, 0};
    recallSearch(first, same);
    EXPECT_EQ(same.cachedPrefix, 3u);
    EXPECT_EQ(same.cachedNode, 5000u);
    DirectoryPosition other{140, 7, 7, 200, 0};
    recallSearch(second, other);
    EXPECT_EQ(other.cachedPrefix, 0u);
    EXPECT_EQ(other.cachedNode, 0u);
    DirectoryPosition elsewhere{140, 7, 7, 201, 0};
    recallSearch(first, elsewhere);
    EXPECT_EQ(elsewhere.cachedNode, 0u);
}

TEST_F(DirectoryRequests, GetAttributes)
{
    const mkhpfs::FileRecord& ro = *data().file("RO.BIN");
    ASSERT_EQ(ro.size, 70000u);
    struct Case {
        const char* name;  // canonical, as DOS hands it over
        uint16_t error;    // 0: found
        uint16_t attributes;
        uint32_t size;
    };
    const Case cases[] = {
        {"D:\\RO.BIN", 0, ro.attributes, ro.size},
        {"D:\\HIDDEN.SYS", 0, data().file("HIDDEN.SYS")->attributes, 10},
        {"D:\\DIR", 0, data().directory("DIR")->attributes, 0},
        {"D:\\DIR\\SUB\\X.TXT", 0, data().file("DIR/SUB/X.TXT")->attributes, 5},
        {"D:\\", 0, 0x10, 0},
        // Only the last component missing: "file not found"; a directory on
        // the way missing or a file: "path not found", as FAT drives answer.
        {"D:\\NOSUCH.TXT", fileNotFound, 0, 0},
        {"D:\\DIR\\SUB\\NOSUCH", fileNotFound, 0, 0},
        {"D:\\RO.BIN\\X", pathNotFound, 0, 0},
        {"D:\\NOSUCH\\X.TXT", pathNotFound, 0, 0},
        {"D:\\DIR\\NOSUCH\\X.TXT", pathNotFound, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SdaFields sda;
        sda.fileName1 = c.name;
        sda.currentCds = pc.dos().cdsAddress(3);
        sim::RedirectorResult r = rawCall(0x0F, sda, pc.dos().cdsAddress(3), 0x1234);
        EXPECT_EQ(r.returned.dx, 0x1234);
        EXPECT_EQ(r.written, std::vector<sim::ByteRange>{});
        EXPECT_FALSE(r.reachedPreviousHandler());
        EXPECT_EQ(heap::liveBlockCount(), 0);
        EXPECT_EQ(r.carry(), c.error != 0);
        if (c.error != 0) {
            EXPECT_EQ(r.ax(), c.error);
            continue;
        }
        EXPECT_EQ(r.returned.ax, c.attributes);
        EXPECT_EQ(r.returned.cx, c.attributes);
        EXPECT_EQ(r.returned.bx, c.size >> 16);
        EXPECT_EQ(r.returned.di, c.size & 0xFFFF);
    }
    // RO.BIN (read-only, 70,000 = 11170h bytes) through DOS: AX=CX=0001h, BX=0001h, DI=1170h.
    sim::AttributesReply reply = kernel.getAttributes("D:\\RO.BIN");
    ASSERT_TRUE(reply.reply.succeeded());
    const sim::CpuRegisters& r = reply.reply.calls.at(0).returned;
    EXPECT_EQ(std::vector<uint16_t>({r.ax, r.cx, r.bx, r.di}), std::vector<uint16_t>({1, 1, 1, 0x1170}));
    EXPECT_EQ(r.dx, reply.reply.calls.at(0).sent.dx);
    EXPECT_EQ(kernel.getAttributes("D:\\").attributes, 0x10) << "FreeDOS answers the root itself";
}

// Entries beyond what a 16-bit position reaches are not listed, but a name
// finds them.
TEST_F(DirectoryRequests, EntriesNoListingReachesAreFoundByName)
{
    const mkhpfs::DirectoryRecord& big = *data().directory("BIG");
    std::vector<std::string> unreachable;
    for (const mkhpfs::ListingRecord& entry : big.listing)
        if (!entry.position && entry.dosListed && !entry.isDirectory) unreachable.push_back(entry.path);
    ASSERT_FALSE(unreachable.empty()) << "the fixture needs a tree too wide for the position";
    std::vector<sim::DirLine> listed = list("D:\\BIG\\*.*", 0x37);
    for (const std::string& path : {unreachable.front(), unreachable.back()}) {
        SCOPED_TRACE(path);
        std::string name = mkhpfs::foldCase(path.substr(path.rfind('/') + 1));
        for (const sim::DirLine& line : listed) EXPECT_NE(line.name, name);
        sim::AttributesReply reply = kernel.getAttributes("D:\\" + dosPath(path));
        ASSERT_TRUE(reply.reply.succeeded());
        EXPECT_EQ(reply.attributes, data().file(path)->attributes);
    }
}

TEST_F(DirectoryRequests, ChangeDirectoryForDirectoriesOnly)
{
    struct Case {
        std::string path;
        std::optional<std::string> newPath;  // nothing: fails with 3
    };
    const Case cases[] = {
        {"D:\\DIR\\SUB", "D:\\DIR\\SUB"},
        {"D:\\", "D:\\"},
        {"D:\\DIR", "D:\\DIR"},
        {"D:\\README.TXT", std::nullopt},
        {"D:\\DIR\\A.TXT", std::nullopt},
        {"D:\\NOSUCH", std::nullopt},
        {"D:\\README.TXT\\SUB", std::nullopt},
        {"D:\\EMPTY", "D:\\EMPTY"},
        {std::string("D:\\") + tooLongForCds, std::nullopt},
        {std::string("D:\\") + tooLongForCds + "\\..",
         "D:\\DEEPNAME\\LEVEL002\\LEVEL003\\LEVEL004\\LEVEL005\\LEVEL006\\LEVEL007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string before = pc.dos().readCds(3).path();
        pc.disks().resetLog();
        sim::DosReply reply = kernel.changeDirectory(c.path);
        const FarPtr cds = pc.dos().cdsAddress(3);
        expectClean(reply, {sim::ByteRange::of(cds, 67)});
        if (!c.newPath) {
            EXPECT_TRUE(reply.failed);
            EXPECT_EQ(reply.error, pathNotFound);
            EXPECT_EQ(pc.dos().readCds(3).path(), before);
            EXPECT_EQ(reply.written(), std::vector<sim::ByteRange>{});
            continue;
        }
        ASSERT_TRUE(reply.succeeded());
        EXPECT_EQ(pc.dos().readCds(3).path(), *c.newPath);
        if (*c.newPath == "D:\\") {
            EXPECT_TRUE(pc.disks().log().empty()) << "the root needs no disk read";
        }
    }
    // The canonical name of a too-deep directory is longer than the CDS holds.
    EXPECT_GT(kernel.canonicalName(std::string("D:\\") + tooLongForCds).size(), 66u);
}

TEST_F(DirectoryRequests, ChangingDirectoryMakesRelativeNamesGoOnFromThere)
{
    ASSERT_TRUE(kernel.changeDirectory("D:\\DIR").succeeded());
    EXPECT_EQ(described(list("D:*.*", 0x37)), described(expectedListing(data(), "DIR", 0x37)));
    sim::DirListing listing = sim::dirCommand(kernel, "D:");
    EXPECT_EQ(listing.label, std::optional<std::string>("DATA"));
    EXPECT_EQ(described(listing.entries), described(expectedListing(data(), "DIR", sim::dirAttributes)));
}

TEST_F(DirectoryRequests, DiskSpaceOfTheManifestsVolumes)
{
    for (char drive : {'D', 'E'}) {
        SCOPED_TRACE(drive);
        const mkhpfs::VolumeManifest& volume = drive == 'D' ? data() : bare();
        sim::DiskFreeReply free = kernel.diskFree(drive);
        ASSERT_TRUE(free.reply.succeeded());
        expectClean(free.reply, {}, false);
        EXPECT_EQ(free.sectorsPerCluster, 64);
        EXPECT_EQ(free.reply.calls.at(0).returned.ax, 0x0040);
        EXPECT_EQ(free.bytesPerSector, 512);
        EXPECT_EQ(free.totalClusters, volume.sectorCount / 64);
        EXPECT_EQ(free.freeClusters, volume.freeSectors / 64);
        EXPECT_EQ(sim::dirCommand(kernel, std::string(1, drive) + ":\\").bytesFree,
                  uint64_t{volume.freeSectors / 64} * 64 * 512);
    }
}

// FreeDOS leaves the SDA's currentCds as the last name call set it; the
// drive comes from the CDS in ES:DI.
TEST_F(DirectoryRequests, DiskSpaceTakesTheDriveFromEsDi)
{
    ASSERT_TRUE(kernel.getAttributes("E:\\A.TXT").reply.succeeded());  // currentCds: E:
    EXPECT_EQ(kernel.diskFree('D').totalClusters, data().sectorCount / 64);
    sim::SdaFields sda;
    sda.currentCds = pc.dos().cdsAddress(3);
    sim::RedirectorResult local = rawCall(0x0C, sda, pc.dos().cdsAddress(0));
    EXPECT_TRUE(local.reachedPreviousHandler()) << "ES:DI names A:, which is not ours";
}

TEST_F(DirectoryRequests, DiskSpaceCountsHeldToSixteenBits)
{
    struct Case {
        uint32_t sectors, free;
        uint16_t total, freeClusters;
    };
    const Case cases[] = {
        {1000000, 250000, 15625, 3906},      // the worked example
        {4194303, 4194303, 65535, 65535},    // the largest that fits
        {4194304, 100000, 65535, 1562},      // 2 GB
        {20000000, 19000000, 65535, 65535},  // 10 GB
        {1000000, 2000000, 15625, 15625},    // a bitmap claiming more than there is
        {1000000, notCounted, 15625, 0},     // never counted: nothing promised
    };
    VolumeRecord saved = volumeTable[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sectors) + " sectors, " + std::to_string(c.free) + " free");
        volumeTable[0].sectorCount = c.sectors;
        volumeTable[0].freeSectors = c.free;
        sim::DiskFreeReply reply = kernel.diskFree('D');
        const sim::CpuRegisters& r = reply.reply.calls.at(0).returned;
        EXPECT_FALSE(r.carry());
        EXPECT_EQ(std::vector<uint16_t>({r.ax, r.bx, r.cx, r.dx}),
                  std::vector<uint16_t>({0x0040, c.total, 0x0200, c.freeClusters}));
        EXPECT_LT(uint64_t{64} * 512 * r.bx, uint64_t{1} << 31);
    }
    volumeTable[0] = saved;
}

}  // namespace

namespace {

// FreeDOS answers a find next itself when the block's word at 0Dh is FFFFh.
// A directory whose root node lies at sector 0000FFFFh still lists whole:
// that word holds the counter, which is never FFFFh after a successful find.
TEST(DirectoryRequestsUnderFreeDos, ARootNodeWhoseLowWordIsFFFFhListsWhole)
{
    auto moved = testdisks::withDirectoryNodeAt(*disk(), 0, "DIR/SUB", 0xFFFF);
    sim::SimulatedPc pc(driver::dosConfig({7, 10}, 6, {physical, physical, physical}));
    sim::DosKernel kernel(pc);
    testdisks::attach(pc, moved);
    ASSERT_TRUE(sim::runMorvane(pc).resident);
    std::vector<std::string> listed;
    sim::DosReply reply = kernel.findFirst("D:\\DIR\\SUB\\*.*", 0x37);
    ASSERT_TRUE(reply.succeeded());
    std::vector<uint8_t> block(0x15);
    pc.memory().read(sim::DosKernel::defaultFindDta(), block.data(), block.size());
    EXPECT_EQ(block[0x0F] | block[0x10] << 8 | block[0x11] << 16 | block[0x12] << 24, 0xFFFF);
    for (; reply.succeeded() && listed.size() < 100; reply = kernel.findNext())
        listed.push_back(kernel.findData().name);
    std::vector<std::string> expected;
    for (const sim::DirLine& line : expectedListing(moved->manifest.volumes[0], "DIR/SUB", 0x37))
        expected.push_back(line.name);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(listed.size(), 3u) << ". .. X.TXT";
}

}  // namespace

namespace {

// Under DOS 3.x the SDA's fields lie elsewhere (search attributes at 23Ah,
// FreeDOS-like search block copy at 192h); the requests read them there.
TEST(DirectoryRequestsUnderDos3, ListAttributesCdAndDiskSpace)
{
    sim::SimulatedPc pc(driver::dosConfig({3, 30}, 6, {physical, physical, physical}));
    sim::DosKernel kernel(pc);
    testdisks::attach(pc, disk());
    ASSERT_TRUE(sim::runMorvane(pc).resident);
    const mkhpfs::VolumeManifest& data = disk()->manifest.volumes[0];
    for (uint8_t attributes : {0x00, 0x37}) {
        sim::DirListing listing = sim::dirCommand(kernel, "D:\\DIR", attributes);
        EXPECT_EQ(listing.label, std::optional<std::string>("DATA"));
        EXPECT_EQ(described(listing.entries), described(expectedListing(data, "DIR", attributes)));
        EXPECT_EQ(listing.bytesFree, uint64_t{data.freeSectors / 64} * 64 * 512);
    }
    EXPECT_EQ(kernel.getAttributes("D:\\RO.BIN").attributes, 0x01);
    EXPECT_TRUE(kernel.changeDirectory("D:\\DIR\\SUB").succeeded());
    EXPECT_EQ(pc.dos().readCds(3).path(), "D:\\DIR\\SUB");
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

}  // namespace
