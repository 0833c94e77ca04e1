// Running MORVANE on the simulated PC: the PSP, residency, the hooked INT 2Fh
// as DOS and other programs reach it, and the runner's own rules.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos_services.h"
#include "platform/heap.h"
#include "platform/host/memory_map.h"
#include "platform/host/resident_state.h"
#include "platform/host/violation.h"
#include "platform/simdos/program_runner.h"
#include "platform/simdos/simulated_pc.h"
#include "test_disks.h"

namespace {

using sim::CpuRegisters;

// The text goes in with one append, so a CR LF pair is not split between two calls.
std::vector<std::string> crlfLines(const std::string& text)
{
    sim::TextCapture capture;
    capture.append(text.data(), text.size());
    return capture.lines();
}

// The fixture only builds the PC and attaches the disk. A test has to call runMorvane itself
// before multiplex() can reach the driver's hook. GetParam() is already valid in the constructor,
// because gtest sets the parameter before it creates the fixture.
class Installed : public testing::TestWithParam<sim::DosVersion> {
protected:
    static sim::DosConfig config(sim::DosVersion version)
    {
        sim::DosConfig c;
        c.version = version;
        return c;
    }
    Installed() : pc(config(GetParam())) { testdisks::attach(pc, testdisks::smallHpfsDisk()); }

    CpuRegisters multiplex(uint16_t ax)
    {
        // Every register starts with a different value, so one that is changed or swapped on the
        // way shows up. PassesOtherMultiplexCallsOnOnceAndUnchanged repeats this list as its
        // "sent" registers, and the two must stay the same.
        CpuRegisters r{ax, 0x0B0B, 0x0C0C, 0x0D0D, 0x0515, 0x0D1D, 0x0B0F, 0x0D05, 0x0E05, 0x0202};
        pc.interrupt(0x2F, r);
        return r;
    }

