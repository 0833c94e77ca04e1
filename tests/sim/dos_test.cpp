// The simulated DOS: its records in both layouts as a program finds them
// through INT 21h, its INT 21h functions, and redirector calls made the way
// DOS makes them. Offsets are written out here rather than taken from the
// simulation, so that a slip in its layout shows.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/memory_map.h"
#include "platform/host/violation.h"
#include "platform/simdos/simulated_pc.h"

namespace {

using sim::CpuRegisters;
using sim::DosConfig;
using sim::DosVersion;

// Every register but AX enters as zero. The result is the register set as INT 21h left it, so
// callers can read the answers and the carry flag from it.
CpuRegisters callDos(sim::SimulatedPc& pc, uint16_t ax)
{
    CpuRegisters r{};
    r.ax = ax;
    pc.interrupt(0x21, r);
    return r;
}

// Changes the version alone. The tests that use it rely on the default drives: LASTDRIVE 5, with
// A: and B: physical.
DosConfig configFor(DosVersion version)
{
    DosConfig config;
    config.version = version;
    return config;
}

// Reads raw memory up to the zero byte, independent of the simulation's own record readers. The
// text must be terminated, since nothing else ends the loop.
std::string textAt(sim::SimulatedPc& pc, FarPtr at)
{
    std::string text;
    for (uint8_t c; (c = pc.memory().read8(at)) != 0; at = farAdvance(at, 1)) text.push_back(static_cast<char>(c));
    return text;
}

// What differs between the layouts: the strides of the CDS and SFT arrays, and where the SDA keeps
// the first file name and the current CDS pointer.
struct LayoutCase {
    DosVersion version;
    uint16_t cdsEntrySize;
    uint16_t fileName1;
    uint16_t currentCds;
    uint16_t sftEntrySize;
};

// GoogleTest finds this function by its name and uses it to show the parameter in messages. The
// casts make the numbers print as digits even where a member is byte-sized.
void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << "DOS " << int(c.version.major) << '.' << int(c.version.minor);
}

// Holds no state. Each test builds its own PC from the parameter, so nothing carries over from one
// to the next.
class DosLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(DosLayouts, VersionAndListOfListsLeadToTheCdsArray)
{
    const LayoutCase& c = GetParam();
    sim::SimulatedPc pc(configFor(c.version));

    // AH=30h answers with the major number in AL and the minor in AH, so 3.30 gives 3 and 30.
    CpuRegisters version = callDos(pc, 0x3000);
    EXPECT_EQ(version.al(), c.version.major);
    EXPECT_EQ(version.ah(), c.version.minor);

    // AH=52h returns the list of lists in ES:BX. The walk from here to the CDS array uses memory
    // reads only, as a program would do it.
    CpuRegisters lol = callDos(pc, 0x5200);
    FarPtr lists = makeFarPtr(lol.es, lol.bx);
    EXPECT_EQ(pc.memory().read8(farAdvance(lists, 0x21)), 5);  // LASTDRIVE
    FarPtr cds = pc.memory().readFarPtr(farAdvance(lists, 0x16));
    for (uint8_t drive = 0; drive < 5; ++drive) {
        SCOPED_TRACE(drive);
        // A wrong stride shows from the second drive on: C:, number 2, lies at A2h with entries of
        // 51h bytes and at B0h with entries of 58h.
        FarPtr entry = farAdvance(cds, static_cast<uint16_t>(drive * c.cdsEntrySize));
        EXPECT_EQ(textAt(pc, entry), std::string(1, static_cast<char>('A' + drive)) + ":\\");
        // Only A: and B: exist as physical drives. The others have an entry with a root path but
        // flags of zero, which makes them invalid to DOS.
        EXPECT_EQ(pc.memory().read16(farAdvance(entry, 0x43)), drive < 2 ? 0x4000 : 0x0000);
        EXPECT_EQ(pc.memory().read16(farAdvance(entry, 0x4F)), 2);  // root offset
        for (uint16_t word : {0x49, 0x4B, 0x4D}) EXPECT_EQ(pc.memory().read16(farAdvance(entry, word)), 0xFFFF);
        bool physical = drive < 2;
        // The pointer to the drive parameter block is null exactly for the drives without the
        // physical flag.
        EXPECT_EQ(pc.memory().read32(farAdvance(entry, 0x45)) != 0, physical);  // DPB
    }
}

