// The session harness on each of its emulators (QEMU, Bochs, DOSBox): the
// floppy boots and runs a batch, a file written to a FAT partition and files
// on the floppy are read back, CONFIG.SYS takes an added line, the BIOS
// reports the disk as that emulator's BIOS does; a batch cut short, a DOS
// that hangs, and what an emulator cannot attach are each told apart from a
// batch that ran to its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "dos_test_support.h"
#include "mkhpfs/builder.h"
#include "mkhpfs/description_parser.h"
#include "mkhpfs/fat_format.h"

namespace {

using dosrun::Emulator;

const char* const fatDisk = R"(
disk d0 size=32M heads=16 spt=63 {
  partition fat name=dosdata size=16M label=DOSDATA
}
)";

// What each BIOS answers for the disk: SeaBIOS keeps one cylinder back in
// AH=08h; DOSBox has no extended INT 13h (AH=41h: CF set, AH=FFh).
struct BiosFacts {
    Emulator emulator;
    uint32_t cylindersKeptBack;
    bool extensions;
};

const BiosFacts biosFacts[] = {
    {Emulator::qemu, 1, true},
    {Emulator::bochs, 0, true},
    {Emulator::dosbox, 0, false},
};

const BiosFacts& factsOf(Emulator e)
{
    for (const BiosFacts& f : biosFacts)
        if (f.emulator == e) return f;
    throw std::logic_error("no BIOS facts");
}

struct FatDisk {
    mkhpfs::BuildResult built;
    dosrun::HardDisk disk;
    uint64_t fatStart = 0;
};

// The FAT disk written to a temporary image, attached with its geometry.
FatDisk fatDiskImage()
{
    FatDisk d{mkhpfs::build(mkhpfs::parseDescription(fatDisk)), {}, 0};
    d.disk = hardDiskOf(d.built, 0);
    d.disk.snapshot = false;
    d.fatStart = d.built.manifest.disks.at(0).partitions.at(0).start;
    return d;
}

void reportTime(const dosrun::Outcome& run, const char* what)
{
    std::printf("[ %s session on %s: %.1f s ]\n", what, dosrun::emulatorName(run.emulator), run.seconds);
}

class SessionOnEachEmulator : public testing::TestWithParam<Emulator> {};

}  // namespace

TEST_P(SessionOnEachEmulator, BootsRunsTheBatchAndReadsBackFromFloppyAndFat)
{
    SKIP_WITHOUT_DOS_ON(GetParam());
    if (mkhpfs::findMkfsFat().empty()) GTEST_SKIP() << "end-to-end test skipped: mkfs.fat (dosfstools) not installed";
    FatDisk fat = fatDiskImage();
    dosrun::Session session;
    session.emulator = GetParam();
    session.disks = {fat.disk};
    session.configLines = {"LASTDRIVE=H"};
    session.commands = {"ECHO written by DOS>C:\\HELLO.TXT", "ECHO on the floppy>A:\\FLOPPY.TXT",
                        "A:\\PROBE.COM INT 13 AX=0800 DX=0080 > A:\\GEO.TXT",
                        "A:\\PROBE.COM INT 13 AX=4100 BX=55AA DX=0080 > A:\\EXT.TXT",
                        "A:\\PROBE.COM LOL 21 1 > A:\\LASTDRV.TXT"};

    dosrun::Outcome run = dosrun::runSession(session);
    ASSERT_TRUE(run.batchCompleted()) << run.summary();
    reportTime(run, "small");

    EXPECT_EQ(run.diskFile(fat.disk.imagePath, static_cast<uint32_t>(fat.fatStart), "HELLO.TXT"), "written by DOS\r\n");
    EXPECT_EQ(run.floppyFile("FLOPPY.TXT"), "on the floppy\r\n");
    EXPECT_EQ(linesOf(run.floppyFile("LASTDRV.TXT")), std::vector<std::string>{"08"});

    const BiosFacts& facts = factsOf(GetParam());
    ProbeRegisters geometry = parseProbeRegisters(run.floppyFile("GEO.TXT"));
    EXPECT_EQ(geometry["CF"], 0u);
    EXPECT_EQ(geometry["DX"], static_cast<uint32_t>(((fat.disk.heads - 1) << 8) | 1)) << "DH highest head, DL one disk";
    uint32_t cx = geometry["CX"];
    EXPECT_EQ(cx & 0x3Fu, fat.disk.sectorsPerTrack);
    EXPECT_EQ((cx >> 8) | ((cx & 0xC0u) << 2), fat.disk.cylinders - 1u - facts.cylindersKeptBack) << "highest cylinder";

    ProbeRegisters extensions = parseProbeRegisters(run.floppyFile("EXT.TXT"));
    if (facts.extensions) {
        EXPECT_EQ(extensions["CF"], 0u);
        EXPECT_EQ(extensions["BX"], 0xAA55u);
        EXPECT_NE(extensions["CX"] & 1u, 0u) << "the disk address packet calls";
    } else {
        EXPECT_EQ(extensions["CF"], 1u);
        EXPECT_EQ(extensions["AX"] >> 8, 0xFFu);
    }
}

