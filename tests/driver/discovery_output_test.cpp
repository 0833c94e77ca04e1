// What MORVANE.EXE prints while it discovers and mounts, run as DOS runs it:
// the whole standard output up to the end of discovery, byte for byte, and
// the resident error lines, which go to the screen and never to DOS.
#include <gtest/gtest.h>

#include <string>

#include "driver_messages.h"
#include "platform/heap.h"
#include "platform/simdos/program_runner.h"
#include "test_disks.h"

namespace {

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

    using namespace messages;
    const mkhpfs::Manifest& m = built->manifest;
    std::string expected = banner + driveLine(m, "healthy") +                              //
                           driveLine(m, "lowercase") + e01 + cannotMount +                 //
                           driveLine(m, "hotfix") + e02 + cannotMount +                    //
                           driveLine(m, "warned") + w01 + possibleError(6) + proceeding +  //
                           driveLine(m, "allwarnings");
    for (int w = 2; w <= 7; ++w) expected += possibleError(w);
    expected += proceeding + noTable(0x81, 0);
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

    using namespace messages;
    const mkhpfs::Manifest& m = built->manifest;
    EXPECT_EQ(run.standardOutput, banner + driveLine(m, "unreadable") + cannotMount + driveLine(m, "wrongtype") + e01 +
                                      cannotMount + nothingToInstall);
    EXPECT_EQ(run.consoleLines, (std::vector<std::string>{"MORVANE: Disk read error!", "MORVANE: Disk read error!"}));
    EXPECT_FALSE(run.resident);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST(DiscoveryOutput, EndsWithSorryWithoutAnyHardDisk)
{
    sim::SimulatedPc pc;
    sim::RunResult run = sim::runMorvane(pc);
    EXPECT_EQ(run.standardOutput, messages::banner + messages::nothingToInstall);
    EXPECT_TRUE(run.consoleLines.empty());
    EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