TEST_P(DosLayouts, ARedirectorCallFillsTheSdaOfTheVersion)
{
    const LayoutCase& c = GetParam();
    sim::SimulatedPc pc(configFor(c.version));
    // AX=5D06h returns the SDA's address in DS:SI. The offsets below are applied to this address,
    // so the test also ties it to the area that issueRedirectorCall fills.
    CpuRegisters sdaCall = callDos(pc, 0x5D06);
    EXPECT_FALSE(sdaCall.carry());
    FarPtr sda = makeFarPtr(sdaCall.ds, sdaCall.si);

    // The SDA fields are set by hand, without the simulated kernel that would build the canonical
    // name. The name must therefore arrive in memory just as written here.
    sim::RedirectorCall call;
    call.function = 0x0F;
    call.sda.fileName1 = "D:\\SUB\\FILE.TXT";
    call.sda.currentCds = pc.dos().cdsAddress(3);
    call.esdi = pc.dos().cdsAddress(3);
    sim::RedirectorResult result = pc.dos().issueRedirectorCall(call);

    EXPECT_EQ(textAt(pc, farAdvance(sda, c.fileName1)), "D:\\SUB\\FILE.TXT");
    EXPECT_EQ(pc.memory().readFarPtr(farAdvance(sda, c.currentCds)), pc.dos().cdsAddress(3));
    // Nothing is installed, so DOS's own handler gets the call as DOS made it.
    ASSERT_EQ(result.passedOn.size(), 1u);
    // With no handler in between, the registers sent, those reaching DOS's own handler and those
    // returned must all be equal.
    EXPECT_EQ(result.passedOn[0], result.sent);
    EXPECT_EQ(result.returned, result.sent);
    // The call asks for function 0Fh alone. The simulation puts the multiplex number 11h into AH.
    EXPECT_EQ(result.sent.ax, 0x110F);
    EXPECT_EQ(result.sent.cx, 0);
    EXPECT_EQ(result.sent.ds, sim::memory_map::dosDataSegment);
    EXPECT_EQ(makeFarPtr(result.sent.es, result.sent.di), pc.dos().cdsAddress(3));
    EXPECT_FALSE(result.sent.carry());
}

TEST_P(DosLayouts, SftEntriesFollowTheFirstBlockAtTheVersionsStride)
{
    const LayoutCase& c = GetParam();
    sim::SimulatedPc pc(configFor(c.version));
    CpuRegisters lol = callDos(pc, 0x5200);
    FarPtr block = pc.memory().readFarPtr(makeFarPtr(lol.es, static_cast<uint16_t>(lol.bx + 4)));
    // The first SFT block opens with a header of six bytes. Entry 1 follows it and one whole
    // entry: at 6 + 35h = 3Bh in DOS 3 and at 6 + 3Bh = 41h later.
    FarPtr second = farAdvance(block, static_cast<uint16_t>(6 + c.sftEntrySize));
    EXPECT_EQ(pc.dos().sftAddress(1), second);

    sim::SftEntry written;
    written.fileSize = 0x12345678u;
    written.devicePointer = pc.dos().cdsAddress(2);
    // The name takes the FCB form: eight and three characters padded with blanks and without a
    // dot, so it reads back as README, two blanks and TXT.
    written.fcbName = {'R', 'E', 'A', 'D', 'M', 'E', ' ', ' ', 'T', 'X', 'T'};
    pc.dos().writeSft(1, written);
    // These fields lie at the same offsets in both layouts. Only the length of the entry depends
    // on the version.
    EXPECT_EQ(pc.memory().read32(farAdvance(second, 0x11)), 0x12345678u);
    EXPECT_EQ(pc.memory().readFarPtr(farAdvance(second, 0x07)), pc.dos().cdsAddress(2));
    EXPECT_EQ(pc.memory().read8(farAdvance(second, 0x20)), 'R');
    EXPECT_EQ(pc.dos().readSft(1).fcbNameText(), "README  TXT");
}

// There are two layouts behind the five versions: 3.10 and 3.30 share one, 5.0 and up the other.
INSTANTIATE_TEST_SUITE_P(
    Versions, DosLayouts,
    testing::Values(LayoutCase{{3, 10}, 0x51, 0x92, 0x26C, 0x35}, LayoutCase{{3, 30}, 0x51, 0x92, 0x26C, 0x35},
                    LayoutCase{{5, 0}, 0x58, 0x9E, 0x282, 0x3B}, LayoutCase{{6, 22}, 0x58, 0x9E, 0x282, 0x3B},
                    LayoutCase{{7, 10}, 0x58, 0x9E, 0x282, 0x3B}),
    [](const testing::TestParamInfo<LayoutCase>& info) {
        return "dos" + std::to_string(info.param.version.major) + "_" + std::to_string(info.param.version.minor);
    });

