// Discovery and mounting under FreeDOS in QEMU: what MORVANE.EXE prints on
// standard output over real BIOS disks, compared byte for byte with the
// messages the manifest's volumes call for.
#include <gtest/gtest.h>

#include "dos_test_support.h"
#include "driver_messages.h"
#include "test_disks.h"

namespace {

dosrun::Session morvaneOver(const mkhpfs::BuildResult& built)
{
    dosrun::Session session;
    session.files.push_back({morvaneExePath(), "MORVANE.EXE"});
    session.files.push_back({dosrun::dosProgramDirectory() + "/PROBE.COM", "PROBE.COM"});
    for (size_t i = 0; i < built.images.size(); ++i) session.disks.push_back(hardDiskOf(built, i));
    session.commands = {"A:\\MORVANE.EXE > A:\\OUT.TXT", "IF ERRORLEVEL 1 ECHO refused>A:\\EXITCODE.TXT",
                        "A:\\PROBE.COM SCREEN > A:\\SCREEN.TXT"};
    session.timeoutSeconds = 60;
    return session;
}

// The screen rows that MORVANE's resident error lines took.
std::vector<std::string> errorLinesOnScreen(const dosrun::Outcome& run)
{
    std::vector<std::string> found;
    for (std::string row : linesOf(run.floppyFile("SCREEN.TXT"))) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        if (row.rfind("MORVANE: ", 0) == 0) found.push_back(row);
    }
    return found;
}

}  // namespace

// Two volumes mount, one of them a logical drive with warnings; a refused
// volume between them. MORVANE then goes on to install and stays resident:
// everything up to the end of discovery is compared, and nothing discovered
// follows it.
TEST(DiscoveryUnderFreeDos, PrintsTheDriveLinesErrorsAndWarnings)
{
    SKIP_WITHOUT_DOS();
    auto built = testdisks::build(R"(
disk e2e size=32M heads=16 spt=63 {
  partition hpfs name=first size=8M label=FIRST {
    file README.TXT size=200 content=text
  }
  partition hpfs name=refused size=4M label=REFUSED {
    damage boot-fstype-lowercase
  }
  partition extended name=extended {
    partition hpfs name=logical size=8M label=LOGICAL {
      damage dirty
      damage superblock-nonzero offset=70
    }
  }
}
)");
    dosrun::Outcome run = dosrun::runSession(morvaneOver(*built));
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    using namespace messages;
    const mkhpfs::Manifest& m = built->manifest;
    std::string expected = banner + driveLine(m, "first") + driveLine(m, "refused") + e01 + cannotMount +
                           driveLine(m, "logical") + w01 + possibleError(6) + proceeding;
    std::string output = run.floppyFile("OUT.TXT");
    EXPECT_EQ(output.substr(0, expected.size()), expected);
    EXPECT_EQ(output.find("Drive ", expected.size()), std::string::npos) << output;
    EXPECT_EQ(run.floppyFile("EXITCODE.TXT"), "");
    EXPECT_TRUE(errorLinesOnScreen(run).empty());
}

// Nothing mounts: the whole output, down to the closing line, and exit code
// 1. One entry starts on a cylinder the disk does not have: its boot block
// read fails, which the resident error line shows on the screen, never on
// standard output.
TEST(DiscoveryUnderFreeDos, EndsWithSorryWhenNothingMounts)
{
    SKIP_WITHOUT_DOS();
    auto original = testdisks::build(R"(
disk first size=16M heads=16 spt=63 {
  partition hpfs name=hotfix size=4M { damage hotfix-in-use }
  partition extended name=broken {
    partition hpfs name=hidden size=4M
    damage table-no-signature
  }
}
disk second size=8M heads=16 spt=63 {
  partition hpfs name=unseen
  damage table-no-signature
}
)");
    auto built = testdisks::copyOf(*original);
    // Slot 2: type 07h from cylinder 1000, head 0, sector 1; the disk has 32 cylinders.
    const uint8_t beyondTheDisk[16] = {0, 0x00, 0xC1, 0xE8, 0x07};
    built->images[0].writeBytes(0x1BE + 2 * 16, beyondTheDisk, 16);
    const uint32_t beyondStart = 1000u * 16 * 63;
    dosrun::Outcome run = dosrun::runSession(morvaneOver(*built));
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    uint64_t brokenTable = 0;
    for (const mkhpfs::PartitionRecord& p : built->manifest.disks[0].partitions)
        if (p.name == "broken") brokenTable = p.start;
    ASSERT_NE(brokenTable, 0u);
    using namespace messages;
    EXPECT_EQ(run.floppyFile("OUT.TXT"), banner + driveLine(built->manifest, "hotfix") + e02 + cannotMount +
                                             noTable(0x80, brokenTable) + driveLine(0x80, beyondStart) + cannotMount +
                                             noTable(0x81, 0) + nothingToInstall);
    EXPECT_EQ(linesOf(run.floppyFile("EXITCODE.TXT")), std::vector<std::string>{"refused"});
    EXPECT_EQ(errorLinesOnScreen(run), std::vector<std::string>{"MORVANE: Disk read error!"});
}
