// What MORVANE.EXE prints while it discovers and mounts, run as DOS runs it:
// the whole standard output up to the end of discovery, byte for byte, and
// the resident error lines, which go to the screen and never to DOS.
#include <gtest/gtest.h>

#include <string>

#include "driver_messages.h"
#include "installer/version.h"
#include "platform/heap.h"
#include "platform/host/program_runner.h"
#include "test_disks.h"

namespace {

const std::string banner =
    "MORVANE " MORVANE_VERSION " - HPFS volumes as DOS drives\r\nMORVANE (read-only) file system driver.\r\n\r\n";

std::string driveLineOf(const mkhpfs::BuildResult& built, const std::string& name)
{
    return messages::driveLine(*built.manifest.volume(name));
}

// The installation goes on after discovery; its later steps print after
// this text.
void expectOutputStartsWith(const std::string& output, const std::string& expected)
{
    EXPECT_EQ(output.substr(0, expected.size()), expected);
    EXPECT_EQ(output.find("Drive ", expected.size()), std::string::npos) << "nothing else discovered";
}

TEST(DiscoveryOutput, ShowsEveryErrorAndWarningOfTheDamagedSample)
{
    auto built = testdisks::damagedSample();
    sim::SimulatedPc pc;
    testdisks::attach(pc, built);
    sim::RunResult run = sim::runMorvane(pc);

    std::string expected = banner + driveLineOf(*built, "healthy") +                                   //
                           driveLineOf(*built, "lowercase") + messages::e01 + messages::cannotMount +  //
                           driveLineOf(*built, "hotfix") + messages::e02 + messages::cannotMount +     //
                           driveLineOf(*built, "warned") + messages::w01 + messages::possibleError(6) +
                           messages::proceeding + driveLineOf(*built, "allwarnings");
    for (int w = 2; w <= 7; ++w) expected += messages::possibleError(w);
    expected += messages::proceeding + messages::noTable(0x81, 0);
    expectOutputStartsWith(run.standardOutput, expected);
    EXPECT_TRUE(run.consoleLines.empty());
    EXPECT_TRUE(run.resident);
    EXPECT_EQ(run.exitCode, 0);
}

TEST(DiscoveryOutput, EndsWithSorryWhenNoVolumeMounts)
{
    auto built = testdisks::build(R"(
disk d size=32M heads=16 spt=63 {
  partition hpfs name=unreadable size=8M { damage unreadable sector=16 }
  partition hpfs name=wrongtype size=8M { damage boot-fstype-lowercase }
  partition extended name=unreadabletable { damage table-unreadable }
}
)");
    sim::SimulatedPc pc;
    testdisks::attach(pc, built);
    sim::RunResult run = sim::runMorvane(pc);

    EXPECT_EQ(run.standardOutput, banner + driveLineOf(*built, "unreadable") + messages::cannotMount +
                                      driveLineOf(*built, "wrongtype") + messages::e01 + messages::cannotMount +
                                      messages::nothingToInstall);
    EXPECT_EQ(run.consoleLines, (std::vector<std::string>{"MORVANE: Disk read error!", "MORVANE: Disk read error!"}));
    EXPECT_FALSE(run.resident);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST(DiscoveryOutput, EndsWithSorryWithoutAnyHardDisk)
{
    sim::SimulatedPc pc;
    sim::RunResult run = sim::runMorvane(pc);
    EXPECT_EQ(run.standardOutput, banner + messages::nothingToInstall);
    EXPECT_TRUE(run.consoleLines.empty());
    EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
