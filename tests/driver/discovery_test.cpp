// Discovery on the simulated PC: every HPFS partition of every BIOS disk, in
// scan order, each mounted into the next record of the volume table, with
// the discovery messages byte for byte; damaged and looping tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "disk_tap.h"
#include "driver_messages.h"
#include "hpfs/volume.h"
#include "installer/discovery.h"
#include "platform/heap.h"
#include "platform/simdos/program_runner.h"
#include "test_disks.h"

namespace {

using mkhpfs::BuildResult;

struct DiscoveryRun {
    sim::SimulatedPc pc;
    uint16_t found = 0;

    explicit DiscoveryRun(std::shared_ptr<const BuildResult> built)
    {
        testdisks::attach(pc, std::move(built));
        sim::prepareProgram(pc);
    }
    std::string output() { return pc.standardOutput().text(); }
    uint16_t run()
    {
        found = findVolumes();
        return found;
    }
    // How often the sector was the first sector of a read.
    size_t readsOf(uint8_t drive, uint64_t sector)
    {
        std::vector<sim::DiskCall> reads = pc.disks().reads();
        return static_cast<size_t>(std::count_if(reads.begin(), reads.end(), [&](const sim::DiskCall& c) {
            return c.drive == drive && c.sector == sector;
        }));
    }
};

const mkhpfs::PartitionRecord& partitionNamed(const BuildResult& built, const std::string& name)
{
    for (const mkhpfs::DiskManifest& d : built.manifest.disks)
        for (const mkhpfs::PartitionRecord& p : d.partitions)
            if (p.name == name) return p;
    throw std::out_of_range("no partition " + name);
}

const mkhpfs::VolumeManifest& volumeNamed(const BuildResult& built, const std::string& name)
{
    const mkhpfs::VolumeManifest* v = built.manifest.volume(name);
    if (v == nullptr) throw std::out_of_range("no volume " + name);
    return *v;
}

void expectRecordIs(const VolumeRecord& record, const BuildResult& built, const std::string& name)
{
    SCOPED_TRACE(name);
    const mkhpfs::VolumeManifest& v = volumeNamed(built, name);
    EXPECT_EQ(record.location.startSector, v.start);
    EXPECT_EQ(record.location.biosDrive, 0x80 + v.disk);
    EXPECT_EQ(record.location.sectorsPerTrack, built.manifest.disks.at(v.disk).sectorsPerTrack);
    EXPECT_EQ(record.location.headCount, built.manifest.disks.at(v.disk).heads);
    EXPECT_EQ(record.rootFnode.value, v.rootFileNode);
    EXPECT_EQ(record.sectorCount.value, v.sectorCount);
    EXPECT_EQ(record.bitmapListSector.value, v.bitmapList);
    EXPECT_EQ(record.freeSectors, notCounted());
}

// Every discovery, found or not, leaves the heap as it found it.
class Discovery : public testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(heap::liveBlockCount(), 0) << "blocks left on the heap";
        EXPECT_EQ(heap::releaseErrorCount(), 0) << "a release of something that was no live block";
    }
};

// One 16-byte entry of a hand-made partition table: starting head, the
// sector/cylinder byte, the cylinder byte and the type.
struct TableEntry {
    uint8_t head, sectorAndCylinder, cylinder, type;
};

std::shared_ptr<mkhpfs::DiskImage> handMadeTable(uint64_t sectors, const std::vector<TableEntry>& entries)
{
    auto image = std::make_shared<mkhpfs::DiskImage>(sectors);
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t bytes[16] = {0, entries[i].head, entries[i].sectorAndCylinder, entries[i].cylinder, entries[i].type};
        image->writeBytes(0x1BE + 16 * i, bytes, 16);
    }
    const uint8_t signature[2] = {0x55, 0xAA};
    image->writeBytes(0x1FE, signature, 2);
    return image;
}

// The entry bytes that name a partition's own starting C/H/S.
TableEntry entryPointingAt(const mkhpfs::PartitionRecord& p, uint8_t type)
{
    return TableEntry{static_cast<uint8_t>(p.chsStart.head),
                      static_cast<uint8_t>(p.chsStart.sector | ((p.chsStart.cylinder >> 8) & 3u) << 6),
                      static_cast<uint8_t>(p.chsStart.cylinder & 0xFFu), type};
}

