// MORVANE.EXE under FreeDOS in QEMU over a disk with two HPFS volumes and a
// FAT partition: the drive letters it takes, the CDS entries it leaves, its
// refusals with exit code 1, every write DOS can make refused with access
// denied and the disk left byte for byte as it was, LASTDRIVE one short, and
// DOS's own drives working beside it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "dos_test_support.h"
#include "mkhpfs/fat_format.h"
#include "test_disks.h"

namespace {

const char* mixedDisk = R"(
disk mixed size=64M heads=16 spt=63 {
  partition hpfs name=first size=16M label=FIRST {
    file README.TXT size=700 content=text
    dir SUB
  }
  partition fat name=dosdata size=16M label=DOSDATA
  partition hpfs name=second size=16M label=SECOND {
    file B.TXT size=10
  }
}
)";

std::shared_ptr<const mkhpfs::BuildResult> mixed()
{
    static auto built = testdisks::build(mixedDisk);
    return built;
}

// The same with a third HPFS volume, for one drive letter too few.
const char* threeVolumeDisk = R"(
disk three size=64M heads=16 spt=63 {
  partition hpfs name=first size=12M label=FIRST
  partition fat name=dosdata size=12M label=DOSDATA
  partition hpfs name=second size=12M label=SECOND
  partition hpfs name=third size=12M label=THIRD
}
)";

const char* fatOnlyDisk = R"(
disk fatonly size=16M heads=16 spt=63 {
  partition fat name=dosdata label=DOSDATA
}
)";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> discoveryLines(const mkhpfs::BuildResult& built)
{
    std::vector<std::string> lines;
    for (const mkhpfs::VolumeManifest& v : built.manifest.volumes)
        lines.push_back("Drive 8" + std::to_string(v.disk) + "h: HPFS partition at sector " + std::to_string(v.start) +
                        ".");
    return lines;
}

std::vector<std::string> installLines(const std::vector<std::string>& tail, const mkhpfs::BuildResult& built = *mixed())
{
    std::vector<std::string> lines = {"MORVANE 0.1.0 - HPFS volumes as DOS drives",
                                      "MORVANE (read-only) file system driver.", ""};
    for (const std::string& line : discoveryLines(built)) lines.push_back(line);
    lines.push_back("");
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
}

// The bytes PROBE CDS prints for an entry MORVANE took (DOS 5 and later
// layout): "X:\" with the drive's letter, zeros up to 43h, flags C000h, DPB 0,
// the volume's index, the word at 4Bh as DOS had it, tag 5346h, root offset
// 2, DOS's last 7 bytes.
void expectTakenEntry(const std::string& probeOutput, uint8_t volumeIndex, char letter)
{
    std::vector<uint8_t> bytes;
    for (const std::string& line : linesOf(probeOutput)) {
        std::stringstream in(line);
        for (std::string hex; in >> hex;) bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
    }
    ASSERT_EQ(bytes.size(), 0x58u);
    std::vector<uint8_t> expected(0x43, 0);
    expected[0] = static_cast<uint8_t>(letter), expected[1] = ':', expected[2] = '\\';
    for (int b : {0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, int(volumeIndex), 0x00})
        expected.push_back(static_cast<uint8_t>(b));
    expected.push_back(bytes[0x4B]);
    expected.push_back(bytes[0x4C]);
    for (uint8_t b : {0x46, 0x53, 0x02, 0x00}) expected.push_back(b);
    expected.insert(expected.end(), bytes.begin() + 0x51, bytes.end());
    EXPECT_EQ(bytes, expected);
}

// The command, then what it left on the cleared screen (FreeCOM's error
// messages go there, not to a redirected standard output).
std::vector<std::string> onScreen(const std::string& command, const std::string& file)
{
    return {"CLS", command, "A:\\PROBE.COM SCREEN > A:\\" + file};
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

dosrun::Session sessionOver(dosrun::HardDisk disk, std::vector<std::string> commands)
{
    dosrun::Session session;
    session.files.push_back({morvaneExePath(), "MORVANE.EXE"});
    session.disks.push_back(std::move(disk));
    session.commands = std::move(commands);
    return session;
}

}  // namespace

