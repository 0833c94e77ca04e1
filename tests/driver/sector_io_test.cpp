// The road to the disk: the geometry query, cylinder/head/sector addressing
// of partition-relative sectors through the one register record, sector
// loads into heap buffers and the resident error line.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "disk/disk.h"
#include "disk_tap.h"
#include "platform/heap.h"
#include "platform/host/program_runner.h"
#include "platform/platform.h"

namespace {

using sim::DiskCall;

struct PatternPc {
    sim::SimulatedPc pc;
    explicit PatternPc(std::vector<sim::DiskGeometry> geometries, uint32_t sectors = 4200000)
    {
        for (const sim::DiskGeometry& g : geometries) pc.disks().attach(std::make_unique<sim::PatternDiskImage>(sectors), g);
        sim::prepareProgram(pc);
    }
};

DiskLocation locationOf(uint8_t drive, sim::DiskGeometry g, uint32_t start = 0)
{
    return DiskLocation{start, g.sectorsPerTrack, g.heads, drive};
}

std::vector<uint8_t> patternSectors(uint32_t first, uint32_t count)
{
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> one = sim::PatternDiskImage::sectorBytes(first + i);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

std::vector<uint8_t> bytesOf(const void* buffer, size_t count)
{
    const uint8_t* b = static_cast<const uint8_t*>(buffer);
    return std::vector<uint8_t>(b, b + count);
}

TEST(Geometry, ComesFromTheDriveParametersOfEachAttachedDisk)
{
    PatternPc machine({{63, 255}, {17, 4}}, 100000);
    testdisks::DiskInterruptTap tap(machine.pc);

    DiskLocation first{}, second{};
    ASSERT_TRUE(getDiskGeometry(0x80, first));
    ASSERT_TRUE(getDiskGeometry(0x81, second));
    EXPECT_EQ(first.startSector, 0u);
    EXPECT_EQ(first.sectorsPerTrack, 63);
    EXPECT_EQ(first.headCount, 255);
    EXPECT_EQ(first.biosDrive, 0x80);
    EXPECT_EQ(second.sectorsPerTrack, 17);
    EXPECT_EQ(second.headCount, 4);
    EXPECT_EQ(second.biosDrive, 0x81);

    DiskLocation none{};
    EXPECT_FALSE(getDiskGeometry(0x82, none));
    ASSERT_EQ(tap.passed().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tap.passed()[i].ah(), 0x08);
        EXPECT_EQ(tap.passed()[i].dl(), 0x80 + i);
    }
}

// What the BIOS answers decides: the number of disks must exceed the drive's
// index, and the status must be 0.
TEST(Geometry, RefusesUnlessTheDiskCountCoversTheDriveAndTheStatusIsZero)
{
    struct Case {
        uint8_t drive;
        uint8_t diskCount;
        uint8_t status;
        bool found;
    };
    const Case cases[] = {
        {0x80, 1, 0x00, true},  {0x80, 0, 0x00, false}, {0x81, 1, 0x00, false},
        {0x81, 2, 0x00, true},  {0x80, 1, 0x01, false}, {0x81, 5, 0x07, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drive " << std::hex << int(c.drive) << " count " << int(c.diskCount)
                                        << " status " << int(c.status));
        PatternPc machine({{63, 16}, {63, 16}}, 10000);
        testdisks::DiskInterruptTap tap(machine.pc, [&](const sim::CpuRegisters&, sim::CpuRegisters& r) {
            r.setAh(c.status);
            r.setDl(c.diskCount);
            r.setCl(0x3F);
            r.setDh(0x0F);
        });
        DiskLocation location{};
        EXPECT_EQ(getDiskGeometry(c.drive, location), c.found);
        if (c.found) {
            EXPECT_EQ(location.sectorsPerTrack, 63);
            EXPECT_EQ(location.headCount, 16);
        }
    }
}

// The register image of one read: sector, cylinder bits 8-9 in CL, cylinder
// bits 10-11 in DH, sector numbers relative to the location and wrapping.
TEST(SectorReads, AddressEachSectorByCylinderHeadAndSector)
{
    struct Case {
        sim::DiskGeometry geometry;
        uint32_t start;
        uint32_t sector;
        uint8_t ch, cl, dh;
        uint32_t absolute;
    };
    const Case cases[] = {
        {{63, 255}, 0, 62, 0x00, 0x3F, 0x00, 62},            // 0/0/63
        {{63, 255}, 0, 63, 0x00, 0x01, 0x01, 63},            // 0/1/1
        {{63, 255}, 0, 16065, 0x01, 0x01, 0x00, 16065},      // 1/0/1
        {{63, 16}, 0, 2000000, 0xC0, 0xC3, 0x42, 2000000},   // 1984/2/3
        {{63, 16}, 1999990, 10, 0xC0, 0xC3, 0x42, 2000000},  // the same, partition-relative
        {{63, 16}, 0xFFFFFFF0u, 0x20, 0x00, 0x11, 0x00, 16},  // the 32-bit sum wraps
        {{17, 4}, 0, 17 * 4 * 1023 + 17 + 5, 0xFF, 0xC6, 0x01, 17 * 4 * 1023 + 17 + 5},  // 1023/1/6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " sector " << c.sector);
        PatternPc machine({c.geometry});
        testdisks::DiskInterruptTap tap(machine.pc);
        void* buffer = heap::allocate(sectorBytes);
        FarPtr destination = platform::farAddressOf(buffer);

        ASSERT_TRUE(readSectors(locationOf(0x80, c.geometry, c.start), c.sector, 1, destination));
        ASSERT_EQ(tap.passed().size(), 1u);
        const sim::CpuRegisters& r = tap.passed()[0];
        EXPECT_EQ(r.ah(), 0x02);
        EXPECT_EQ(r.al(), 1);
        EXPECT_EQ(r.ch(), c.ch);
        EXPECT_EQ(r.cl(), c.cl);
        EXPECT_EQ(r.dh(), c.dh);
        EXPECT_EQ(r.dl(), 0x80);
        EXPECT_EQ(r.es, destination.segment);
        EXPECT_EQ(r.bx, destination.offset);
        EXPECT_EQ(bytesOf(buffer, sectorBytes), patternSectors(c.absolute, 1));
        heap::release(buffer);
    }
}

TEST(SectorReads, DropCylinderBitsAboveBitEleven)
{
    PatternPc machine({{63, 16}}, 100);
    testdisks::DiskInterruptTap tap(machine.pc);
    void* buffer = heap::allocate(sectorBytes);
    // Cylinder 4101 = 1000000000101b: only its low 12 bits, cylinder 5, are passed.
    readSectors(locationOf(0x80, {63, 16}), 4101u * 16 * 63, 1, platform::farAddressOf(buffer));
    ASSERT_EQ(tap.passed().size(), 1u);
    EXPECT_EQ(tap.passed()[0].ch(), 0x05);
    EXPECT_EQ(tap.passed()[0].cl(), 0x01);
    EXPECT_EQ(tap.passed()[0].dh(), 0x00);
    heap::release(buffer);
}

TEST(SectorReads, ReadARunAcrossTracksHeadsAndCylindersWithOneCall)
{
    PatternPc machine({{63, 2}}, 1000);
    void* buffer = heap::allocate(20 * sectorBytes);
    // Sectors 120-139 span the end of cylinder 0 (head 1) and the start of cylinder 1.
    ASSERT_TRUE(readSectors(locationOf(0x80, {63, 2}, 100), 20, 20, platform::farAddressOf(buffer)));
    EXPECT_EQ(machine.pc.disks().reads(), (std::vector<DiskCall>{DiskCall::read(0x80, 120, 20)}));
    EXPECT_EQ(bytesOf(buffer, 20 * sectorBytes), patternSectors(120, 20));
    heap::release(buffer);
}

TEST(SectorReads, FailOnceWithoutRetryOrReset)
{
    PatternPc machine({{63, 16}}, 1000);
    machine.pc.disks().disk(0x80).failReadsAt(502);
    void* buffer = heap::allocate(4 * sectorBytes);
    EXPECT_FALSE(readSectors(locationOf(0x80, {63, 16}), 500, 4, platform::farAddressOf(buffer)));
    EXPECT_EQ(machine.pc.disks().log(), (std::vector<DiskCall>{DiskCall::read(0x80, 500, 4, 0x10)}));
    EXPECT_TRUE(machine.pc.console().text().empty()) << "readSectors reports by its result only";
    heap::release(buffer);
}

// A geometry without sectors per track or heads addresses nothing: no BIOS
// call, no division by zero.
TEST(SectorReads, RefuseAGeometryWithoutSectorsOrHeads)
{
    PatternPc machine({{63, 16}}, 1000);
    void* buffer = heap::allocate(sectorBytes);
    EXPECT_FALSE(readSectors(DiskLocation{0, 0, 16, 0x80}, 5, 1, platform::farAddressOf(buffer)));
    EXPECT_FALSE(readSectors(DiskLocation{0, 63, 0, 0x80}, 5, 1, platform::farAddressOf(buffer)));
    EXPECT_EQ(loadSectors(DiskLocation{0, 0, 0, 0x80}, 5, 1), nullptr);
    EXPECT_TRUE(machine.pc.disks().log().empty());
    EXPECT_EQ(machine.pc.console().lines(), (std::vector<std::string>{"MORVANE: Disk read error!"}));
    heap::release(buffer);
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST(SectorLoads, GiveABufferOfTheSectorsInOneRead)
{
    PatternPc machine({{63, 16}}, 1000);
    void* node = loadSectors(locationOf(0x80, {63, 16}, 63), 16, 4);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(bytesOf(node, 4 * sectorBytes), patternSectors(79, 4));
    EXPECT_EQ(machine.pc.disks().reads(), (std::vector<DiskCall>{DiskCall::read(0x80, 79, 4)}));
    EXPECT_EQ(heap::liveBlockCount(), 1);
    heap::release(node);
    EXPECT_EQ(heap::liveBlockCount(), 0);
    EXPECT_TRUE(machine.pc.console().text().empty());
}

TEST(SectorLoads, ReportAFailedReadOnceAndKeepNothing)
{
    PatternPc machine({{63, 16}}, 1000);
    machine.pc.disks().disk(0x80).failReadsAt(80);
    EXPECT_EQ(loadSectors(locationOf(0x80, {63, 16}, 63), 16, 4), nullptr);
    EXPECT_EQ(machine.pc.console().text(), "MORVANE: Disk read error!\r\n");
    EXPECT_TRUE(machine.pc.standardOutput().text().empty()) << "the error line never goes through DOS";
    EXPECT_EQ(machine.pc.disks().log().size(), 1u);
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST(SectorLoads, TakeNoSectorForNothingWithoutAReadOrALine)
{
    PatternPc machine({{63, 16}}, 1000);
    EXPECT_EQ(loadSectors(locationOf(0x80, {63, 16}, 63), noSector, 1), nullptr);
    EXPECT_EQ(loadSectors(locationOf(0x80, {63, 16}), noSector, 4), nullptr);
    EXPECT_TRUE(machine.pc.disks().log().empty());
    EXPECT_TRUE(machine.pc.console().text().empty());
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST(SectorLoads, ReadNothingWhenTheHeapHasNoRoom)
{
    PatternPc machine({{63, 16}}, 1000);
    std::vector<void*> held;
    while (void* block = heap::allocate(sectorBytes)) held.push_back(block);
    ASSERT_FALSE(held.empty());

    EXPECT_EQ(loadSectors(locationOf(0x80, {63, 16}), 1, 1), nullptr);
    EXPECT_TRUE(machine.pc.disks().log().empty());
    EXPECT_TRUE(machine.pc.console().text().empty());

    for (void* block : held) heap::release(block);
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST(ErrorLine, IsWrittenStraightToTheScreenInItsOneForm)
{
    sim::SimulatedPc pc;
    sim::prepareProgram(pc);
    reportError("bad bit map pointer");
    reportError("No file node");
    EXPECT_EQ(pc.console().text(), "MORVANE: bad bit map pointer!\r\nMORVANE: No file node!\r\n");
    EXPECT_TRUE(pc.standardOutput().text().empty());
}

}  // namespace
