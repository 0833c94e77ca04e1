// Discovery on the simulated PC: every HPFS partition of every BIOS disk, in
// scan order, each mounted into the next record of the volume table.
#include <gtest/gtest.h>

#include <string>

#include "disk/discovery.h"
#include "hpfs/volume.h"
#include "platform/heap.h"
#include "platform/host/program_runner.h"
#include "test_disks.h"

namespace {

TEST(Discovery, MountsEverySampleVolumeInScanOrder)
{
    sim::SimulatedPc pc;
    auto sample = testdisks::sample();
    testdisks::attach(pc, sample);
    sim::prepareProgram(pc);

    const auto& volumes = sample->manifest.volumes;
    ASSERT_EQ(findVolumes(), volumes.size());
    std::string expected;
    for (size_t i = 0; i < volumes.size(); ++i) {
        SCOPED_TRACE(volumes[i].name);
        expected += "Drive " + std::string(volumes[i].disk == 0 ? "80" : "81") + "h: HPFS partition at sector " +
                    std::to_string(volumes[i].start) + ".\r\n";
        const VolumeRecord& record = volumeTable[i];
        DiskLocation where = testdisks::locationOf(*sample, i);
        EXPECT_EQ(record.location.startSector, where.startSector);
        EXPECT_EQ(record.location.biosDrive, where.biosDrive);
        EXPECT_EQ(record.rootFnode, volumes[i].rootFileNode);
        EXPECT_EQ(record.sectorCount, volumes[i].sectorCount);
        EXPECT_EQ(record.freeSectors, notCounted);
    }
    EXPECT_EQ(pc.standardOutput().text(), expected);
    EXPECT_TRUE(pc.console().lines().empty());
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

}  // namespace
