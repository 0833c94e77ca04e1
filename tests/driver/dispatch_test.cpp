// The dispatcher on the simulated PC, with MORVANE resident: which INT 2Fh
// calls it answers and which go on untouched, how it finds a request's drive,
// what a handler is handed, what the caller gets back, and that no request
// writes a byte of DOS's memory. Handlers of later work are stood in for by a
// recording handler plugged into the function table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_support.h"
#include "hpfs/volume.h"
#include "platform/heap.h"
#include "platform/host/memory_map.h"
#include "platform/host/violation.h"
#include "platform/simdos/program_runner.h"
#include "redirector/dispatch.h"
#include "redirector/request.h"
#include "test_disks.h"

namespace {

using sim::CpuRegisters;

constexpr uint16_t physical = 0x4000;

// What a handler saw when it ran.
struct HandlerView {
    int calls = 0;
    RequestRegisters registers{};
    FarPtr sft{0, 0}, cds{0, 0};
    std::string name, path;
    VolumeRecord* volume = nullptr;
};
HandlerView seen;
uint16_t standInCx = 0;  // written into CX when not 0

void recordingHandler()
{
    ++seen.calls;
    seen.registers = requestRegisters;
    seen.sft = requestSft;
    seen.cds = requestCds;
    seen.name = requestName;
    seen.path = requestPath();
    seen.volume = currentVolume;
    if (standInCx != 0) requestRegisters.cx = standInCx;
}

// Puts the recording handler into one entry of the table for a test.
class StandIn {
public:
    explicit StandIn(uint8_t function) : function_(function), saved_(functionTable[function])
    {
        functionTable[function] = recordingHandler;
        seen = HandlerView{};
        standInCx = 0;
    }
    ~StandIn() { functionTable[function_] = saved_; }

private:
    uint8_t function_;
    RequestHandler saved_;
};

// MORVANE resident with two volumes on C: and D:. E: belongs to another
// redirector, F: carries our tag over a DPB, G: our tag with a volume index
// MORVANE never handed out.
class Dispatch : public testing::TestWithParam<sim::DosVersion> {
protected:
    Dispatch() : pc(driver::dosConfig(GetParam(), 8, {physical, physical}))
    {
        testdisks::attach(pc, testdisks::smallVolumes(2));
        sim::RunResult run = sim::runMorvane(pc);
        EXPECT_TRUE(run.resident);
        EXPECT_EQ(pc.dos().readCds(2).redirectorTag, 0x5346);
        EXPECT_EQ(pc.dos().readCds(3).redirectorTag, 0x5346);
        markDrive(4, 0xC000, FarPtr{0, 0}, 0x4E45, 0);
        markDrive(5, physical, makeFarPtr(0x0100, 0x01A0), 0x5346, 0);
        markDrive(6, 0xC000, FarPtr{0, 0}, 0x5346, 7);
    }

    void markDrive(uint8_t drive, uint16_t flags, FarPtr dpb, uint16_t tag, uint16_t data)
    {
        sim::CdsEntry e = pc.dos().readCds(drive);
        e.driveFlags = flags;
        e.dpb = dpb;
        e.redirectorTag = tag;
        e.redirectorData = data;
        pc.dos().writeCds(drive, e);
    }

    FarPtr cds(char letter) { return pc.dos().cdsAddress(static_cast<uint8_t>(letter - 'A')); }

    // An SFT entry of a remote file on the drive, as an open would leave it.
    FarPtr openFileOn(char letter, uint16_t index = 5)
    {
        sim::SftEntry e;
        e.handleCount = 1;
        e.deviceInfo = 0x8040;
        e.devicePointer = cds(letter);
        e.fileSize = 1000;
        pc.dos().writeSft(index, e);
        return pc.dos().sftAddress(index);
    }

    static CpuRegisters distinctRegisters()
    {
        return CpuRegisters{0, 0x0B0B, 0x0C0C, 0x0D0D, 0x0515, 0, 0x0B9B, 0, 0, 0x0A02};
    }