TEST(ReadOnlyDrivesUnderFreeDos, InstallsOnTheFreeLettersAndDosDrivesKeepWorking)
{
    SKIP_WITHOUT_DOS_OR_FAT();
    std::vector<std::string> commands = {
        "ECHO on A:> A:\\X.TXT",
        "A:\\MORVANE.EXE /? > A:\\HELP.TXT",
        "IF ERRORLEVEL 1 ECHO 1> A:\\HELPEXIT.TXT",
        "A:\\MORVANE.EXE > A:\\INSTALL.TXT",
        "IF ERRORLEVEL 1 ECHO 1> A:\\EXIT.TXT",
        "A:\\PROBE.COM INT 2F AX=1100 > A:\\CHECK.TXT",
        "A:\\PROBE.COM INT 2F AX=1100 IF=1 > A:\\CHECKIF.TXT",
        "A:\\PROBE.COM CDS 3 > A:\\CDSD.TXT",
        "A:\\PROBE.COM CDS 4 > A:\\CDSE.TXT",
        "A:\\PROBE.COM TRUENAME D:\\SUB\\X > A:\\TRUENAME.TXT",
        "A:\\PROBE.COM TRUENAME D:\\readme.txt >> A:\\TRUENAME.TXT",
        "A:\\PROBE.COM TRUENAME D:\\sub >> A:\\TRUENAME.TXT",
        // What TRUENAME gave opens as the name it came from.
        "A:\\PROBE.COM FILE O:0:D:\\README.TXT R:0:400 C:0 > A:\\REOPEN.TXT",
        "A:\\PROBE.COM FIND 10 D:\\SUB > A:\\REFIND.TXT",
        // DOS's own drives beside MORVANE's.
        "ECHO on C:> C:\\T.TXT",
        "MD C:\\NEWDIR",
        "COPY A:\\X.TXT C:\\NEWDIR > NUL",
        "TYPE C:\\T.TXT > A:\\TYPEC.TXT",
        "DIR C:\\ > A:\\DIRC.TXT",
        "TYPE A:\\X.TXT > A:\\TYPEA.TXT",
        "DIR A:\\ > A:\\DIRA.TXT",
    };
    dosrun::Outcome run = dosrun::runSession(sessionOver(hardDiskOf(*mixed(), 0), commands));
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    EXPECT_EQ(linesOf(run.floppyFile("HELP.TXT")),
              (std::vector<std::string>{"MORVANE 0.1.0 - HPFS volumes as DOS drives",
                                        "MORVANE (read-only) file system driver.", "", "Syntax is: MORVANE"}));
    EXPECT_EQ(run.floppyFile("HELPEXIT.TXT"), "1\r\n");
    // The FAT partition is C:, so the HPFS volumes take D: and E:.
    EXPECT_EQ(linesOf(run.floppyFile("INSTALL.TXT")), installLines({"Mounting drive D:", "Mounting drive E:"}));
    EXPECT_EQ(run.floppyFile("EXIT.TXT"), "");
    ProbeRegisters check = parseProbeRegisters(run.floppyFile("CHECK.TXT"));
    EXPECT_EQ(check["AX"], 0x00FFu);
    EXPECT_EQ(check["CF"], 0u);
    // Called with interrupts enabled, the installation check returns with
    // them enabled.
    EXPECT_EQ(linesOf(run.floppyFile("CHECKIF.TXT")).at(1), "IF=1");
    expectTakenEntry(run.floppyFile("CDSD.TXT"), 0, 'D');
    expectTakenEntry(run.floppyFile("CDSE.TXT"), 1, 'E');
    EXPECT_EQ(linesOf(run.floppyFile("TRUENAME.TXT")),
              (std::vector<std::string>{"D:\\SUB\\X", "D:\\README.TXT", "D:\\SUB"}))
        << "FreeDOS builds the names of the drive from its CDS path";
    const mkhpfs::FileRecord& readme = *mixed()->manifest.volumes.at(0).file("README.TXT");
    const std::vector<std::string> reopened = linesOf(run.floppyFile("REOPEN.TXT"));
    ASSERT_EQ(reopened.size(), 3u) << run.floppyFile("REOPEN.TXT");
    EXPECT_EQ(parseProbeRegisters(reopened[0])["CF"], 0u);
    EXPECT_EQ(parseProbeRegisters(reopened[1])["AX"], readme.size);
    EXPECT_NE(run.floppyFile("REFIND.TXT").find("F SUB 10"), std::string::npos) << run.floppyFile("REFIND.TXT");

    EXPECT_EQ(run.floppyFile("TYPEC.TXT"), "on C:\r\n");
    EXPECT_NE(run.floppyFile("DIRC.TXT").find("NEWDIR"), std::string::npos) << run.floppyFile("DIRC.TXT");
    EXPECT_EQ(run.floppyFile("TYPEA.TXT"), "on A:\r\n");
    EXPECT_NE(run.floppyFile("DIRA.TXT").find("MORVANE  EXE"), std::string::npos) << run.floppyFile("DIRA.TXT");
}