    sim::SimulatedPc pc;
};

TEST_P(Installed, TheSkeletonPrintsItsBannerAndStaysResident)
{
    sim::RunResult run = sim::runMorvane(pc);

    std::vector<std::string> lines = crlfLines(run.standardOutput);
    // ASSERT, not EXPECT, because the indexing below would run past the end of a shorter vector.
    ASSERT_GE(lines.size(), 4u);
    // rfind with position 0 can match only at the start, so this asks for a prefix and leaves the
    // rest of the banner open.
    EXPECT_EQ(lines[0].rfind("MORVANE ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "MORVANE (read-only) file system driver.");
    EXPECT_EQ(lines[2], "");
    EXPECT_TRUE(run.consoleLines.empty());
    EXPECT_TRUE(run.resident);
    EXPECT_EQ(run.exitCode, 0);
    const sim::ProgramLayout& p = pc.program();
    // The count runs from the PSP to 0x800 paragraphs (32 KB) past the start of the data segment.
    // With a PSP at 0x1000 and data at 0x1400 it would be 0xC00 paragraphs, or 48 KB.
    EXPECT_EQ(run.paragraphsKept, p.dataSegment + 0x800 - p.pspSegment);
    EXPECT_EQ(pc.interruptVector(0x2F), pc.door().address());
    EXPECT_EQ(pc.door().previousHandler(), sim::memory_map::dosInt2FEntry);
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST_P(Installed, AnswersTheInstallationCheckItself)
{
    sim::runMorvane(pc);
    CpuRegisters back = multiplex(0x1100);
    EXPECT_EQ(back.ax, 0x00FF);
    EXPECT_FALSE(back.carry());
    // An empty list shows that the answer came from the door and not from the handler behind it.
    EXPECT_TRUE(pc.dos().passedOnCalls().empty());
}

TEST_P(Installed, PassesOtherMultiplexCallsOnOnceAndUnchanged)
{
    sim::runMorvane(pc);
    // 0x1600 differs from the installation check in AH. 0x112F and 0x1130 share its AH of 0x11, so
    // they show that AL counts too.
    for (uint16_t ax : {0x1600, 0x112F, 0x1130}) {
        SCOPED_TRACE(ax);
        // Without this the second round would find two calls in the list and fail the comparison
        // with one.
        pc.dos().clearPassedOnCalls();
        CpuRegisters sent{ax, 0x0B0B, 0x0C0C, 0x0D0D, 0x0515, 0x0D1D, 0x0B0F, 0x0D05, 0x0E05, 0x0202};
        CpuRegisters back = multiplex(ax);
        EXPECT_EQ(back, sent);
        // Comparing with a one-element vector checks the registers and also that the call was
        // passed on exactly once.
        EXPECT_EQ(pc.dos().passedOnCalls(), std::vector<CpuRegisters>{sent});
    }
}

TEST_P(Installed, ARedirectorCallFromDosReachesTheDoor)
{
    sim::runMorvane(pc);
    sim::RedirectorCall check;
    check.function = 0x00;
    sim::RedirectorResult result = pc.dos().issueRedirectorCall(check);
    EXPECT_EQ(result.ax(), 0x00FF);
    EXPECT_FALSE(result.reachedPreviousHandler());
    EXPECT_EQ(pc.door().dispatchCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Versions, Installed, testing::Values(sim::DosVersion{3, 30}, sim::DosVersion{5, 0}),
                         [](const testing::TestParamInfo<sim::DosVersion>& info) {
                             // gtest allows only letters, digits and underscores here, so the
                             // version is joined without a dot: 3.30 gives "dos3_30".
                             return "dos" + std::to_string(info.param.major) + "_" + std::to_string(info.param.minor);
                         });

TEST(Runner, PutsTheCommandTailIntoThePsp)
{
    sim::SimulatedPc pc;
    sim::prepareProgram(pc, " /?");
    FarPtr tail = makeFarPtr(pc.program().pspSegment, 0x80);
    // The count byte is 3 for " /?" and leaves out the closing 0x0D.
    EXPECT_EQ(pc.memory().bytes(tail, 5), (std::vector<uint8_t>{3, ' ', '/', '?', 0x0D}));
    EXPECT_EQ(pc.memory().read16(makeFarPtr(pc.program().pspSegment, 0)), 0x20CD);

    // The second preparation must overwrite the old tail. The far pointer is not computed again,
    // so the PSP has to land at the same segment.
    sim::prepareProgram(pc);
    EXPECT_EQ(pc.memory().bytes(tail, 2), (std::vector<uint8_t>{0, 0x0D}));
}

TEST(Runner, EndsAProgramThatReturnsWithItsResult)
{
    sim::SimulatedPc pc;
    sim::RunResult run = sim::runProgram(pc, [] {
        dos::writeStdout("refused\r\n", 9);
        return 1;
    });
    EXPECT_FALSE(run.resident);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.paragraphsKept, 0);
    EXPECT_EQ(run.standardOutput, "refused\r\n");
    EXPECT_EQ(pc.dos().process().state, sim::ProcessRecord::State::exited);
}

TEST(Runner, DosRefusesAProgramThatGoesOnAfterItEnded)
{
    sim::SimulatedPc pc;
    sim::ViolationTrap trap;
    EXPECT_THROW(sim::runProgram(pc,
                                 [] {
                                     dos::exitProgram(1);
                                     dos::writeStdout("too late", 8);
                                     return 1;
                                 }),
                 sim::Violation);
    // The single message proves which rule was broken; the exception type alone would not.
    ASSERT_EQ(trap.messages().size(), 1u);
    EXPECT_NE(trap.messages()[0].find("after the program ended"), std::string::npos);
}

TEST(Runner, KeepsOneResidentCopyPerProcess)
{
    // The trap is declared outside the block so that it outlives both PCs in it.
    sim::ViolationTrap trap;
    {
        sim::SimulatedPc pc;
        testdisks::attach(pc, testdisks::smallHpfsDisk());
        ASSERT_TRUE(sim::runMorvane(pc).resident);
        EXPECT_THROW(sim::runMorvane(pc), sim::Violation);
        sim::SimulatedPc other;
        EXPECT_THROW(sim::runMorvane(other), sim::Violation);
    }
    // The copy went with its PC.
    sim::SimulatedPc fresh;
    testdisks::attach(fresh, testdisks::smallHpfsDisk());
    EXPECT_TRUE(sim::runMorvane(fresh).resident);
}

TEST(Runner, PutsResidentGlobalsBackToTheirInitialValues)
{
    // With no resident bytes registered, the restore below would have nothing to put back.
    ASSERT_GT(sim::residentStateSize(), 0u);
    sim::SimulatedPc pc;
    sim::prepareProgram(pc);
    ASSERT_NE(heap::allocate(32), nullptr);
    EXPECT_EQ(heap::liveBlockCount(), 1);

    sim::restoreResidentState();
    // The heap's state is resident: back to never initialised.
    EXPECT_EQ(heap::liveBlockCount(), 0);
    EXPECT_EQ(heap::allocate(32), nullptr);
    EXPECT_EQ(heap::bytesAboveBase(), 0);
}

}  // namespace
