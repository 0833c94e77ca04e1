// Where MS-DOS 7.1 calls the redirector otherwise than FreeDOS, one case for
// each difference that MORVANE would get wrong if it relied on FreeDOS's
// way: carry set and CX not 0 on entry, ES:DI the CDS for name calls, DS the
// caller's at a seek from the end, currentCds of offset FFFFh while a name
// is qualified, find next with the SDA naming another drive, the SFT index
// gone from the SDA at reads, the extended-open fields stale at a plain open
// and COPY's mode with bit 12, a used SFT entry and bit 12 of its device
// word after the loader, COPY's text mode, get attributes of the root,
// change directory as DOS's directory test, the label probe in the current
// directory and the find next DOS sends after it or on a block with FFFFh at
// 0Dh. docs/dos-compatibility.md names each.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dos_session_fixture.h"
#include "expected_listing.h"
#include "platform/host/memory_map.h"
#include "platform/host/violation.h"

namespace {

using sessions::SessionPc;
using sim::DosSystem;

constexpr uint16_t accessDenied = 5;
constexpr uint16_t noMoreFiles = 18;

class UnderMsDos : public testing::Test {
protected:
    UnderMsDos() : env(DosSystem::msDos71) {}

    sim::DosKernel& kernel() { return env.kernel(); }
    FarPtr cdsOf(char drive) { return env.pc().dos().cdsAddress(static_cast<uint8_t>(drive - 'A')); }
    sim::RedirectorResult onlyCall(const sim::DosReply& reply)
    {
        EXPECT_EQ(reply.calls.size(), 1u);
        return reply.calls.at(0);
    }
    // The first call of the command with this function.
    static const sim::RedirectorResult& callOf(const sim::CommandResult& result, uint8_t function)
    {
        for (const sim::RedirectorResult& call : result.calls)
            if ((call.sent.ax & 0xFF) == function) return call;
        throw std::runtime_error("no such call in " + result.line);
    }
    static FarPtr objectOf(const sim::RedirectorResult& call) { return makeFarPtr(call.sent.es, call.sent.di); }