TEST(ReadOnlyDrivesUnderFreeDos, RefusesEveryWriteAndLeavesTheDiskAsItWas)
{
    SKIP_WITHOUT_DOS_OR_FAT();
    dosrun::HardDisk disk = hardDiskOf(*mixed(), 0);
    disk.snapshot = false;  // writes would reach the image itself
    const std::string imageBefore = readFile(disk.imagePath);

    std::vector<std::string> commands = {"ECHO copied> A:\\X.TXT", "A:\\MORVANE.EXE > NUL"};
    // DOS's answer to each writing function, as a program sees it.
    const std::vector<std::pair<std::string, std::string>> dosCalls = {
        {"MKDIR", "AX=3900 STR=D:\\NEWDIR"},          {"RMDIR", "AX=3A00 STR=D:\\SUB"},
        {"DELETE", "AX=4100 STR=D:\\README.TXT"},     {"RENAME", "AX=5600 STR=D:\\README.TXT STR2=D:\\OTHER.TXT"},
        {"SETATTR", "AX=4301 CX=0001 STR=E:\\B.TXT"}, {"CREATE", "AX=3C00 CX=0000 STR=E:\\NEW.TXT"},
    };
    for (const auto& [name, registers] : dosCalls)
        commands.push_back("A:\\PROBE.COM INT 21 " + registers + " > A:\\" + name + ".TXT");
    commands.push_back("A:\\PROBE.COM WRITE D:\\README.TXT > A:\\HANDLE.TXT");
    // The shell's commands.
    append(commands, onScreen("MD D:\\NEWDIR", "MD.TXT"));
    append(commands, onScreen("RD D:\\SUB", "RD.TXT"));
    append(commands, onScreen("COPY A:\\X.TXT D:\\", "COPY.TXT"));
    append(commands, onScreen("ECHO x> E:\\ECHOED.TXT", "ECHO.TXT"));
    append(commands, onScreen("DEL D:\\README.TXT", "DEL.TXT"));
    append(commands, onScreen("REN D:\\README.TXT OTHER.TXT", "REN.TXT"));

    dosrun::Outcome run = dosrun::runSession(sessionOver(disk, commands));
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    for (const auto& [name, registers] : dosCalls) {
        SCOPED_TRACE(name);
        ProbeRegisters r = parseProbeRegisters(run.floppyFile(name + ".TXT"));
        EXPECT_EQ(r["AX"], 0x0005u) << "access denied";
        EXPECT_EQ(r["CF"], 1u);
    }
    // An open for writing succeeds; the write through the handle is refused.
    std::vector<std::string> handle = linesOf(run.floppyFile("HANDLE.TXT"));
    ASSERT_EQ(handle.size(), 3u) << run.floppyFile("HANDLE.TXT");
    EXPECT_EQ(parseProbeRegisters(handle[0])["CF"], 0u) << handle[0];
    EXPECT_EQ(handle[1], "WRITE AX=0005 CF=1");
    EXPECT_EQ(parseProbeRegisters(handle[2])["CF"], 0u) << handle[2];
    EXPECT_EQ(linesOf(run.floppyFile("MD.TXT")), std::vector<std::string>{"MKDIR failed for 'D:\\NEWDIR'."});
    EXPECT_EQ(linesOf(run.floppyFile("RD.TXT")), std::vector<std::string>{"RMDIR failed for 'D:\\SUB'."});
    EXPECT_EQ(linesOf(run.floppyFile("COPY.TXT")), std::vector<std::string>{"Unable to open file 'D:\\X.TXT'"});
    EXPECT_EQ(linesOf(run.floppyFile("ECHO.TXT")),
              std::vector<std::string>{"Can not redirect output to file 'E:\\ECHOED.TXT'."});
    // FreeCOM finds the file first (find first answers), then DOS refuses the change.
    EXPECT_EQ(linesOf(run.floppyFile("DEL.TXT")), std::vector<std::string>{"D:\\README.TXT: Permission denied"});
    EXPECT_EQ(linesOf(run.floppyFile("REN.TXT")), std::vector<std::string>{"rename: Permission denied"});
    EXPECT_TRUE(readFile(disk.imagePath) == imageBefore) << "the disk image changed";
}