    // A call the way DOS makes it; checks that it wrote no byte of DOS's
    // memory and left the heap as it found it.
    sim::RedirectorResult call(uint8_t function, std::optional<FarPtr> currentCds, FarPtr esdi = {0, 0},
                               std::optional<std::string> fileName1 = {}, CpuRegisters registers = distinctRegisters())
    {
        sim::RedirectorCall c;
        c.function = function;
        c.sda.currentCds = currentCds;
        c.sda.fileName1 = fileName1;
        c.esdi = esdi;
        c.registers = registers;
        c.recordWrites = true;
        uint16_t liveBefore = heap::liveBlockCount();
        sim::RedirectorResult r = pc.dos().issueRedirectorCall(c);
        EXPECT_EQ(r.written, std::vector<sim::ByteRange>{}) << "function " << std::hex << int(function);
        EXPECT_EQ(heap::liveBlockCount(), liveBefore);
        return r;
    }

    static void expectPassedOnUntouched(const sim::RedirectorResult& r)
    {
        EXPECT_EQ(r.returned, r.sent);
        EXPECT_EQ(r.passedOn, std::vector<CpuRegisters>{r.sent});
    }

    // An answered call: AX and the carry as given, the rest (interrupt flag
    // included) as the caller had them.
    static void expectAnswered(const sim::RedirectorResult& r, uint16_t ax, bool carry)
    {
        CpuRegisters expected = r.sent;
        expected.ax = ax;
        expected.flags = static_cast<uint16_t>((r.sent.flags & ~sim::flagCarry) | (carry ? sim::flagCarry : 0));
        EXPECT_EQ(r.returned, expected);
        EXPECT_TRUE(r.passedOn.empty());
    }