TEST_P(SessionOnEachEmulator, TellsABatchCutShortAndAHungDosFromOneThatRanToItsEnd)
{
    SKIP_WITHOUT_DOS_ON(GetParam());
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        int timeoutSeconds;
        bool timedOut;
        int exitValue;
    };
    const Case cases[] = {
        {"quit with 5 before the end", {"A:\\PROBE.COM QUIT 5", "ECHO too late>A:\\LATE.TXT"}, 60, false, 5},
        // No key ever comes: the batch waits until it is killed.
        {"waits for a key", {"PAUSE", "ECHO too late>A:\\LATE.TXT"}, 6, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dosrun::Session session;
        session.emulator = GetParam();
        session.commands = c.commands;
        session.timeoutSeconds = c.timeoutSeconds;
        dosrun::Outcome run = dosrun::runSession(session);
        EXPECT_TRUE(run.started) << run.summary();
        EXPECT_FALSE(run.batchCompleted()) << run.summary();
        EXPECT_EQ(run.timedOut, c.timedOut) << run.summary();
        EXPECT_EQ(run.endedByProbe, !c.timedOut) << run.summary();
        EXPECT_EQ(run.exitValue, c.exitValue) << run.summary();
        EXPECT_EQ(run.floppyFile("LATE.TXT"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Emulators, SessionOnEachEmulator,
                         testing::Values(Emulator::qemu, Emulator::bochs, Emulator::dosbox),
                         [](const testing::TestParamInfo<Emulator>& info) {
                             return std::string(dosrun::emulatorName(info.param));
                         });

// Checked before anything else, so the emulators need not be installed.
TEST(SessionHarness, RefusesWhatTheEmulatorCannotAttachWithoutStartingIt)
{
    dosrun::HardDisk plain{"/nonexistent.img", true, 65, 16, 63, {}};
    dosrun::HardDisk failing = plain;
    failing.unreadableSectors = {100};
    struct Case {
        Emulator emulator;
        std::vector<dosrun::HardDisk> disks;
        const char* error;
    };
    const Case cases[] = {
        {Emulator::dosbox, {plain, plain, plain}, "DOSBox takes at most 2 hard disks"},
        {Emulator::qemu, {plain, plain, plain, plain, plain}, "QEMU takes at most 4 hard disks"},
        {Emulator::bochs, {failing}, "Bochs cannot make chosen sectors unreadable"},
        {Emulator::dosbox, {plain, failing}, "DOSBox cannot make chosen sectors unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        dosrun::Session session;
        session.emulator = c.emulator;
        session.disks = c.disks;
        dosrun::Outcome run = dosrun::runSession(session);
        EXPECT_FALSE(run.started);
        EXPECT_EQ(run.error, c.error);
    }
}