void writeEntry(mkhpfs::DiskImage& image, uint64_t tableSector, int slot, const TableEntry& e)
{
    uint8_t bytes[16] = {0, e.head, e.sectorAndCylinder, e.cylinder, e.type};
    image.writeBytes(tableSector * 512 + 0x1BE + 16 * static_cast<uint64_t>(slot), bytes, 16);
}

TEST_F(Discovery, MountsEverySampleVolumeInScanOrder)
{
    auto sample = testdisks::sample();
    DiscoveryRun discovery(sample);

    const auto& volumes = sample->manifest.volumes;
    ASSERT_EQ(discovery.run(), volumes.size());
    EXPECT_EQ(volumeCount, volumes.size());
    std::string expected;
    for (size_t i = 0; i < volumes.size(); ++i) {
        expected += messages::driveLine(volumes[i]);
        expectRecordIs(volumeTable[i], *sample, volumes[i].name);
    }
    EXPECT_EQ(discovery.output(), expected);
    EXPECT_TRUE(discovery.pc.console().lines().empty());
    // Neither the FAT partition nor the type 83h one is read.
    EXPECT_EQ(discovery.readsOf(0x80, partitionNamed(*sample, "dosdata").start), 0u);
    EXPECT_EQ(discovery.readsOf(0x81, partitionNamed(*sample, "other").start), 0u);
}

TEST_F(Discovery, FindsNothingWithoutAHardDisk)
{
    sim::SimulatedPc pc;
    sim::prepareProgram(pc);
    EXPECT_EQ(findVolumes(), 0);
    EXPECT_EQ(pc.disks().log(), (std::vector<sim::DiskCall>{sim::DiskCall::parameters(0x80, 0x01)}));
    EXPECT_TRUE(pc.standardOutput().text().empty());
    EXPECT_TRUE(pc.console().text().empty());
}

// Below cylinder 1023, starts come from the entry's C/H/S with the disk's
// geometry, in 32-bit arithmetic (the entries' 32-bit starts are all 0
// here); nothing is mounted (the sectors are empty), which shows each start
// once more as the sector of the boot block read. Sector field 0 wraps to
// FFFFFFFFh, past the disk: that read fails and reads nothing else.
TEST_F(Discovery, ComputesEachStartFromTheEntrysCylinderHeadAndSector)
{
    sim::SimulatedPc pc;
    testdisks::attachImage(pc,
                           handMadeTable(16450560 + 64, {{0x01, 0x01, 0x00, 0x07},    // 0/1/1
                                                         {0xFE, 0xFF, 0xFE, 0x17},    // 1022/254/63
                                                         {0x00, 0x00, 0x00, 0x07}}),  // sector field 0
                           {63, 255});
    sim::prepareProgram(pc);

    EXPECT_EQ(findVolumes(), 0);
    std::string refused = messages::e01 + messages::cannotMount;
    const uint32_t cylinder1022 = (1022u * 255 + 254) * 63 + 62;
    EXPECT_EQ(pc.standardOutput().text(), messages::driveLine(0x80, 63) + refused +
                                              messages::driveLine(0x80, cylinder1022) + refused +
                                              messages::driveLine(0x80, 0xFFFFFFFFu) + messages::cannotMount);
    EXPECT_EQ(pc.console().lines(), std::vector<std::string>{"MORVANE: Disk read error!"});
    std::vector<sim::DiskCall> reads = pc.disks().reads();
    ASSERT_EQ(reads.size(), 8u) << testing::PrintToString(reads);
    EXPECT_EQ(reads[1], sim::DiskCall::read(0x80, 63, 1));
    EXPECT_EQ(reads[4], sim::DiskCall::read(0x80, cylinder1022, 1));
    EXPECT_EQ(reads[7], sim::DiskCall::extendedRead(0x80, 0xFFFFFFFFu, 1, 0x01));
}