// FreeDOS makes at least the five entries A: to E:, so the shortage needs a
// third volume: C: is DOS's, D: and E: are taken, the third gets none.
TEST(ReadOnlyDrivesUnderFreeDos, LastDriveOneShortLeavesOneVolumeWithoutADrive)
{
    SKIP_WITHOUT_DOS_OR_FAT();
    auto three = testdisks::build(threeVolumeDisk);
    dosrun::Session session =
        sessionOver(hardDiskOf(*three, 0),
                    {"A:\\MORVANE.EXE > A:\\INSTALL.TXT", "IF ERRORLEVEL 1 ECHO 1> A:\\EXIT.TXT",
                     "A:\\PROBE.COM LOL 21 1 > A:\\LASTDRV.TXT", "A:\\PROBE.COM INT 2F AX=1100 > A:\\CHECK.TXT"});
    session.configLines = {"LASTDRIVE=E"};
    dosrun::Outcome run = dosrun::runSession(session);
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    EXPECT_EQ(linesOf(run.floppyFile("LASTDRV.TXT")), std::vector<std::string>{"05"});
    EXPECT_EQ(linesOf(run.floppyFile("INSTALL.TXT")),
              installLines({"Mounting drive D:", "Mounting drive E:",
                            "Cannot mount all partitions - please increase LASTDRIVE!"},
                           *three));
    EXPECT_EQ(run.floppyFile("EXIT.TXT"), "") << "with drives taken it stays resident";
    EXPECT_EQ(parseProbeRegisters(run.floppyFile("CHECK.TXT"))["AX"], 0x00FFu);
}

TEST(ReadOnlyDrivesUnderFreeDos, WithoutHpfsPartitionsNothingStaysResident)
{
    SKIP_WITHOUT_DOS_OR_FAT();
    auto fatOnly = testdisks::build(fatOnlyDisk);
    dosrun::Outcome run = dosrun::runSession(sessionOver(
        hardDiskOf(*fatOnly, 0), {"A:\\PROBE.COM VEC 2F > A:\\BEFORE.TXT", "A:\\MORVANE.EXE > A:\\INSTALL.TXT",
                                  "IF ERRORLEVEL 1 ECHO 1> A:\\EXIT.TXT", "A:\\PROBE.COM VEC 2F > A:\\AFTER.TXT",
                                  "A:\\PROBE.COM MCB > A:\\MCB.TXT"}));
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    EXPECT_EQ(linesOf(run.floppyFile("INSTALL.TXT")),
              (std::vector<std::string>{"MORVANE 0.1.0 - HPFS volumes as DOS drives",
                                        "MORVANE (read-only) file system driver.", "",
                                        "Sorry, there are no HPFS partitions to install."}));
    EXPECT_EQ(run.floppyFile("EXIT.TXT"), "1\r\n");
    EXPECT_EQ(run.floppyFile("AFTER.TXT"), run.floppyFile("BEFORE.TXT"));
    for (const MemoryBlock& b : parseMemoryBlocks(run.floppyFile("MCB.TXT")))
        EXPECT_FALSE(b.owner != 0 && b.name == "MORVANE") << "a block of MORVANE's is still allocated";
}