TEST(DosSda, LaterVersionsCarryTheExtendedOpenFieldsAndDos3HasNone)
{
    sim::SimulatedPc pc(configFor({5, 0}));
    sim::SdaFields fields;
    fields.searchAttributes = 0x31;
    fields.accessMode = 0x42;
    // Both bytes differ and neither is zero, so a write of one byte only, or in the wrong order,
    // would fail the check.
    fields.sftIndex = 0x0107;
    fields.currentDta = makeFarPtr(0x0800, 0x0180);
    fields.extOpenAction = 0x0011;
    fields.extOpenAttribute = 0x0020;
    fields.extOpenMode = 0x0040;
    pc.dos().fillSda(fields);
    FarPtr sda = pc.dos().sda();
    EXPECT_EQ(pc.memory().read8(farAdvance(sda, 0x24D)), 0x31);
    EXPECT_EQ(pc.memory().read8(farAdvance(sda, 0x24E)), 0x42);
    EXPECT_EQ(pc.memory().read16(farAdvance(sda, 0x28A)), 0x0107);
    EXPECT_EQ(pc.memory().readFarPtr(farAdvance(sda, 0x0C)), makeFarPtr(0x0800, 0x0180));
    EXPECT_EQ(pc.memory().read16(farAdvance(sda, 0x2DD)), 0x0011);
    EXPECT_EQ(pc.memory().read16(farAdvance(sda, 0x2DF)), 0x0020);
    EXPECT_EQ(pc.memory().read16(farAdvance(sda, 0x2E1)), 0x0040);

    sim::SimulatedPc old(configFor({3, 30}));
    // The fields have to be emptied first. The extended-open values left from above would make
    // fillSda throw on DOS 3 before anything could be checked.
    fields = sim::SdaFields{};
    fields.searchAttributes = 0x08;
    fields.accessMode = 0x02;
    old.dos().fillSda(fields);
    // In DOS 3 the search attribute and the open mode lie 13h bytes lower than in the later
    // layout: 23Ah against 24Dh, and 23Bh against 24Eh.
    EXPECT_EQ(old.memory().read8(farAdvance(old.dos().sda(), 0x23A)), 0x08);
    EXPECT_EQ(old.memory().read8(farAdvance(old.dos().sda(), 0x23B)), 0x02);
    fields.extOpenAction = 1;
    // One extended-open field is enough for the refusal, as the DOS 3 layout has no place to put
    // it.
    EXPECT_THROW(old.dos().fillSda(fields), std::invalid_argument);
}

TEST(DosCds, DriveFlagsLastDriveAndAMissingArrayAreChosenByTheTest)
{
    DosConfig config;
    config.lastDrive = 8;
    // Six flags for eight drives: G: and H: are not listed and get zero, yet they still have
    // entries with their root paths.
    config.driveFlags = {0x4000, 0x4000, 0x4000, 0x0000, 0xC000, 0x1000};
    sim::SimulatedPc pc(config);
    EXPECT_EQ(pc.dos().readCds(4).driveFlags, 0xC000);
    EXPECT_EQ(pc.dos().readCds(5).driveFlags, 0x1000);
    EXPECT_EQ(pc.dos().readCds(7).driveFlags, 0x0000);
    EXPECT_EQ(pc.dos().readCds(7).path(), "H:\\");
    // Drives count from zero, so with LASTDRIVE 8 the last valid number is 7 and 8 is the first
    // one refused.
    EXPECT_THROW(pc.dos().readCds(8), std::out_of_range);

    pc.dos().setCdsArrayMissing(true);
    CpuRegisters lol = callDos(pc, 0x5200);
    // A missing array is shown by the pointer FFFF:FFFF and not by a null one. LASTDRIVE keeps its
    // value, so a program cannot tell from the count alone.
    EXPECT_EQ(pc.memory().read32(makeFarPtr(lol.es, static_cast<uint16_t>(lol.bx + 0x16))), 0xFFFFFFFFu);
    EXPECT_EQ(pc.memory().read8(makeFarPtr(lol.es, static_cast<uint16_t>(lol.bx + 0x21))), 8);
}