// An entry whose C/H/S start is at cylinder 1023 (FE FF FF on 255 heads,
// 0F FF FF on 16) takes its 32-bit start: absolute in the MBR, from its own
// table for a logical partition, from the outermost extended partition for
// the link to the next extended table.
TEST_F(Discovery, TakesTheLbaStartOfEntriesAtCylinder1023)
{
    auto built = testdisks::build(R"(
disk big size=9G heads=255 spt=63 {
  partition hpfs name=low size=4M
  partition hpfs name=high start=16450560 size=4M
  partition extended name=outer start=16500000 {
    partition hpfs name=l1 size=4M
    partition extended name=inner {
      partition hpfs name=l2 size=4M
    }
  }
}
disk narrow size=600M heads=16 spt=63 {
  partition hpfs name=past start=1100000 size=4M
}
)");
    for (const char* name : {"high", "outer", "l1", "inner", "l2"}) {
        const mkhpfs::PartitionRecord& p = partitionNamed(*built, name);
        EXPECT_EQ(p.chsStart.cylinder * 10000 + p.chsStart.head * 100 + p.chsStart.sector, 10255463u) << name;
        EXPECT_NE(p.decodedStart, p.start) << name;
    }
    EXPECT_EQ(partitionNamed(*built, "past").chsStart.head, 15u);
    DiscoveryRun discovery(built);
    EXPECT_EQ(discovery.run(), 5);
    std::string expected;
    int i = 0;
    for (const char* name : {"low", "high", "l1", "l2", "past"}) {
        expected += messages::driveLine(volumeNamed(*built, name));
        expectRecordIs(volumeTable[i++], *built, name);
    }
    EXPECT_EQ(discovery.output(), expected);
    EXPECT_EQ(discovery.readsOf(0x80, partitionNamed(*built, "outer").start), 1u);
    EXPECT_EQ(discovery.readsOf(0x80, partitionNamed(*built, "inner").start), 1u);
    EXPECT_TRUE(discovery.pc.console().lines().empty());
}

TEST_F(Discovery, TakesTypes07And17AndFollowsOnlyType05)
{
    auto built = testdisks::build(R"(
disk d size=64M heads=16 spt=63 {
  partition hpfs name=plain size=8M
  partition extended name=notfollowed type=0F size=16M {
    partition hpfs name=behind0f size=8M
  }
  partition extended name=followed size=24M {
    partition raw name=other type=83 size=4M
    partition hpfs name=hidden type=17 size=8M
  }
  partition raw name=fat type=06 size=1M
}
)");
    DiscoveryRun discovery(built);
    EXPECT_EQ(discovery.run(), 2);
    EXPECT_EQ(discovery.output(),
              messages::driveLine(volumeNamed(*built, "plain")) + messages::driveLine(volumeNamed(*built, "hidden")));
    expectRecordIs(volumeTable[0], *built, "plain");
    expectRecordIs(volumeTable[1], *built, "hidden");
    EXPECT_EQ(discovery.readsOf(0x80, partitionNamed(*built, "notfollowed").start), 0u);
    EXPECT_EQ(discovery.readsOf(0x80, partitionNamed(*built, "followed").start), 1u);
}

TEST_F(Discovery, RefusedVolumeLeavesItsRecordToTheNextOne)
{
    auto built = testdisks::build(R"(
disk d size=32M heads=16 spt=63 {
  partition hpfs name=first size=8M
  partition hpfs name=refused size=8M { damage boot-signature }
  partition hpfs name=second size=8M
}
)");
    DiscoveryRun discovery(built);
    EXPECT_EQ(discovery.run(), 2);
    EXPECT_EQ(discovery.output(), messages::driveLine(volumeNamed(*built, "first")) +
                                      messages::driveLine(volumeNamed(*built, "refused")) + messages::e01 +
                                      messages::cannotMount + messages::driveLine(volumeNamed(*built, "second")));
    expectRecordIs(volumeTable[0], *built, "first");
    expectRecordIs(volumeTable[1], *built, "second");
    const uint8_t* third = reinterpret_cast<const uint8_t*>(&volumeTable[2]);
    EXPECT_TRUE(std::all_of(third, third + sizeof(VolumeRecord), [](uint8_t b) { return b == 0; }));
}

