// MORVANE over a disk past 8.4 GB on the simulated PC, as each BIOS serves
// it: SeaBIOS reaches every sector (extended reads past cylinder 1023),
// DOSBox only those up to cylinder 1023 (no extensions, no address checks).
// What lies past the limit then fails with "Disk read error" and DOS's
// error; nothing ever arrives from another sector.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver_messages.h"
#include "driver_support.h"
#include "platform/simdos/program_runner.h"
#include "platform/simdos/shell_session.h"
#include "test_disks.h"

namespace {

constexpr uint32_t boundary = 1024u * 255 * 63;  // the first sector of cylinder 1024

std::shared_ptr<const mkhpfs::BuildResult> largeDisk()
{
    static auto built = testdisks::build(R"(
disk big size=10G heads=255 spt=63 {
  partition hpfs name=low label=LOW size=8600M {
    file NEAR.TXT size=3000 content=text
    dir FAR
    file FAR/ONE.BIN size=200K runs=3 from=16450497
  }
  partition hpfs name=high label=HIGH {
    file HIGH.BIN size=100K
  }
}
)");
    return built;
}

struct LargeDiskPc {
    sim::SimulatedPc pc{driver::dosConfig({7, 10}, 10, {0x4000, 0x4000, 0x4000})};
    sim::RunResult install;
    std::optional<sim::DosSession> session;

    explicit LargeDiskPc(sim::BiosModel model)
    {
        pc.disks().setModel(model);
        testdisks::attach(pc, largeDisk());
        install = sim::runMorvane(pc);
        session.emplace(pc, sim::DosSystem::freeDos);
    }
};

const mkhpfs::VolumeManifest& volume(const char* name) { return *largeDisk()->manifest.volume(name); }

TEST(LargeDisk, EveryBiosServesWhatItReachesAndNothingElse)
{
    using namespace messages;
    const std::vector<uint8_t> far = volume("low").file("FAR/ONE.BIN")->expectedContent();
    const std::vector<uint8_t> near = volume("low").file("NEAR.TXT")->expectedContent();
    for (sim::BiosModel model : {sim::BiosModel::seaBios, sim::BiosModel::bochs, sim::BiosModel::dosBox}) {
        SCOPED_TRACE(static_cast<int>(model));
        const bool reachesAll = model != sim::BiosModel::dosBox;
        LargeDiskPc machine(model);
        ASSERT_TRUE(machine.install.resident);
        std::string lines = driveLine(volume("low")) + driveLine(volume("high")) + (reachesAll ? "" : cannotMount);
        EXPECT_NE(machine.install.standardOutput.find(lines), std::string::npos) << machine.install.standardOutput;
        EXPECT_EQ(machine.session->kernel().redirectedDrives(), reachesAll ? "DE" : "D");

        sim::CommandResult dir = machine.session->run("DIR D:\\FAR");
        ASSERT_TRUE(dir.listing.has_value());
        EXPECT_EQ(dir.listing->entries.size(), 3u);  // ".", ".." and ONE.BIN
        EXPECT_EQ(machine.session->run("COPY D:\\NEAR.TXT A:\\NEAR.TXT").bytes, near);
        machine.pc.console().clear();
        sim::CommandResult copy = machine.session->run("COPY D:\\FAR\\ONE.BIN A:\\ONE.BIN");
        if (reachesAll) {
            EXPECT_FALSE(copy.failed);
            EXPECT_EQ(copy.bytes, far);
            EXPECT_TRUE(machine.pc.console().lines().empty());
            EXPECT_EQ(machine.session->run("COPY E:\\HIGH.BIN A:\\HIGH.BIN").bytes,
                      volume("high").file("HIGH.BIN")->expectedContent());
        } else {
            // A failed read ends the file's data short, as every failed
            // read does: the copy holds not one byte, from no other sector.
            EXPECT_TRUE(copy.bytes.empty());
            EXPECT_EQ(machine.pc.console().lines(), std::vector<std::string>{"MORVANE: Disk read error!"});
        }
        // No read ever went past the reach of the call that made it.
        for (const sim::DiskCall& read : machine.pc.disks().reads()) {
            if (read.function == 0x02)
                EXPECT_LT(read.sector + read.count - 1, boundary) << read;
            else
                EXPECT_TRUE(reachesAll) << read;
        }
    }
}

}  // namespace
