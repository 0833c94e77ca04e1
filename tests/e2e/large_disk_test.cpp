// A disk past 8.4 GB under FreeDOS in QEMU and in Bochs: both BIOSes report
// 255 heads (Bochs through its LBA translation of the disk's 16 heads), so
// everything past cylinder 1023 is reached only by extended INT 13h. A
// volume at sector 63 keeps its directories low and some files past the
// limit; a second primary volume starts past it (C/H/S FE FF FF, the start
// in the entry's 32-bit field). Both are found at their starts, listed with
// the right free space, and the files past the limit copy byte for byte.
#include <gtest/gtest.h>

#include "dir_screen.h"
#include "dos_test_support.h"
#include "driver_messages.h"
#include "test_disks.h"

namespace {

constexpr uint32_t firstSectorPastCylinder1023 = 1024u * 255 * 63;

class LargeDiskUnderFreeDos : public testing::TestWithParam<dosrun::Emulator> {};

}  // namespace

TEST_P(LargeDiskUnderFreeDos, FindsBothVolumesAndReadsPastCylinder1023)
{
    SKIP_WITHOUT_DOS_ON(GetParam());
    auto built = testdisks::build(testdisks::pastCylinder1023DiskDescription());
    const mkhpfs::VolumeManifest& low = *built->manifest.volume("low");
    const mkhpfs::VolumeManifest& high = *built->manifest.volume("high");
    ASSERT_GE(low.start + low.file("FAR/ONE.BIN")->fileNode, firstSectorPastCylinder1023);
    ASSERT_LT(low.start + low.directory("FAR")->rootNode, firstSectorPastCylinder1023);
    ASSERT_GE(high.start, firstSectorPastCylinder1023);

    dosrun::Session session;
    session.emulator = GetParam();
    session.files.push_back({morvaneExePath(), "MORVANE.EXE"});
    session.files.push_back({dosrun::dosProgramDirectory() + "/PROBE.COM", "PROBE.COM"});
    session.disks.push_back(hardDiskOf(*built, 0));
    session.commands = {"A:\\PROBE.COM INT 13 AX=0800 DX=0080 > A:\\GEOMETRY.TXT",
                        "A:\\PROBE.COM INT 13 AX=4100 BX=55AA DX=0080 > A:\\EXTENDED.TXT",
                        "A:\\MORVANE.EXE > A:\\OUT.TXT",
                        "DIR C:\\ > A:\\DIRLOW.TXT",
                        "DIR C:\\FAR > A:\\DIRFAR.TXT",
                        "DIR D:\\ > A:\\DIRHIGH.TXT",
                        "COPY C:\\FAR\\ONE.BIN A:\\ONE.BIN",
                        "COPY C:\\FAR\\TWO.TXT A:\\TWO.TXT",
                        "COPY D:\\HIGH.BIN A:\\HIGH.BIN",
                        "COPY D:\\SUB\\LAST.TXT A:\\LAST.TXT",
                        "A:\\PROBE.COM SCREEN > A:\\SCREEN.TXT"};
    session.timeoutSeconds = 120;
    dosrun::Outcome run = dosrun::runSession(session);
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    // What the premise rests on: SeaBIOS and Bochs report 255 heads and 63
    // sectors for this disk, and have extended reads.
    ProbeRegisters geometry = parseProbeRegisters(run.floppyFile("GEOMETRY.TXT"));
    EXPECT_EQ(geometry["DX"] >> 8, 0xFEu);
    EXPECT_EQ(geometry["CX"] & 0x3F, 63u);
    ProbeRegisters extended = parseProbeRegisters(run.floppyFile("EXTENDED.TXT"));
    EXPECT_EQ(extended["CF"], 0u);
    EXPECT_EQ(extended["BX"], 0xAA55u);
    EXPECT_EQ(extended["CX"] & 1, 1u);

    using namespace messages;
    std::string expected = banner + driveLine(low) + driveLine(high);
    EXPECT_EQ(run.floppyFile("OUT.TXT").substr(0, expected.size()), expected);
    testdisks::expectDirScreen(run.floppyFile("DIRLOW.TXT"), low, "", 0x16, "C");
    testdisks::expectDirScreen(run.floppyFile("DIRFAR.TXT"), low, "FAR", 0x16, "C");
    testdisks::expectDirScreen(run.floppyFile("DIRHIGH.TXT"), high, "", 0x16, "D");
    EXPECT_TRUE(run.floppyFile("ONE.BIN") == contentOf(*low.file("FAR/ONE.BIN")));
    EXPECT_TRUE(run.floppyFile("TWO.TXT") == contentOf(*low.file("FAR/TWO.TXT")));
    EXPECT_TRUE(run.floppyFile("HIGH.BIN") == contentOf(*high.file("HIGH.BIN")));
    EXPECT_TRUE(run.floppyFile("LAST.TXT") == contentOf(*high.file("SUB/LAST.TXT")));
    EXPECT_EQ(run.floppyFile("SCREEN.TXT").find("MORVANE:"), std::string::npos) << run.floppyFile("SCREEN.TXT");
}

INSTANTIATE_TEST_SUITE_P(Emulators, LargeDiskUnderFreeDos,
                         testing::Values(dosrun::Emulator::qemu, dosrun::Emulator::bochs),
                         [](const testing::TestParamInfo<dosrun::Emulator>& info) {
                             return std::string(dosrun::emulatorName(info.param));
                         });