    sim::SimulatedPc pc;
};

TEST_P(Dispatch, AnswersTheInstallationCheckWhateverTheRecordsSay)
{
    expectAnswered(call(0x00, makeFarPtr(0x1234, 0xFFFF), makeFarPtr(0xFFFF, 0xFFFF)), 0x00FF, false);
    CpuRegisters withCarry = distinctRegisters();
    withCarry.flags |= sim::flagCarry;
    expectAnswered(call(0x00, cds('E'), {0, 0}, {}, withCarry), 0x00FF, false);
}

TEST_P(Dispatch, PassesOnWhatIsNotARedirectorCallWithoutDispatching)
{
    for (uint16_t ax : {0x1600, 0x1000, 0x4A11, 0x112F, 0x1130, 0x11FF}) {
        SCOPED_TRACE(ax);
        pc.dos().clearPassedOnCalls();
        uint32_t dispatches = pc.door().dispatchCount();
        CpuRegisters sent{ax, 0x0B0B, 0x0C0C, 0x0D0D, 0x0515, 0x0D1D, 0x0B9B, 0x0D05, 0x0E05, 0x0203};
        CpuRegisters back = sent;
        pc.interrupt(0x2F, back);
        EXPECT_EQ(back, sent);
        EXPECT_EQ(pc.dos().passedOnCalls(), std::vector<CpuRegisters>{sent});
        EXPECT_EQ(pc.door().dispatchCount(), dispatches);
    }
}

struct ForeignCase {
    const char* name;
    uint8_t function;
    char currentCds;  // drive letter, or 0 for a pointer that is nobody's CDS
    char sftDrive;    // the drive of the SFT entry in ES:DI, or 0 for none
};

TEST_P(Dispatch, PassesOnRequestsThatAreNotForItsDrives)
{
    const std::vector<ForeignCase> cases = {
        {"removeDirectoryOnAnotherRedirectorsDrive", 0x01, 'E', 0},
        {"deleteOnADriveWithOurTagAndADpb", 0x13, 'F', 0},
        {"deleteOnADriveWithAVolumeNeverHandedOut", 0x13, 'G', 0},
        {"deleteThroughAPointerAtTheSegmentsEnd", 0x13, 0, 0},
        {"writeToAFileOfAnotherRedirector", 0x09, 'C', 'E'},
        {"writeToAFileOnADriveWithADpb", 0x09, 'C', 'F'},
        {"lockOnOurDrive", 0x0A, 'C', 'C'},
        {"qualifyNameOnOurDrive", 0x23, 'C', 0},
        {"anEmptyEntry", 0x02, 'C', 0},
    };
    for (const ForeignCase& c : cases) {
        SCOPED_TRACE(c.name);
        pc.dos().clearPassedOnCalls();
        // Without a drive: a pointer whose tag would be the segment's last byte and one past.
        FarPtr current = c.currentCds ? cds(c.currentCds) : makeFarPtr(0x0100, 0xFFB2);
        FarPtr object = c.sftDrive ? openFileOn(c.sftDrive) : FarPtr{0, 0};
        expectPassedOnUntouched(call(c.function, current, object, std::string("C:\\FILE.TXT")));
    }
}

TEST_P(Dispatch, RefusesEveryWritingFunctionOnItsDrivesWithAccessDenied)
{
    for (uint8_t function : {0x01, 0x03, 0x09, 0x0E, 0x11, 0x13, 0x17}) {
        for (char drive : {'C', 'D'}) {
            SCOPED_TRACE(testing::Message() << "function " << std::hex << int(function) << " on " << drive << ':');
            FarPtr object = function == 0x09   ? openFileOn(drive)
                            : function == 0x17 ? pc.dos().clearSft(6)
                                               : FarPtr{0, 0};
            // The SDA names the other drive for a write: a handle request goes by its SFT entry.
            char current = function == 0x09 ? char('C' + 'D' - drive) : drive;
            sim::RedirectorResult r = call(function, cds(current), object, std::string(1, drive) + ":\\NEW.TXT");
            expectAnswered(r, 0x0005, true);
            EXPECT_EQ(requestCds, cds(drive));
            EXPECT_EQ(currentVolume, &volumeTable[drive - 'C']);
            EXPECT_EQ(std::string(requestName), std::string(1, drive) + ":\\NEW.TXT");
        }
    }
}

TEST_P(Dispatch, KeepsTheRequestContextAcrossAForeignRequest)
{
    call(0x13, cds('D'), {0, 0}, std::string("D:\\ONE.TXT"));
    ASSERT_EQ(requestCds, cds('D'));
    expectPassedOnUntouched(call(0x13, cds('E'), {0, 0}, std::string("E:\\TWO.TXT")));
    EXPECT_EQ(requestCds, cds('D'));
    EXPECT_EQ(currentVolume, &volumeTable[1]);
    EXPECT_EQ(std::string(requestName), "D:\\ONE.TXT");
    call(0x13, cds('C'), {0, 0}, std::string("C:\\THREE.TXT"));
    EXPECT_EQ(requestCds, cds('C'));
    EXPECT_EQ(currentVolume, &volumeTable[0]);
}

TEST_P(Dispatch, HandsAHandlerTheRequestAndGivesBackOnlyWhatItWrote)
{
    StandIn standIn(0x0F);
    CpuRegisters entry = distinctRegisters();
    entry.flags |= sim::flagCarry;  // MS-DOS enters some calls with carry set
    sim::RedirectorResult r = call(0x0F, cds('D'), cds('D'), std::string("D:\\SUB\\FILE.TXT"), entry);
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.registers.ax, 0);
    EXPECT_EQ(seen.registers.flags & carryFlag, 0);
    EXPECT_EQ(seen.registers.bx, 0x0B0B);
    EXPECT_EQ(seen.registers.cx, 0x0C0C);
    EXPECT_EQ(seen.registers.es, cds('D').segment);
    EXPECT_EQ(seen.sft, cds('D'));
    EXPECT_EQ(seen.cds, cds('D'));
    EXPECT_EQ(seen.name, "D:\\SUB\\FILE.TXT");
    EXPECT_EQ(seen.path, "SUB\\FILE.TXT");
    EXPECT_EQ(seen.volume, &volumeTable[1]);
    expectAnswered(r, 0, false);

    standInCx = 0x1234;
    r = call(0x0F, cds('C'), {0, 0}, std::string("C:\\"));
    EXPECT_EQ(seen.path, "");
    EXPECT_EQ(seen.volume, &volumeTable[0]);
    CpuRegisters expected = r.sent;
    expected.ax = 0;
    expected.cx = 0x1234;
    expected.flags = static_cast<uint16_t>(r.sent.flags & ~sim::flagCarry);
    EXPECT_EQ(r.returned, expected);
}