// Twenty volumes fill the table. The 21st shows its line and the limit
// message, and the rest of its table is not looked at; the enclosing table
// and later disks still are, each further volume repeating both lines.
TEST_F(Discovery, StopsAtTwentyVolumesAndReportsEveryFurtherOne)
{
    std::string d = "disk big size=64M heads=16 spt=63 {\n"
                    " partition hpfs name=v1 size=256K\n partition hpfs name=v2 size=256K\n"
                    " partition extended name=e1 size=48M {\n";
    int volume = 3;
    for (int level = 1; level <= 6; ++level) {
        for (int i = 0; i < 3; ++i) d += "  partition hpfs name=v" + std::to_string(volume++) + " size=256K\n";
        d += "  partition extended name=e" + std::to_string(level + 1) + " {\n";
    }
    d += "  partition hpfs name=v21 size=256K\n  partition hpfs name=v22 size=256K\n";
    d += std::string(7, '}') + "\n partition hpfs name=after size=256K\n}\n";
    d += "disk seconddisk size=8M heads=16 spt=63 { partition hpfs name=later }\n";
    auto built = testdisks::build(d);

    DiscoveryRun discovery(built);
    EXPECT_EQ(discovery.run(), 20);
    std::string expected;
    for (int i = 1; i <= 20; ++i) {
        std::string name = "v" + std::to_string(i);
        expected += messages::driveLine(volumeNamed(*built, name));
        expectRecordIs(volumeTable[i - 1], *built, name);
    }
    for (const char* name : {"v21", "after", "later"})
        expected += messages::driveLine(volumeNamed(*built, name)) + messages::limit;
    EXPECT_EQ(discovery.output(), expected);
    EXPECT_EQ(discovery.readsOf(0x80, volumeNamed(*built, "v22").start), 0u);
}

// A table without its signature is reported and not used; the scan goes on
// in the enclosing table and on the next disks.
TEST_F(Discovery, ReportsATableWithoutSignatureAndGoesOn)
{
    auto built = testdisks::build(R"(
disk first size=32M heads=16 spt=63 {
  partition hpfs name=a size=8M
  partition extended name=broken size=16M {
    partition hpfs name=unseen1 size=8M
    damage table-no-signature
  }
  partition hpfs name=b size=4M
}
disk second size=8M heads=16 spt=63 {
  partition hpfs name=unseen2
  damage table-no-signature
}
disk third size=8M heads=16 spt=63 {
  partition hpfs name=c
}
)");
    DiscoveryRun discovery(built);
    EXPECT_EQ(discovery.run(), 3);
    EXPECT_EQ(discovery.output(), messages::driveLine(volumeNamed(*built, "a")) +
                                      messages::noTable(0x80, partitionNamed(*built, "broken").start) +
                                      messages::driveLine(volumeNamed(*built, "b")) + messages::noTable(0x81, 0) +
                                      messages::driveLine(volumeNamed(*built, "c")));
    expectRecordIs(volumeTable[2], *built, "c");
}

// A read error on a table is the resident read-error line; the buffer is
// not taken for a table, and the scan goes on.
TEST_F(Discovery, PassesOverAnUnreadableTableAfterItsErrorLine)
{
    auto built = testdisks::build(R"(
disk first size=32M heads=16 spt=63 {
  partition extended name=unreadable size=16M {
    partition hpfs name=unseen1 size=8M
    damage table-unreadable
  }
  partition hpfs name=a size=8M
}
disk second size=8M heads=16 spt=63 {
  partition hpfs name=unseen2
  damage table-unreadable
}
disk third size=8M heads=16 spt=63 {
  partition hpfs name=b
}
)");
    DiscoveryRun discovery(built);
    EXPECT_EQ(discovery.run(), 2);
    EXPECT_EQ(discovery.output(),
              messages::driveLine(volumeNamed(*built, "a")) + messages::driveLine(volumeNamed(*built, "b")));
    EXPECT_EQ(discovery.pc.console().text(), "MORVANE: Disk read error!\r\nMORVANE: Disk read error!\r\n");
}