    SessionPc env;
};

// Carry set on entry for 01h, 03h, 05h, 0Ch, 0Eh, 0Fh, 11h and 13h, and
// ES:DI the drive's CDS for every name call: each is answered, a success
// with carry clear.
TEST_F(UnderMsDos, NameCallsArriveWithCarrySetAndTheCdsInEsDi)
{
    struct Case {
        const char* what;
        std::function<sim::DosReply(sim::DosKernel&)> call;
        bool refused;
    };
    const Case cases[] = {
        {"05h change directory", [](sim::DosKernel& k) { return k.changeDirectory("D:\\DOCS"); }, false},
        {"0Fh get attributes", [](sim::DosKernel& k) { return k.getAttributes("D:\\README.TXT").reply; }, false},
        {"0Ch disk space", [](sim::DosKernel& k) { return k.diskFree('D').reply; }, false},
        {"01h remove directory", [](sim::DosKernel& k) { return k.removeDirectory("D:\\EMPTY"); }, true},
        {"03h make directory", [](sim::DosKernel& k) { return k.makeDirectory("D:\\NEW"); }, true},
        {"0Eh set attributes", [](sim::DosKernel& k) { return k.setAttributes("D:\\README.TXT", 0x01); }, true},
        {"11h rename", [](sim::DosKernel& k) { return k.renameFile("D:\\README.TXT", "D:\\X.TXT"); }, true},
        {"13h delete", [](sim::DosKernel& k) { return k.deleteFile("D:\\README.TXT"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::DosReply reply = c.call(kernel());
        const sim::RedirectorResult& call = onlyCall(reply);
        EXPECT_TRUE(call.sent.carry());
        EXPECT_EQ(objectOf(call), cdsOf('D'));
        EXPECT_FALSE(call.reachedPreviousHandler());
        EXPECT_EQ(call.carry(), c.refused);
        EXPECT_EQ(reply.failed, c.refused) << "error " << reply.error;
        if (c.refused) {
            EXPECT_EQ(call.ax(), accessDenied);
        }
    }
    EXPECT_EQ(sim::shell::currentPathOf(kernel(), 'D'), "D:\\DOCS");
}

// CX not 0 on entry for 06h, 0Ch, 0Fh, 0Eh, 11h, 13h and the loader's 16h
// (1000h): the answers are those of CX = 0, and a CX no handler owns goes
// back as it came (below 8000h, which FreeDOS would take as an open's status).
TEST_F(UnderMsDos, CallsThatArriveWithCxNotZeroAnswerAsWithCxZero)
{
    const mkhpfs::FileRecord& plain = *env.programs().file("PLAIN.DAT");
    ASSERT_EQ(plain.attributes, 0);
    const sim::RedirectorResult attributes = onlyCall(kernel().getAttributes("H:\\PLAIN.DAT").reply);
    EXPECT_NE(attributes.sent.cx, 0);
    EXPECT_EQ(std::vector<uint16_t>(
                  {attributes.returned.ax, attributes.returned.cx, attributes.returned.bx, attributes.returned.di}),
              std::vector<uint16_t>({0, 0, 0, static_cast<uint16_t>(plain.size)}));

    const sim::RedirectorResult space = onlyCall(kernel().diskFree('H').reply);
    EXPECT_NE(space.sent.cx, 0);
    EXPECT_EQ(std::vector<uint16_t>({space.returned.ax, space.returned.bx, space.returned.cx, space.returned.dx}),
              std::vector<uint16_t>({0x0040, static_cast<uint16_t>(env.programs().sectorCount / 64), 0x0200,
                                     static_cast<uint16_t>(env.programs().freeSectors / 64)}));

    const uint16_t entry = kernel().freeSftIndex();
    ASSERT_TRUE(kernel().openFile("H:\\PLAIN.DAT", 0x00, entry).succeeded());
    const sim::RedirectorResult& close = onlyCall(kernel().closeFile(entry));
    EXPECT_NE(close.sent.cx, 0);
    EXPECT_EQ(close.returned.cx, close.sent.cx);
    EXPECT_EQ(env.pc().dos().readSft(entry).handleCount, 0);

    sim::DosReply load = kernel().loadProgram("H:\\HELLO.COM", entry);
    const sim::RedirectorResult& open = load.calls.at(0);
    EXPECT_EQ(open.sent.cx, 0x1000);
    EXPECT_EQ(open.returned.cx, 0x1000);
    EXPECT_TRUE(load.data == env.programs().file("HELLO.COM")->expectedContent());

    for (const sim::DosReply& refused :
         {kernel().setAttributes("H:\\PLAIN.DAT", 0x27), kernel().deleteFile("H:\\PLAIN.DAT"),
          kernel().renameFile("H:\\PLAIN.DAT", "H:\\X")}) {
        const sim::RedirectorResult& call = onlyCall(refused);
        EXPECT_NE(call.sent.cx, 0);
        EXPECT_EQ(call.returned.cx, call.sent.cx);
        EXPECT_EQ(call.ax(), accessDenied);
    }
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

// DS is the caller's, not DOS's, for 21h: the SFT entry is at ES:DI only.
TEST_F(UnderMsDos, SeekFromTheEndComesWithTheCallersDataSegment)
{
    const mkhpfs::FileRecord& file = *env.system().file("CONFIG.SYS");
    sim::CommandResult type = env.session().run("TYPE D:\\CONFIG.SYS");
    const sim::RedirectorResult& seek = callOf(type, 0x21);
    EXPECT_EQ(seek.sent.ds, sim::memory_map::callerSegment);
    EXPECT_NE(seek.sent.ds, seek.sent.es);
    EXPECT_FALSE(seek.reachedPreviousHandler());
    EXPECT_EQ((uint32_t{seek.returned.dx} << 16) | seek.returned.ax, file.size);
    EXPECT_TRUE(type.bytes == file.expectedContent());
}

// While DOS qualifies a name (23h) the SDA's currentCds has offset FFFFh: a
// CDS read there would run past its segment's end.
TEST_F(UnderMsDos, QualifyNameGoesOnWhileCurrentCdsHasOffsetFFFFh)
{
    sim::ViolationTrap trap;  // a far access past a segment's end throws
    const FarPtr before = *env.pc().dos().readSda().currentCds;
    sim::DosReply reply;
    EXPECT_NO_THROW(reply = kernel().qualifyName("D:\\README.TXT"));
    const sim::RedirectorResult& call = onlyCall(reply);
    EXPECT_EQ(call.sda.currentCds->offset, 0xFFFF);
    EXPECT_TRUE(call.reachedPreviousHandler());
    EXPECT_EQ(call.written, std::vector<sim::ByteRange>{});
    EXPECT_EQ(*env.pc().dos().readSda().currentCds, before);
}

// COPY's find next comes after DOS created the copy on A:, so the SDA's
// currentCds and fileName1 name A: and the copy; a listing whose find nexts
// each follow a local open goes on all the same.
TEST_F(UnderMsDos, FindNextGoesOnWhateverDriveTheSdaNames)
{
    sim::CommandResult copy = env.session().run("COPY D:\\DATA\\RUNS8.BIN A:\\");
    const sim::RedirectorResult& last = copy.calls.back();
    ASSERT_EQ(sessions::describe(last), "1Ch=18");
    EXPECT_FALSE(last.reachedPreviousHandler());
    sim::SdaFields sda = env.pc().dos().readSda();
    EXPECT_EQ(*sda.fileName1, "A:\\RUNS8.BIN");
    EXPECT_EQ(*sda.currentCds, cdsOf('A'));

    std::vector<std::string> listed;
    sim::DosReply found = kernel().findFirst("D:\\DOCS\\*.*", 0x16);
    while (found.succeeded() && listed.size() < 100) {
        listed.push_back(kernel().findData().name);
        const uint16_t local = kernel().freeSftIndex();
        kernel().localOpen("A:\\OUT.TXT", local);
        kernel().localClose(local);
        found = kernel().findNext();
        for (const sim::RedirectorResult& call : found.calls) EXPECT_FALSE(call.reachedPreviousHandler());
    }
    std::vector<std::string> expected;
    for (const sim::DirLine& line : testdisks::expectedListing(env.system(), "DOCS", 0x16))
        expected.push_back(line.name);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(found.error, noMoreFiles);
}

// The SDA's SFT index is set before an open and FFFFh again right after it:
// reads of two files open at once find their own file.
TEST_F(UnderMsDos, ReadsFindTheirFileWithTheSftIndexGoneFromTheSda)
{
    const mkhpfs::FileRecord& first = *env.system().file("README.TXT");
    const mkhpfs::FileRecord& second = *env.system().file("DOCS/readme.txt");
    const uint16_t a = kernel().freeSftIndex();
    ASSERT_TRUE(kernel().extendedOpen("D:\\README.TXT", 0x0101, 0x0040, a).succeeded());
    const uint16_t b = kernel().freeSftIndex(a);
    ASSERT_TRUE(kernel().extendedOpen("D:\\DOCS\\README.TXT", 0x0101, 0x0040, b).succeeded());
    EXPECT_EQ(*env.pc().dos().readSda().sftIndex, 0xFFFF);
    std::vector<uint8_t> gotFirst, gotSecond;
    for (int i = 0; i < 8; ++i) {
        std::vector<uint8_t> piece = kernel().readFile(a, 300).data;
        gotFirst.insert(gotFirst.end(), piece.begin(), piece.end());
        piece = kernel().readFile(b, 300).data;
        gotSecond.insert(gotSecond.end(), piece.begin(), piece.end());
    }
    EXPECT_TRUE(gotFirst == first.expectedContent()) << gotFirst.size();
    EXPECT_TRUE(gotSecond == second.expectedContent()) << gotSecond.size();
    kernel().closeFile(a);
    kernel().closeFile(b);
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

// The extended-open fields are set by AX=6C00h alone, so a plain open after
// COPY finds COPY's mode there; COPY's mode has bit 12 set above the access
// bits.
TEST_F(UnderMsDos, OpensTakeTheModeTheirDosSetForThem)
{
    sim::CommandResult copy = env.session().run("COPY D:\\DATA\\RUNS8.BIN A:\\");
    ASSERT_FALSE(copy.failed) << copy.screen;
    const sim::RedirectorResult& secondOpen =
        *std::find_if(copy.calls.rbegin(), copy.calls.rend(), [](const auto& c) { return (c.sent.ax & 0xFF) == 0x2E; });
    EXPECT_EQ(*secondOpen.sda.extOpenMode, 0x1040);
    EXPECT_EQ(env.pc().memory().read16(farAdvance(objectOf(secondOpen), 0x02)), 0x0040) << "bit 12 masked";

    sim::CommandResult program = env.session().run("H:\\HELLO.COM");
    EXPECT_EQ(*env.pc().dos().readSda().extOpenMode, 0x1040) << "left over from COPY";
    const sim::RedirectorResult& open = callOf(program, 0x16);
    EXPECT_EQ(*open.sda.accessMode, 0x20);
    EXPECT_EQ(env.pc().memory().read16(farAdvance(objectOf(open), 0x02)), 0x0020);
    EXPECT_TRUE(program.bytes == env.programs().file("HELLO.COM")->expectedContent());

    // Extended opens that would create or replace leave the open mode stale;
    // they are refused whatever it says, writing nothing.
    struct Refusal {
        const char* path;
        uint16_t action, error;
    };
    for (const Refusal& r : {Refusal{"D:\\README.TXT", 0x12, accessDenied}, Refusal{"D:\\README.TXT", 0x10, 80},
                             Refusal{"D:\\NEW.TXT", 0x10, accessDenied}, Refusal{"D:\\NEW.TXT", 0x12, accessDenied}}) {
        SCOPED_TRACE(std::string(r.path) + " action " + std::to_string(r.action));
        sim::DosReply reply = kernel().extendedOpen(r.path, r.action, 0x0040, kernel().freeSftIndex());
        EXPECT_EQ(onlyCall(reply).sda.accessMode, std::nullopt) << "stale";
        EXPECT_EQ(reply.error, r.error);
        EXPECT_EQ(reply.written(), std::vector<sim::ByteRange>{});
    }
}

// The SFT entry of an open arrives used: handle count FFFFh, every other
// field left over from its last file (a file of C: at first, then
// MORVANE's own). DOS sets the count to 1 afterwards, and bit 12 of the
// device word after the loader's open.
TEST_F(UnderMsDos, OpensFillEveryFieldOfTheUsedEntryTheyAreHanded)
{
    const uint16_t entry = kernel().freeSftIndex();
    ASSERT_NE(env.pc().dos().readSft(entry).filePosition, 0u) << "the fixture's entries hold leftovers";
    struct Step {
        std::string line;
        const mkhpfs::FileRecord* file;
    };
    const Step steps[] = {
        {"TYPE D:\\README.TXT", env.system().file("README.TXT")},
        {"COPY D:\\DATA\\RUNS8.BIN A:\\", env.system().file("DATA/RUNS8.BIN")},
        {"TYPE D:\\CONFIG.SYS", env.system().file("CONFIG.SYS")},
        {"H:\\HELLO.COM", env.programs().file("HELLO.COM")},
        {"COPY D:\\DOCS\\ONESECT.BIN A:\\", env.system().file("DOCS/ONESECT.BIN")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        sim::CommandResult result = env.session().run(s.line);
        EXPECT_TRUE(result.bytes == s.file->expectedContent()) << result.bytes.size() << " of " << s.file->size;
        for (const sim::RedirectorResult& call : result.calls) {
            const uint8_t function = static_cast<uint8_t>(call.sent.ax & 0xFF);
            if (function == 0x16 || function == 0x2E) {
                EXPECT_EQ(objectOf(call), env.pc().dos().sftAddress(entry)) << "the same entry every time";
            }
        }
        sessions::expectClean(result);
        EXPECT_EQ(env.pc().dos().readSft(entry).handleCount, 0) << "closed";
        if (s.line == "H:\\HELLO.COM") {
            EXPECT_EQ(env.pc().dos().readSft(entry).deviceInfo, 0x9040);
        }
    }
}

// Under MS-DOS AX=4400h gives the low byte of the device word, and a set bit
// 7 would make COPY copy in text mode, up to the first ^Z.
TEST_F(UnderMsDos, CopyTakesAFileHoldingCtrlZWhole)
{
    const std::vector<uint8_t> content = env.programs().file("BINARY.DAT")->expectedContent();
    ASSERT_NE(std::find(content.begin(), content.end(), 0x1A), content.end() - 1) << "a ^Z before the end";
    sim::CommandResult copy = env.session().run("COPY H:\\BINARY.DAT A:\\");
    EXPECT_TRUE(env.session().localFiles().at("A:\\BINARY.DAT") == content);
    const uint16_t entry = static_cast<uint16_t>(
        (objectOf(callOf(copy, 0x2E)).offset - env.pc().dos().sftAddress(0).offset) / env.pc().dos().sftEntrySize());
    EXPECT_EQ(kernel().deviceInformation(entry), 0x0040);
}

TEST_F(UnderMsDos, GetAttributesIsSentForTheRootAndAnswersDirectory)
{
    for (const char* root : {"D:\\", "H:\\"}) {
        SCOPED_TRACE(root);
        sim::AttributesReply reply = kernel().getAttributes(root);
        EXPECT_EQ(onlyCall(reply.reply).sda.fileName1, std::string(root));
        EXPECT_EQ(reply.attributes, 0x10);
    }
}

// DIR and DEL send change directory to ask "is this a directory?": a file
// and a missing path must fail with 3, a directory succeed.
TEST_F(UnderMsDos, ChangeDirectoryTellsDirectoriesFromFilesForDirAndDel)
{
    sim::CommandResult del = env.session().run("DEL D:\\DOCS\\README.TXT");
    EXPECT_EQ(del.screenLines(), std::vector<std::string>{"Access denied"});
    EXPECT_EQ(sessions::describe(del.calls.at(0)), "05h[DOCS\\README.TXT]=3");
    sim::CommandResult dir = env.session().run("DIR D:\\TREE\\LEVEL1");
    EXPECT_EQ(dir.listing->entries.size(), 3u) << ". .. LEVEL2";
    sim::CommandResult missing = env.session().run("DEL D:\\NOSUCH.TXT");
    EXPECT_EQ(missing.screenLines(), std::vector<std::string>{"File not found"});
    EXPECT_EQ(sim::shell::currentPathOf(kernel(), 'D'), "D:\\");
}

// DIR's label probe names the current directory; MS-DOS sends the find next
// after it, and on a block whose word at 0Dh is FFFFh, where FreeDOS
// answers itself: both end with "no more files" and write nothing.
TEST_F(UnderMsDos, TheLabelProbeInASubdirectoryAndTheFindNextsFreeDosKeepsToItself)
{
    ASSERT_TRUE(kernel().changeDirectory("D:\\DOCS").succeeded());
    sim::DosReply probe = kernel().findFirst("D:????????.???", 0x08);
    ASSERT_TRUE(probe.succeeded());
    EXPECT_EQ(*onlyCall(probe).sda.fileName1, "D:\\DOCS\\????????.???");
    EXPECT_EQ(kernel().findData().name, "SYSTEM");
    sim::DosReply afterLabel = kernel().findNext();
    EXPECT_TRUE(onlyCall(afterLabel).carry());
    EXPECT_EQ(afterLabel.error, noMoreFiles);
    EXPECT_EQ(afterLabel.written(), std::vector<sim::ByteRange>{});

    ASSERT_TRUE(kernel().findFirst("D:\\DOCS\\*.*", 0x16).succeeded());
    env.pc().memory().write16(farAdvance(sim::DosKernel::defaultFindDta(), 0x0D), 0xFFFF);
    sim::DosReply marked = kernel().findNext();
    EXPECT_TRUE(onlyCall(marked).carry());
    EXPECT_EQ(marked.error, noMoreFiles);
    EXPECT_EQ(marked.written(), std::vector<sim::ByteRange>{});
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

// An FCB open comes with the SDA's SFT index FFFFh: it gets a slot of its
// own, which the SFT entry names, so that reads find it and a close gives it
// back. With every such slot taken the open is refused with 5 (4 hangs
// MS-DOS there), and a close makes room again. FreeDOS's FCB opens name an
// ordinary SFT index and work as handle opens do.
TEST(FcbOpens, OpenReadAndCloseUnderBothDosesAndRefusedWithFiveWhenNoSlotIsFree)
{
    for (DosSystem system : {DosSystem::freeDos, DosSystem::msDos71}) {
        SCOPED_TRACE(sessions::nameOf(system));
        SessionPc env(system);
        sim::DosKernel& kernel = env.kernel();
        const mkhpfs::FileRecord& readme = *env.system().file("README.TXT");
        const mkhpfs::FileRecord& notes = *env.programs().file("NOTES.TXT");
        const std::vector<uint8_t> content = readme.expectedContent();
        // Two FCB files open at once, read in turns in 128-byte records.
        const uint16_t first = kernel.freeSftIndex(), second = kernel.freeSftIndex(first);
        ASSERT_TRUE(kernel.fcbOpen("D:\\README.TXT", first).succeeded());
        ASSERT_TRUE(kernel.fcbOpen("H:\\NOTES.TXT", second).succeeded());
        EXPECT_EQ(env.pc().dos().readSft(first).fileSize, readme.size);
        std::vector<uint8_t> read, readOther;
        for (size_t record = 0; record * 128 < readme.size; ++record) {
            sim::DosReply piece = kernel.readFile(first, 128);
            read.insert(read.end(), piece.data.begin(), piece.data.end());
            if (record * 128 < notes.size) {
                sim::DosReply other = kernel.readFile(second, 128);
                readOther.insert(readOther.end(), other.data.begin(), other.data.end());
            }
        }
        EXPECT_TRUE(read == content);
        EXPECT_TRUE(readOther == notes.expectedContent());
        EXPECT_TRUE(kernel.closeFile(first).succeeded());
        EXPECT_TRUE(kernel.closeFile(second).succeeded());
        EXPECT_EQ(heap::liveBlockCount(), 0);
        if (system != DosSystem::msDos71) continue;

        // MS-DOS: the opens that name no SFT index share a few slots.
        std::vector<uint16_t> open;
        sim::DosReply refused;
        for (uint16_t index = kernel.freeSftIndex(); open.size() < 64; index = kernel.freeSftIndex(index)) {
            sim::DosReply reply = kernel.fcbOpen("D:\\README.TXT", index);
            if (reply.failed) {
                refused = reply;
                break;
            }
            open.push_back(index);
        }
        ASSERT_FALSE(open.empty());
        EXPECT_LT(open.size(), 64u);
        EXPECT_TRUE(refused.failed);
        EXPECT_EQ(refused.error, accessDenied);
        EXPECT_TRUE(kernel.closeFile(open.back()).succeeded());
        const uint16_t again = kernel.freeSftIndex(open.front());
        ASSERT_TRUE(kernel.fcbOpen("D:\\README.TXT", again).succeeded());
        EXPECT_EQ(kernel.readFile(again, 128).data, std::vector<uint8_t>(content.begin(), content.begin() + 128));
        // The other files open still read from their own slots.
        EXPECT_EQ(kernel.readFile(open.front(), 128).data,
                  std::vector<uint8_t>(content.begin(), content.begin() + 128));
    }
}

}  // namespace
