// MORVANE.EXE under FreeDOS in QEMU: it installs, goes resident with the size
// it should keep, answers the installation check and passes every other
// INT 2Fh call on exactly as DOS would have answered it.
#include <gtest/gtest.h>

#include "dos_test_support.h"
#include "mz_writer.h"
#include "test_disks.h"

namespace {

// INT 2Fh calls that are not MORVANE's to answer: not the redirector, a
// redirector function for no drive of ours, a function above the table.
const std::vector<std::string> passedOnCalls = {"1600", "1101", "112F", "11FF", "4300"};

// Every register the caller could care about, upper halves, EBP, FS and GS
// included, holds a value of its own.
std::string int2fCall(const std::string& ax)
{
    return "A:\\PROBE.COM INT32 2F EAX=ABCD" + ax +
           " EBX=11112222 ECX=33334444 EDX=55556666 ESI=77778888 EDI=9999AAAA EBP=BBBBCCCC FS=1234 GS=5678";
}

std::vector<std::string> probeEach(const std::vector<std::string>& calls, const std::string& outFile)
{
    std::vector<std::string> commands;
    for (size_t i = 0; i < calls.size(); ++i)
        commands.push_back(int2fCall(calls[i]) + (i == 0 ? " > " : " >> ") + outFile);
    return commands;
}

dosrun::Session sessionWithMorvane(std::vector<std::string> commands)
{
    dosrun::Session session;
    session.files.push_back({morvaneExePath(), "MORVANE.EXE"});
    session.disks.push_back(smallHpfsHardDisk());
    session.commands = std::move(commands);
    return session;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

uint16_t residentParagraphsByFormula()
{
    MzHeaderFields header{};
    EXPECT_TRUE(readMzHeader(readWholeBinaryFile(morvaneExePath()), header));
    // The load module starts 10h paragraphs after the PSP; SS is the data segment.
    return static_cast<uint16_t>(0x10 + header.stackSegment + 0x800);
}

std::vector<MemoryBlock> blocksNamed(const std::vector<MemoryBlock>& blocks, const std::string& name)
{
    std::vector<MemoryBlock> found;
    for (const MemoryBlock& b : blocks)
        if (b.name == name) found.push_back(b);
    return found;
}

std::string hex4(uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// "SSSS:OOOO" as the four bytes of a far pointer in memory, the way PEEK prints them.
std::string farPointerBytes(const std::string& address)
{
    std::string o = address.substr(5, 4), s = address.substr(0, 4);
    return o.substr(2, 2) + " " + o.substr(0, 2) + " " + s.substr(2, 2) + " " + s.substr(0, 2);
}

}  // namespace

TEST(SkeletonUnderFreeDos, InstallsStaysResidentAndAnswersOnlyItsOwnCalls)
{
    SKIP_WITHOUT_DOS();
    std::vector<std::string> commands = probeEach(passedOnCalls, "A:\\BEFORE.TXT");
    append(commands, {"A:\\MORVANE.EXE > A:\\INSTALL.TXT", "IF ERRORLEVEL 1 ECHO nonzero exit > A:\\EXITCODE.TXT",
                      int2fCall("1100") + " CF=1 > A:\\CHECK.TXT"});
    append(commands, probeEach(passedOnCalls, "A:\\AFTER.TXT"));
    commands.push_back("A:\\PROBE.COM MCB > A:\\MCB.TXT");

    dosrun::Outcome run = dosrun::runSession(sessionWithMorvane(commands));
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    std::string volumeStart = std::to_string(testdisks::smallHpfsDisk()->manifest.volumes.at(0).start);
    EXPECT_EQ(withoutCarriageReturns(run.floppyFile("INSTALL.TXT")),
              "MORVANE 0.1.0 - HPFS volumes as DOS drives\nMORVANE (read-only) file system driver.\n\n"
              "Drive 80h: HPFS partition at sector " +
                  volumeStart + ".\n\nMounting drive C:\n");
    EXPECT_EQ(run.floppyFile("EXITCODE.TXT"), "");

    // The check is answered: AX changes and the carry the call came with is
    // cleared; nothing else changes.
    ProbeRegisters check = parseProbeRegisters(run.floppyFile("CHECK.TXT"));
    ProbeRegisters expected = parseProbeRegisters("EAX=ABCD00FF EBX=11112222 ECX=33334444 EDX=55556666 ESI=77778888 "
                                                  "EDI=9999AAAA EBP=BBBBCCCC FS=1234 GS=5678 CF=0");
    EXPECT_EQ(withoutSegments(check), expected);

    std::vector<std::string> before = linesOf(run.floppyFile("BEFORE.TXT"));
    std::vector<std::string> after = linesOf(run.floppyFile("AFTER.TXT"));
    ASSERT_EQ(before.size(), passedOnCalls.size());
    ASSERT_EQ(after.size(), passedOnCalls.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(withoutSegments(parseProbeRegisters(after[i])), withoutSegments(parseProbeRegisters(before[i])))
            << passedOnCalls[i];

    std::vector<MemoryBlock> morvane = blocksNamed(parseMemoryBlocks(run.floppyFile("MCB.TXT")), "MORVANE");
    ASSERT_EQ(morvane.size(), 1u);
    EXPECT_EQ(morvane[0].size, residentParagraphsByFormula());
    EXPECT_EQ(morvane[0].owner, morvane[0].segment + 1) << "the block holds MORVANE's own PSP";
}

TEST(SkeletonUnderFreeDos, SecondCopyChainsInFrontOfTheFirst)
{
    SKIP_WITHOUT_DOS();
    LayoutSummary layout = readLayoutSummary(morvaneExePath() + ".layout");
    ASSERT_TRUE(layout.count("redirectorEntry") && layout.count("doorPreviousHandler"));

    std::vector<std::string> commands = {"A:\\MORVANE.EXE > NUL",
                                         "A:\\PROBE.COM VEC 2F > A:\\VEC1.TXT",
                                         "A:\\MORVANE.EXE > NUL",
                                         "A:\\PROBE.COM VEC 2F > A:\\VEC2.TXT",
                                         "A:\\PROBE.COM VECPEEK 2F " + hex4(layout["doorPreviousHandler"]) +
                                             " 4 > A:\\PREV2.TXT",
                                         "A:\\PROBE.COM INT 2F AX=1100 > A:\\CHECK.TXT",
                                         "A:\\PROBE.COM INT 2F AX=1600 > A:\\PASS.TXT",
                                         "A:\\PROBE.COM MCB > A:\\MCB.TXT"};
    dosrun::Outcome run = dosrun::runSession(sessionWithMorvane(commands));
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    std::vector<MemoryBlock> copies = blocksNamed(parseMemoryBlocks(run.floppyFile("MCB.TXT")), "MORVANE");
    ASSERT_EQ(copies.size(), 2u);
    auto entryOf = [&](const MemoryBlock& b) {
        char text[16];
        std::snprintf(text, sizeof text, "%04X:%04X", b.owner + 0x10, layout["redirectorEntry"]);
        return std::string(text);
    };
    EXPECT_EQ(linesOf(run.floppyFile("VEC1.TXT")), std::vector<std::string>{entryOf(copies[0])});
    EXPECT_EQ(linesOf(run.floppyFile("VEC2.TXT")), std::vector<std::string>{entryOf(copies[1])});
    // The second copy passes calls on to the first copy's entry.
    EXPECT_EQ(linesOf(run.floppyFile("PREV2.TXT")), std::vector<std::string>{farPointerBytes(entryOf(copies[0]))});

    ProbeRegisters check = parseProbeRegisters(run.floppyFile("CHECK.TXT"));
    EXPECT_EQ(check["AX"], 0x00FFu);
    EXPECT_EQ(check["CF"], 0u);
    ProbeRegisters passed = parseProbeRegisters(run.floppyFile("PASS.TXT"));
    EXPECT_EQ(passed["AX"], 0x1600u);
}

// The installer fills the private stack with 5Ah before it hooks INT 2Fh; what
// is still 5Ah after the calls was never used. Later sessions add the heavy
// requests to the same measurement.
TEST(SkeletonUnderFreeDos, PrivateStackPeakIsMeasuredAndLeavesAMargin)
{
    SKIP_WITHOUT_DOS();
    LayoutSummary layout = readLayoutSummary(morvaneExePath() + ".layout");
    MzHeaderFields header{};
    ASSERT_TRUE(readMzHeader(readWholeBinaryFile(morvaneExePath()), header));
    uint32_t stackBottom = layout["__heap_end"], stackSize = 0x7FFE - stackBottom;

    std::vector<std::string> commands = {"A:\\MORVANE.EXE > NUL"};
    append(commands, probeEach({"1100", "1600", "1101", "1100"}, "NUL"));
    commands.push_back("A:\\PROBE.COM INT 21 AX=3900 STR=C:\\NEWDIR > NUL");  // refused on MORVANE's C:
    // A file found two levels down, read across its sectors, sought from the end.
    commands.push_back("A:\\PROBE.COM FILE O:40:C:\\SUB\\DATA.BIN R:0:7 R:0:BB8 S:0:2:FFFFFFF0 C:0 > NUL");
    commands.push_back("A:\\PROBE.COM UNTOUCHED 2F+" + hex4(header.stackSegment) + " " + hex4(stackBottom) + " " +
                       hex4(stackSize) + " 5A > A:\\STACK.TXT");
    dosrun::Outcome run = dosrun::runSession(sessionWithMorvane(commands));
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    std::vector<std::string> lines = linesOf(run.floppyFile("STACK.TXT"));
    ASSERT_EQ(lines.size(), 1u);
    uint32_t peak = stackSize - static_cast<uint32_t>(std::stoul(lines[0], nullptr, 16));
    RecordProperty("private_stack_peak_bytes", static_cast<int>(peak));
    std::printf("private stack: %u of %u bytes used at the deepest\n", peak, stackSize);
    EXPECT_GE(peak, 44u) << "the door's own frame lies on the private stack";
    EXPECT_LE(peak + 1024, stackSize) << "keep 1 KB for interrupts taken during BIOS calls";
}