// Entries that lead back to a table on the current path (the table itself,
// an enclosing extended table, the disk's own MBR) are not followed again.
TEST_F(Discovery, FollowsALoopingExtendedChainOnlyOnce)
{
    auto original = testdisks::build(R"(
disk d size=32M heads=16 spt=63 {
  partition hpfs name=a size=4M
  partition extended name=outer {
    partition hpfs name=l1 size=4M
    partition extended name=inner {
      partition hpfs name=l2 size=4M
      damage extended-loop
    }
  }
}
)");
    auto built = testdisks::copyOf(*original);
    const mkhpfs::PartitionRecord& outer = partitionNamed(*built, "outer");
    const mkhpfs::PartitionRecord& inner = partitionNamed(*built, "inner");
    writeEntry(built->images[0], inner.start, 2, entryPointingAt(outer, 0x05));
    writeEntry(built->images[0], inner.start, 3, TableEntry{0x00, 0x01, 0x00, 0x05});  // the MBR

    DiscoveryRun discovery(built);
    EXPECT_EQ(discovery.run(), 3);
    EXPECT_EQ(discovery.output(), messages::driveLine(volumeNamed(*built, "a")) +
                                      messages::driveLine(volumeNamed(*built, "l1")) +
                                      messages::driveLine(volumeNamed(*built, "l2")));
    for (uint64_t table : {uint64_t{0}, outer.start, inner.start})
        EXPECT_EQ(discovery.readsOf(0x80, table), 1u) << table;
}

// A table whose four entries all name the next table: each of the 14
// tables is read once, not 4^13 times.
TEST_F(Discovery, ReadsEachTableOfAFanOutChainOnce)
{
    std::string d = "disk d size=64M heads=16 spt=63 {\n";
    for (int level = 1; level <= 13; ++level) d += " partition extended name=x" + std::to_string(level) + " {\n";
    d += " partition hpfs name=deep size=256K\n" + std::string(13, '}') + "\n}\n";
    auto built = testdisks::copyOf(*testdisks::build(d));
    uint64_t table = 0;
    for (int level = 1; level <= 13; ++level) {
        const mkhpfs::PartitionRecord& next = partitionNamed(*built, "x" + std::to_string(level));
        for (int slot = 0; slot < 4; ++slot) writeEntry(built->images[0], table, slot, entryPointingAt(next, 0x05));
        table = next.start;
    }
    DiscoveryRun discovery(built);
    EXPECT_EQ(discovery.run(), 1);
    EXPECT_EQ(discovery.output(), messages::driveLine(volumeNamed(*built, "deep")));
    EXPECT_EQ(discovery.readsOf(0x80, 0), 1u);
    for (int level = 1; level <= 13; ++level)
        EXPECT_EQ(discovery.readsOf(0x80, partitionNamed(*built, "x" + std::to_string(level)).start), 1u) << level;
}

// A tree of extended tables, two in each: no disk has more than 64 tables
// read, and the first one left unread is named in one line.
TEST_F(Discovery, ReadsNoMoreThan64TablesOfADisk)
{
    std::function<std::string(int, const std::string&)> tree = [&](int levels, const std::string& name) {
        std::string text = " partition extended name=" + name + " size=" + std::to_string((1 << levels) - 1) + "M {\n";
        if (levels > 1) text += tree(levels - 1, name + "a") + tree(levels - 1, name + "b");
        return text + " }\n";
    };
    auto built = testdisks::build("disk d size=200M heads=16 spt=63 {\n" + tree(7, "x") +
                                  " partition hpfs name=after size=4M\n}\n");
    DiscoveryRun discovery(built);
    EXPECT_EQ(discovery.run(), 1);
    std::vector<uint64_t> tables;
    for (const mkhpfs::PartitionRecord& p : built->manifest.disks[0].partitions)
        if (p.kind == "extended") tables.push_back(p.start);
    ASSERT_EQ(tables.size(), 127u);
    size_t read = 0;
    for (uint64_t table : tables) read += discovery.readsOf(0x80, table);
    EXPECT_EQ(read, 63u);  // and the MBR
    EXPECT_EQ(discovery.output(), messages::chainCut(0x80, tables[63], "more tables on the disk than 64") +
                                      messages::driveLine(volumeNamed(*built, "after")));
}