TEST_P(Dispatch, HandleRequestsFindTheirDriveThroughTheSftEntry)
{
    for (uint8_t function : {0x08, 0x21}) {
        SCOPED_TRACE(int(function));
        StandIn standIn(function);
        FarPtr file = openFileOn('D', 7);
        expectAnswered(call(function, cds('E'), file), 0, false);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.sft, file);
        EXPECT_EQ(seen.cds, cds('D'));
        EXPECT_EQ(seen.volume, &volumeTable[1]);
        expectPassedOnUntouched(call(function, cds('D'), openFileOn('E', 8)));
        EXPECT_EQ(seen.calls, 1);
    }
}

// A find next names no drive: its search block's first byte says whose it is.
TEST_P(Dispatch, FindNextIsAnsweredByTheTagOfItsSearchBlock)
{
    StandIn standIn(0x1C);
    const FarPtr block = sim::memory_map::defaultDta;
    pc.memory().write8(block, 0xD2);
    expectAnswered(call(0x1C, cds('E'), block), 0, false);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.volume, nullptr) << "no drive request came before it";
    EXPECT_EQ(seen.sft, block);

    call(0x13, cds('D'), {0, 0}, std::string("D:\\X"));
    expectAnswered(call(0x1C, cds('C'), block), 0, false);
    EXPECT_EQ(seen.cds, cds('D')) << "requestCds is not changed by a find next";
    EXPECT_EQ(seen.volume, &volumeTable[1]);

    for (uint8_t other : {0x00, 0x52, 0x83, 0xD3, 0x92}) {
        pc.memory().write8(block, other);
        expectPassedOnUntouched(call(0x1C, cds('D'), block));
    }
    EXPECT_EQ(seen.calls, 2);
}

TEST_P(Dispatch, CopiesALongCanonicalNameWholeAndFailsAnUnterminatedOne)
{
    StandIn standIn(0x0F);
    std::string longName = "D:";
    while (longName.size() < 110) longName += "\\DIRECTRY";
    call(0x0F, cds('D'), {0, 0}, longName);
    EXPECT_EQ(seen.name, longName);
    EXPECT_EQ(seen.path, longName.substr(3));

    std::string longest = "D:\\" + std::string(124, 'N');
    call(0x0F, cds('D'), {0, 0}, longest);
    EXPECT_EQ(seen.name, longest);

    // 128 bytes without a NUL: no name at all.
    std::vector<uint8_t> unterminated(128, 'X');
    uint16_t fileName1 = GetParam().major == 3 ? 0x92 : 0x9E;
    pc.memory().write(farAdvance(pc.dos().sda(), fileName1), unterminated.data(), unterminated.size());
    expectAnswered(call(0x0F, cds('D')), 0x0003, true);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(std::strlen(requestName), 127u) << "requestName stays terminated";
}

// The free list of the heap is emptied by every redirector call up to 2Eh,
// answered or not, and left alone by the others.
TEST_P(Dispatch, EmptiesTheHeapsFreeListForRedirectorFunctionsOnly)
{
    auto releasedBlock = [] {
        void* lower = heap::allocate(64);
        void* upper = heap::allocate(64);
        heap::release(lower);  // below the top: goes to the free list
        return std::pair<void*, void*>{lower, upper};
    };
    const RequestRegisters before = requestRegisters;
    auto [kept, top] = releasedBlock();
    call(0x2F, cds('C'));
    CpuRegisters other{0x1600, 0, 0, 0, 0, 0, 0, 0, 0, 0x0202};
    pc.interrupt(0x2F, other);
    EXPECT_EQ(std::memcmp(&before, &requestRegisters, sizeof before), 0) << "AL above 2Eh touches nothing";
    void* again = heap::allocate(64);
    EXPECT_EQ(again, kept) << "the released block is still listed";
    heap::release(again);
    heap::release(top);

    for (uint8_t function : {0x02, 0x13, 0x00, 0x2E}) {
        SCOPED_TRACE(int(function));
        auto [released, above] = releasedBlock();
        call(function, cds('E'));
        void* fresh = heap::allocate(64);
        EXPECT_NE(fresh, released) << "the free list was emptied";
        heap::release(fresh);
        heap::release(above);
    }
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, Dispatch, testing::Values(sim::DosVersion{3, 30}, sim::DosVersion{5, 0}),
                         [](const testing::TestParamInfo<sim::DosVersion>& info) {
                             return driver::versionName(info.param);
                         });

}  // namespace
