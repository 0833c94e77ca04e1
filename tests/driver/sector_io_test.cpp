// The road to the disk: the geometry query, cylinder/head/sector addressing
// of partition-relative sectors through the one register record, sector
// loads into heap buffers and the resident error line.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "disk/disk.h"
#include "disk_tap.h"
#include "platform/heap.h"
#include "platform/platform.h"
#include "platform/simdos/program_runner.h"

namespace {

using sim::DiskCall;

// The disk holds content computed from the sector number, so comparing bytes shows which sector a
// read really delivered. Disks answer to drive numbers in the order of the geometries: the first
// is 80h, the second 81h.
struct PatternPc {
    sim::SimulatedPc pc;
    // The default size has to cover the highest sector that the addressing cases read, 1024 * 64 *
    // 63 - 1 = 4128767.
    explicit PatternPc(std::vector<sim::DiskGeometry> geometries, uint32_t sectors = 4200000)
    {
        for (const sim::DiskGeometry& g : geometries)
            pc.disks().attach(std::make_unique<sim::PatternDiskImage>(sectors), g);
        // The program is prepared only after the disks are attached, and tests put their interrupt
        // tap on the machine after that, so the tap sees just the calls of the code under test.
        sim::prepareProgram(pc);
    }
};

// Builds the location by hand instead of asking the BIOS, so no geometry query turns up in the tap
// or the disk log. The closing 1 is extendedReads: a test that needs a BIOS without extensions
// must clear it.
DiskLocation locationOf(uint8_t drive, sim::DiskGeometry g, uint32_t start = 0)
{
    return DiskLocation{start, g.sectorsPerTrack, g.heads, drive, 1};
}

// The expected content of a run, by absolute disk sector. Callers must add the partition start
// themselves, since readSectors takes sectors relative to it.
std::vector<uint8_t> patternSectors(uint32_t first, uint32_t count)
{
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> one = sim::PatternDiskImage::sectorBytes(first + i);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// Copies the bytes out so that gtest can compare and print them; count must not exceed what was
// allocated for the buffer.
std::vector<uint8_t> bytesOf(const void* buffer, size_t count)
{
    const uint8_t* b = static_cast<const uint8_t*>(buffer);
    return std::vector<uint8_t>(b, b + count);
}

TEST(Geometry, ComesFromTheDriveParametersOfEachAttachedDisk)
{
    // The two geometries differ in both numbers, so an answer taken from the wrong drive would
    // show.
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

    EXPECT_EQ(first.extendedReads, 1);
    DiskLocation none{};
    EXPECT_FALSE(getDiskGeometry(0x82, none));
    // Each disk is asked for its parameters, then once whether it has
    // extended reads; a missing disk only for its parameters.
    const uint8_t expected[][2] = {{0x08, 0x80}, {0x41, 0x80}, {0x08, 0x81}, {0x41, 0x81}, {0x08, 0x82}};
    // An assertion rather than an expectation, because the loop below indexes five entries.
    ASSERT_EQ(tap.passed().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(tap.passed()[i].ah(), expected[i][0]);
        EXPECT_EQ(tap.passed()[i].dl(), expected[i][1]);
        if (expected[i][0] == 0x41) {
            // The check passes 55AAh in BX and a BIOS with extensions answers with the bytes
            // swapped, AA55h.
            EXPECT_EQ(tap.passed()[i].bx, 0x55AA);
        }
    }
}

// The extensions count only when the check answers carry clear, AA55h in
// BX and bit 0 in CX.
TEST(Geometry, TakesExtendedReadsOnlyFromAFullAnswer)
{
    struct Case {
        const char* what;
        bool carry;
        uint16_t bx, cx;
        uint8_t expected;
    };
    // Each case after the first spoils one condition and keeps the other two good. CX 0007h has
    // bit 0 set, while 0006h has other bits set but not bit 0, so testing CX for nonzero would not
    // be enough. BX 55AAh is the value as it was passed in, as if the BIOS had left it alone.
    const Case cases[] = {{"all three", false, 0xAA55, 0x0001, 1},
                          {"carry set", true, 0xAA55, 0x0007, 0},
                          {"BX not AA55h", false, 0x55AA, 0x0007, 0},
                          {"no packet access", false, 0xAA55, 0x0006, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PatternPc machine({{63, 255}}, 100000);
        testdisks::DiskInterruptTap tap(machine.pc, [&](const sim::CpuRegisters& passed, sim::CpuRegisters& r) {
            // Only the extension check is altered; the parameter query keeps its true answer, or
            // getDiskGeometry would fail before it got that far.
            if (passed.ah() != 0x41) return;
            r.setCarry(c.carry);
            r.bx = c.bx;
            r.cx = c.cx;
        });
        DiskLocation location{};
        // A missing extension is no failure: the geometry is still found and only extendedReads
        // stays 0.
        ASSERT_TRUE(getDiskGeometry(0x80, location));
        EXPECT_EQ(location.extendedReads, c.expected);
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
    // The index is the drive number less 80h. Drive 81h has index 1, so a count of 1 refuses it
    // and a count of 2 accepts it. The last case has disks enough and fails by its status alone.
    const Case cases[] = {
        {0x80, 1, 0x00, true}, {0x80, 0, 0x00, false}, {0x81, 1, 0x00, false},
        {0x81, 2, 0x00, true}, {0x80, 1, 0x01, false}, {0x81, 5, 0x07, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drive " << std::hex << int(c.drive) << " count " << int(c.diskCount)
                                        << " status " << int(c.status));
        PatternPc machine({{63, 16}, {63, 16}}, 10000);
        // Both drives are attached, so a refusal comes from the registers set here and not from a
        // missing disk. CL 3Fh gives 63 sectors in its low six bits; DH 0Fh is the highest head
        // number, hence 16 heads.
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

// The register image of one read: sector, cylinder bits 8-9 in CL, the head
// alone in DH, sector numbers relative to the location.
TEST(SectorReads, AddressEachSectorByCylinderHeadAndSector)
{
    struct Case {
        sim::DiskGeometry geometry;
        uint32_t start;
        uint32_t sector;
        uint8_t ch, cl, dh;
        uint32_t absolute;
    };
    // Sector 1000000 with 16 heads of 63 sectors: a cylinder has 1008 sectors, 992 * 1008 =
    // 999936, and the remaining 64 are one full track and one sector, so head 1, sector 2 (sectors
    // count from 1). Cylinder 992 is 3E0h: E0h goes to CH, and the top bits 11b go above the
    // sector number in CL, giving C2h.
    const Case cases[] = {
        {{63, 255}, 0, 62, 0x00, 0x3F, 0x00, 62},                                        // 0/0/63
        {{63, 255}, 0, 63, 0x00, 0x01, 0x01, 63},                                        // 0/1/1
        {{63, 255}, 0, 16065, 0x01, 0x01, 0x00, 16065},                                  // 1/0/1
        {{63, 16}, 0, 1000000, 0xE0, 0xC2, 0x01, 1000000},                               // 992/1/2
        {{63, 16}, 999990, 10, 0xE0, 0xC2, 0x01, 1000000},                               // the same, partition-relative
        {{63, 64}, 0, 1024u * 64 * 63 - 1, 0xFF, 0xFF, 0x3F, 1024u * 64 * 63 - 1},       // 1023/63/63
        {{17, 4}, 0, 17 * 4 * 1023 + 17 + 5, 0xFF, 0xC6, 0x01, 17 * 4 * 1023 + 17 + 5},  // 1023/1/6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " sector " << c.sector);
        PatternPc machine({c.geometry});
        testdisks::DiskInterruptTap tap(machine.pc);
        void* buffer = heap::allocate(sectorBytes);
        FarPtr destination = platform::farAddressOf(buffer);

        ASSERT_TRUE(readSectors(locationOf(0x80, c.geometry, c.start), VolumeSector::at(c.sector), 1, destination));
        ASSERT_EQ(tap.passed().size(), 1u);
        const sim::CpuRegisters& r = tap.passed()[0];
        // The location says that extended reads are available, yet AH=02h is used: sectors within
        // its reach go by cylinder and head regardless.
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

// Cylinder 1023 is the last that AH=02h reaches: its last sector goes
// there, the first of cylinder 1024 by sector number when the BIOS has
// extended reads, and else fails without a BIOS call. A read that starts
// below the boundary and ends past it is a read past it.
TEST(SectorReads, PastCylinder1023GoByExtendedReadOrNotAtAll)
{
    for (uint16_t heads : {16, 64, 240, 255}) {
        const sim::DiskGeometry g{63, heads};
        // For 16 heads this is 1032192, for 255 heads 16450560.
        const uint32_t boundary = 1024u * heads * 63;  // the first sector of cylinder 1024
        struct Case {
            uint32_t sector;
            uint8_t count;
            bool extended;
        };
        // The third case starts on the last sector within reach and ends on the first one beyond,
        // so the choice must be made by the last sector of the run, not the first.
        for (const Case& c : {Case{boundary - 1, 1, false}, Case{boundary, 1, true}, Case{boundary - 1, 2, true},
                              Case{boundary + 5000, 20, true}}) {
            for (uint8_t extensions : {0, 1}) {
                SCOPED_TRACE(testing::Message() << heads << " heads, sector " << c.sector << " count " << int(c.count)
                                                << (extensions ? " with" : " without") << " extensions");
                // The disk goes on past the furthest case, which ends at boundary + 5019, so a
                // refused read is never due to the end of the disk.
                PatternPc machine({g}, boundary + 6000);
                testdisks::DiskInterruptTap tap(machine.pc);
                void* buffer = heap::allocate(static_cast<uint16_t>(c.count * sectorBytes));
                DiskLocation location = locationOf(0x80, g);
                location.extendedReads = extensions;
                bool read = readSectors(location, VolumeSector::at(c.sector), c.count, platform::farAddressOf(buffer));
                // reachable takes a single sector, so it is given the last one of the run; its
                // verdict must match what readSectors did, with and without extensions.
                EXPECT_EQ(reachable(location, c.sector + c.count - 1u), read) << "as the host tool judges it";
                if (c.extended && !extensions) {
                    EXPECT_FALSE(read);
                    EXPECT_TRUE(tap.passed().empty()) << "no BIOS call";
                } else {
                    ASSERT_TRUE(read);
                    ASSERT_EQ(tap.passed().size(), 1u);
                    const sim::CpuRegisters& r = tap.passed()[0];
                    EXPECT_EQ(r.ah(), c.extended ? 0x42 : 0x02);
                    if (!c.extended) {
                        EXPECT_EQ(r.cx, 0xFFFF);  // cylinder 1023, sector 63
                        EXPECT_EQ(r.dh(), heads - 1);
                    }
                    EXPECT_EQ(machine.pc.disks().reads(),
                              (std::vector<DiskCall>{DiskCall{0x80, r.ah(), c.sector, c.count, 0}}));
                    EXPECT_EQ(bytesOf(buffer, c.count * sectorBytes), patternSectors(c.sector, c.count));
                }
                heap::release(buffer);
            }
        }
    }
}

// The packet of an extended read lies in the resident data area and names
// the 64-bit sector: a partition start and a relative sector whose sum
// passes 2^32 is not wrapped to a low sector.
TEST(SectorReads, ExtendedReadsNameTheWholeSectorNumberInAResidentPacket)
{
    PatternPc machine({{63, 255}}, 1000);
    testdisks::DiskInterruptTap tap(machine.pc);
    void* buffer = heap::allocate(sectorBytes);
    FarPtr destination = platform::farAddressOf(buffer);
    // FFFFFFF0h + 20h = 100000010h, so the packet must hold 10h in the low half and 1 in the high
    // half. The disk has only 1000 sectors, so the true sector fails, while a sum cut to 32 bits
    // would find sector 16 and seem to succeed.
    EXPECT_FALSE(readSectors(locationOf(0x80, {63, 255}, 0xFFFFFFF0u), VolumeSector::at(0x20), 1, destination));
    ASSERT_EQ(tap.passed().size(), 1u);
    const sim::CpuRegisters& r = tap.passed()[0];
    EXPECT_EQ(r.ah(), 0x42);
    EXPECT_EQ(r.ds, platform::dataSegment()) << "the packet lies in the resident data area";
    // The packet is looked up after the call has returned, at the DS:SI that the BIOS was given.
    FarPtr packet = makeFarPtr(r.ds, r.si);
    sim::RealModeMemory& memory = machine.pc.memory();
    EXPECT_EQ(memory.read8(packet), 0x10);
    EXPECT_EQ(memory.read32(farAdvance(packet, 4)), farPtrToDword(destination));
    EXPECT_EQ(memory.read32(farAdvance(packet, 8)), 0x10u);
    EXPECT_EQ(memory.read32(farAdvance(packet, 12)), 1u);
    EXPECT_EQ(machine.pc.disks().disk(0x80).sectorsRead(), 0u) << "no sector 16 in its place";
    // At most 127 sectors go into one extended read; more get no BIOS call.
    EXPECT_FALSE(readSectors(locationOf(0x80, {63, 255}, 1024u * 255 * 63), VolumeSector::at(0), 128, destination));
    // The start lies just past cylinder 1023, which forces the extended path. The buffer has room
    // for one sector only, which is harmless as long as the 128-sector request is turned down
    // before the BIOS sees it.
    EXPECT_EQ(tap.passed().size(), 1u);
    heap::release(buffer);
}

// On a BIOS that checks nothing (DOSBox: DH is the whole head, no range
// check, no extensions) every read either fails or delivers the sector
// asked for, around the boundary and far past it.
TEST(SectorReads, NeverDeliverAnotherSectorOnABiosThatChecksNothing)
{
    for (uint16_t heads : {16, 255}) {
        SCOPED_TRACE(testing::Message() << heads << " heads");
        const uint32_t boundary = 1024u * heads * 63;
        sim::SimulatedPc pc;
        pc.disks().setModel(sim::BiosModel::dosBox);
        // Four times the reach of AH=02h, so a cylinder number that wrapped round would land on an
        // existing sector and return wrong data instead of an error.
        pc.disks().attach(std::make_unique<sim::PatternDiskImage>(4 * boundary), {63, heads});
        sim::prepareProgram(pc);
        DiskLocation location{};
        // Here the location comes from the BIOS, so that extendedReads is what this model really
        // answers.
        ASSERT_TRUE(getDiskGeometry(0x80, location));
        EXPECT_EQ(location.extendedReads, 0);
        void* buffer = heap::allocate(2 * sectorBytes);
        uint32_t delivered = 0, refused = 0;
        std::vector<uint32_t> sectors;
        for (uint32_t s = boundary - 130; s < boundary + 130; ++s) sectors.push_back(s);
        // The last of these, read with count 2, ends exactly on the final sector of the disk, so
        // the disk's size is no reason for a refusal.
        for (uint32_t s : {2 * boundary + 7, 3 * boundary + 4 * 63 + 1, 4 * boundary - 2}) sectors.push_back(s);
        for (uint32_t s : sectors) {
            for (uint8_t count : {1, 2}) {
                if (!readSectors(location, VolumeSector::at(s), count, platform::farAddressOf(buffer))) {
                    ++refused;
                    continue;
                }
                ++delivered;
                ASSERT_EQ(bytesOf(buffer, count * sectorBytes), patternSectors(s, count)) << "sector " << s;
            }
        }
        // Single reads succeed from boundary - 130 to boundary - 1, which is 130; double reads
        // must start by boundary - 2, which is 129. With 263 sectors tried twice, 526 - 259 = 267
        // are refused.
        EXPECT_EQ(delivered, 130u + 129u);  // every read that ends at or below cylinder 1023
        EXPECT_EQ(refused, 2 * sectors.size() - delivered);
        heap::release(buffer);
    }
}

TEST(SectorReads, ReadARunAcrossTracksHeadsAndCylindersWithOneCall)
{
    PatternPc machine({{63, 2}}, 1000);
    void* buffer = heap::allocate(20 * sectorBytes);
    // Sectors 120-139 span the end of cylinder 0 (head 1) and the start of cylinder 1.
    ASSERT_TRUE(readSectors(locationOf(0x80, {63, 2}, 100), VolumeSector::at(20), 20, platform::farAddressOf(buffer)));
    // Absolute sector 120 is head 1, sector 58 of a 126-sector cylinder: six sectors end that
    // track and the other 14 lie on cylinder 1, yet the log must show one call for all 20.
    EXPECT_EQ(machine.pc.disks().reads(), (std::vector<DiskCall>{DiskCall::read(0x80, 120, 20)}));
    EXPECT_EQ(bytesOf(buffer, 20 * sectorBytes), patternSectors(120, 20));
    heap::release(buffer);
}

TEST(SectorReads, FailOnceWithoutRetryOrReset)
{
    PatternPc machine({{63, 16}}, 1000);
    // The bad sector is inside the run 500-503, not at its start, and still fails the whole read.
    machine.pc.disks().disk(0x80).failReadsAt(502);
    void* buffer = heap::allocate(4 * sectorBytes);
    EXPECT_FALSE(readSectors(locationOf(0x80, {63, 16}), VolumeSector::at(500), 4, platform::farAddressOf(buffer)));
    // The whole log is compared, so a second try or a reset would appear as an extra entry. The
    // last value is the status the BIOS returned.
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
    EXPECT_FALSE(readSectors(DiskLocation{0, 0, 16, 0x80, 1}, VolumeSector::at(5), 1, platform::farAddressOf(buffer)));
    EXPECT_FALSE(readSectors(DiskLocation{0, 63, 0, 0x80, 1}, VolumeSector::at(5), 1, platform::farAddressOf(buffer)));
    // loadSectors prints the error line itself when readSectors fails, which is why three failed
    // calls leave just one line on the console.
    EXPECT_EQ(loadSectors(DiskLocation{0, 0, 0, 0x80, 1}, VolumeSector::at(5), sectors(1)), nullptr);
    EXPECT_FALSE(reachable(DiskLocation{0, 0, 16, 0x80, 1}, 5));
    EXPECT_FALSE(reachable(DiskLocation{0, 63, 0, 0x80, 1}, 5));
    EXPECT_TRUE(machine.pc.disks().log().empty());
    EXPECT_EQ(machine.pc.console().lines(), (std::vector<std::string>{"MORVANE: Disk read error!"}));
    heap::release(buffer);
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST(SectorLoads, GiveABufferOfTheSectorsInOneRead)
{
    PatternPc machine({{63, 16}}, 1000);
    // Sector 16 of a partition starting at 63 is absolute 79, so the run is 79-82.
    void* node = loadSectors(locationOf(0x80, {63, 16}, 63), VolumeSector::at(16), sectors(4));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(bytesOf(node, 4 * sectorBytes), patternSectors(79, 4));
    EXPECT_EQ(machine.pc.disks().reads(), (std::vector<DiskCall>{DiskCall::read(0x80, 79, 4)}));
    // The buffer now belongs to the caller, who must release it.
    EXPECT_EQ(heap::liveBlockCount(), 1);
    heap::release(node);
    EXPECT_EQ(heap::liveBlockCount(), 0);
    EXPECT_TRUE(machine.pc.console().text().empty());
}

TEST(SectorLoads, ReportAFailedReadOnceAndKeepNothing)
{
    PatternPc machine({{63, 16}}, 1000);
    // Sector 80 is the second of the run 79-82.
    machine.pc.disks().disk(0x80).failReadsAt(80);
    EXPECT_EQ(loadSectors(locationOf(0x80, {63, 16}, 63), VolumeSector::at(16), sectors(4)), nullptr);
    EXPECT_EQ(machine.pc.console().text(), "MORVANE: Disk read error!\r\n");
    EXPECT_TRUE(machine.pc.standardOutput().text().empty()) << "the error line never goes through DOS";
    EXPECT_EQ(machine.pc.disks().log().size(), 1u);
    // loadSectors frees its buffer before returning null, so the caller has nothing to release.
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST(SectorLoads, TakeNoSectorForNothingWithoutAReadOrALine)
{
    PatternPc machine({{63, 16}}, 1000);
    // A null result alone does not mean that an error was shown: for no sector, loadSectors stays
    // silent. It must do so whether the partition starts at 63 or at 0.
    EXPECT_EQ(loadSectors(locationOf(0x80, {63, 16}, 63), VolumeSector::none(), sectors(1)), nullptr);
    EXPECT_EQ(loadSectors(locationOf(0x80, {63, 16}), VolumeSector::none(), sectors(4)), nullptr);
    EXPECT_TRUE(machine.pc.disks().log().empty());
    EXPECT_TRUE(machine.pc.console().text().empty());
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST(SectorLoads, ReadNothingWhenTheHeapHasNoRoom)
{
    PatternPc machine({{63, 16}}, 1000);
    // Fills the heap with blocks of the very size that loadSectors will ask for, until not one
    // more fits.
    std::vector<void*> held;
    while (void* block = heap::allocate(sectorBytes)) held.push_back(block);
    ASSERT_FALSE(held.empty());

    // The buffer is allocated before the disk is touched, so a full heap costs no BIOS call, and
    // it gives null without an error line.
    EXPECT_EQ(loadSectors(locationOf(0x80, {63, 16}), VolumeSector::at(1), sectors(1)), nullptr);
    EXPECT_TRUE(machine.pc.disks().log().empty());
    EXPECT_TRUE(machine.pc.console().text().empty());

    // The held blocks count as live too; only after they are gone does a count of zero prove that
    // the failed load left nothing behind.
    for (void* block : held) heap::release(block);
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST(ErrorLine, IsWrittenStraightToTheScreenInItsOneForm)
{
    sim::SimulatedPc pc;
    sim::prepareProgram(pc);
    // Callers pass the bare message: the prefix, the exclamation mark and the CR LF are added by
    // reportError.
    reportError("bad bit map pointer");
    reportError("No file node");
    EXPECT_EQ(pc.console().text(), "MORVANE: bad bit map pointer!\r\nMORVANE: No file node!\r\n");
    EXPECT_TRUE(pc.standardOutput().text().empty());
}

}  // namespace