// Two entries naming one extended partition, or one HPFS partition, give
// its volume one record and one line.
TEST_F(Discovery, MountsAVolumeNamedTwiceOnce)
{
    auto original = testdisks::build(R"(
disk d size=32M heads=16 spt=63 {
  partition hpfs name=a size=4M
  partition extended name=ext size=8M {
    partition hpfs name=l1 size=4M
  }
}
)");
    auto built = testdisks::copyOf(*original);
    writeEntry(built->images[0], 0, 2, entryPointingAt(partitionNamed(*built, "ext"), 0x05));
    writeEntry(built->images[0], 0, 3, entryPointingAt(partitionNamed(*built, "a"), 0x07));
    DiscoveryRun discovery(built);
    EXPECT_EQ(discovery.run(), 2);
    EXPECT_EQ(discovery.output(),
              messages::driveLine(volumeNamed(*built, "a")) + messages::driveLine(volumeNamed(*built, "l1")));
    EXPECT_EQ(discovery.readsOf(0x80, partitionNamed(*built, "ext").start), 1u);
}

// Each level of a chain holds a table buffer; no chain is followed past 24
// tables (the MBR and 23 extended ones), so a chain that never ends, even
// one that passes through fresh sectors, comes to an end.
TEST_F(Discovery, FollowsNoChainDeeperThan24Tables)
{
    const std::vector<int> volumeLevels = {1, 22, 23, 24, 25};
    std::string d = "disk d size=64M heads=16 spt=63 {\n";
    for (int level = 1; level <= 30; ++level) {
        d += " partition extended name=x" + std::to_string(level) + " {\n";
        if (std::count(volumeLevels.begin(), volumeLevels.end(), level))
            d += " partition hpfs name=d" + std::to_string(level) + " size=256K\n";
    }
    d += std::string(30, '}') + "\n}\n";
    auto built = testdisks::build(d);

    DiscoveryRun discovery(built);
    EXPECT_EQ(discovery.run(), 3);
    std::string expected;
    for (const char* name : {"d1", "d22", "d23"}) {
        ASSERT_LT(partitionNamed(*built, name).depth, 24);
        expected += messages::driveLine(volumeNamed(*built, name));
    }
    // The chain is cut where the 24th extended table would be read, with one line.
    const mkhpfs::PartitionRecord& cut = partitionNamed(*built, "x24");
    EXPECT_EQ(discovery.output(), messages::driveLine(volumeNamed(*built, "d1")) +
                                      messages::driveLine(volumeNamed(*built, "d22")) +
                                      messages::driveLine(volumeNamed(*built, "d23")) +
                                      messages::chainCut(0x80, cut.start, "tables nested deeper than 24"));
    EXPECT_EQ(discovery.readsOf(0x80, partitionNamed(*built, "x23").start), 1u);
    EXPECT_EQ(discovery.readsOf(0x80, partitionNamed(*built, "x24").start), 0u);
}

TEST_F(Discovery, ReadsNothingWhenTheHeapHasNoRoom)
{
    DiscoveryRun discovery(testdisks::smallHpfsDisk());
    std::vector<void*> held;
    while (void* block = heap::allocate(16)) held.push_back(block);

    EXPECT_EQ(discovery.run(), 0);
    EXPECT_TRUE(discovery.pc.disks().reads().empty());
    EXPECT_TRUE(discovery.output().empty());
    EXPECT_TRUE(discovery.pc.console().text().empty());

    for (void* block : held) heap::release(block);
}

// A disk reported with 0 sectors per track cannot be addressed: it is passed
// over without a read or a message, and the next disk is scanned.
TEST_F(Discovery, PassesOverADiskReportedWithoutSectorsPerTrack)
{
    auto built = testdisks::build(R"(
disk zero size=8M heads=16 spt=63 { partition hpfs name=unaddressable }
disk fine size=8M heads=16 spt=63 { partition hpfs name=found }
)");
    DiscoveryRun discovery(built);
    testdisks::DiskInterruptTap tap(discovery.pc, [](const sim::CpuRegisters& passed, sim::CpuRegisters& returned) {
        if (passed.ah() == 0x08 && passed.dl() == 0x80) returned.setCl(returned.cl() & 0xC0);
    });
    EXPECT_EQ(discovery.run(), 1);
    EXPECT_EQ(discovery.output(), messages::driveLine(volumeNamed(*built, "found")));
    for (const sim::DiskCall& read : discovery.pc.disks().reads()) EXPECT_EQ(read.drive, 0x81);
    EXPECT_TRUE(discovery.pc.console().text().empty());
    expectRecordIs(volumeTable[0], *built, "found");
}

}  // namespace