TEST(DosCds, BytesBehindTheRootOffsetOfALaterEntryAreLeftAlone)
{
    sim::SimulatedPc pc(configFor({6, 22}));
    FarPtr entry = pc.dos().cdsAddress(2);
    sim::CdsEntry taken = pc.dos().readCds(2);
    // The snapshot comes before the write, so the changes listed below are those of writeCds
    // alone.
    sim::MemorySnapshot before = pc.snapshot();
    taken.setPath("\\:\\");
    taken.driveFlags = 0xC000;
    taken.redirectorTag = 0x5346;
    pc.dos().writeCds(2, taken);
    // writeCds touches the listed fields only: never 51h to 57h.
    for (const sim::ByteRange& change : pc.changesSince(before)) {
        // Every changed range must lie within the first 51h bytes of the entry, its begin and its
        // end both checked, so a write into a neighbouring entry fails as well.
        EXPECT_GE(change.begin, sim::ByteRange::of(entry, 0).begin);
        EXPECT_LE(change.end(), sim::ByteRange::of(entry, 0x51).end());
    }
    EXPECT_EQ(pc.dos().readCds(2).path(), "\\:\\");
}

TEST(DosInt21, VectorsStandardOutputAndTermination)
{
    sim::SimulatedPc pc;
    // AH=35h takes the vector number in AL and returns the handler in ES:BX. Before any program
    // hooks it, INT 2Fh leads to DOS's own entry.
    CpuRegisters get = callDos(pc, 0x352F);
    EXPECT_EQ(makeFarPtr(get.es, get.bx), sim::memory_map::dosInt2FEntry);

    CpuRegisters set{};
    // AH=25h sets the vector named in AL to DS:DX, here vector 60h.
    set.ax = 0x2560;
    set.ds = 0x1234;
    set.dx = 0x5678;
    pc.interrupt(0x21, set);
    EXPECT_EQ(pc.interruptVector(0x60), makeFarPtr(0x1234, 0x5678));

    const char text[] = "hello\r\n";
    // The count 7 leaves out the zero byte that ends the C string. DOS writes by count.
    pc.memory().write(sim::memory_map::callerBuffer, text, 7);
    CpuRegisters write{};
    write.ax = 0x4000;
    // Handle 1 is standard output. The text must land there and not on the console, which is
    // recorded separately.
    write.bx = 1;
    write.cx = 7;
    write.ds = sim::memory_map::callerBuffer.segment;
    write.dx = sim::memory_map::callerBuffer.offset;
    pc.interrupt(0x21, write);
    EXPECT_FALSE(write.carry());
    EXPECT_EQ(write.ax, 7);
    EXPECT_EQ(pc.standardOutput().text(), "hello\r\n");
    EXPECT_TRUE(pc.console().text().empty());

    CpuRegisters keep{};
    // AH=31h stays resident and keeps DX paragraphs of 16 bytes: C10h of them are C100h bytes.
    keep.ax = 0x3100;
    keep.dx = 0x0C10;
    pc.interrupt(0x21, keep);
    EXPECT_EQ(pc.dos().process().state, sim::ProcessRecord::State::resident);
    EXPECT_EQ(pc.dos().process().paragraphsKept, 0x0C10);
    // AH=4Ch takes the exit code in AL. The process record holds the latest termination only, so
    // exited replaces resident.
    callDos(pc, 0x4C07);
    EXPECT_EQ(pc.dos().process().state, sim::ProcessRecord::State::exited);
    EXPECT_EQ(pc.dos().process().exitCode, 7);
}

TEST(DosInt21, FunctionsThisDosDoesNotOfferAreViolations)
{
    sim::SimulatedPc pc;
    // In record mode the trap collects the messages, so the test can go on after each violation
    // and count them at the end.
    sim::ViolationTrap trap(sim::ViolationTrap::Mode::record);
    CpuRegisters open = callDos(pc, 0x3D00);
    EXPECT_TRUE(open.carry());
    CpuRegisters otherHandle{};
    otherHandle.ax = 0x4000;
    otherHandle.bx = 2;
    pc.interrupt(0x21, otherHandle);
    EXPECT_TRUE(otherHandle.carry());
    // AH=5Dh is served for AL=06h, so this call shows that the subfunction is checked too.
    CpuRegisters otherSdaCall = callDos(pc, 0x5D0A);
    EXPECT_TRUE(otherSdaCall.carry());
    // One message for each of the three calls: the open, the write to handle 2 and the other SDA
    // function.
    EXPECT_EQ(trap.messages().size(), 3u);
}

}  // namespace
