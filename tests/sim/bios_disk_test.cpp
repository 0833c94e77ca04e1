// The simulated BIOS disk service: CHS addressing, drive parameters, failing
// sectors, the call log and the refusal of every writing function.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/memory_map.h"
#include "platform/host/violation.h"
#include "platform/simdos/simulated_pc.h"

namespace {

using sim::CpuRegisters;
using sim::DiskCall;
using sim::DiskGeometry;
using sim::PatternDiskImage;

// Every request built by diskCall aims at this address. The command packet of the extended reads
// lies 8000h bytes further on, so a read of up to 64 sectors (64 * 512 = 8000h) ends before it.
const FarPtr buffer = sim::memory_map::callerBuffer;

// Fills the INT 13h registers but does not make the call, so that a test can replace some of them
// first: checkExtensions puts its signature into BX, and extendedRead points DS:SI at a packet. CL
// carries the sector number in its low six bits and cylinder bits 8 and 9 in its top two.
CpuRegisters diskCall(uint8_t function, uint8_t drive, uint8_t count, uint8_t ch, uint8_t cl, uint8_t dh)
{
    CpuRegisters r{};
    r.setAh(function);
    r.setAl(count);
    r.setCh(ch);
    r.setCl(cl);
    r.setDh(dh);
    r.setDl(drive);
    r.es = buffer.segment;
    r.bx = buffer.offset;
    return r;
}

// Makes the AH=02h call and returns the registers as the service left them, status in AH and
// failure in the carry flag. The sectors themselves land at the buffer and are fetched with
// bufferSector.
CpuRegisters read(sim::SimulatedPc& pc, uint8_t count, uint8_t ch, uint8_t cl, uint8_t dh, uint8_t drive = 0x80)
{
    CpuRegisters r = diskCall(0x02, drive, count, ch, cl, dh);
    pc.interrupt(0x13, r);
    return r;
}

// The bytes at ES:BX after a read, one sector at a time.
std::vector<uint8_t> bufferSector(sim::SimulatedPc& pc, uint32_t index)
{
    // The distance is cut to 16 bits, so the index must stay below 128: 128 * 512 is 10000h and
    // would name the first sector again.
    FarPtr at = farAdvance(buffer, static_cast<uint16_t>(index * 512));
    return pc.memory().bytes(at, 512);
}

// One address as it stands in the registers, with the absolute sector it must come to: (cylinder *
// heads + head) * sectors per track + sector - 1. For CH=02h, CL=45h, DH=3 on 17 sectors and 4
// heads, the top bits of CL add 256 to the cylinder, giving 258/3/5 and (258 * 4 + 3) * 17 + 4 =
// 17599.
struct ChsCase {
    const char* what;
    // Sectors per track come first, then heads.
    DiskGeometry geometry;
    uint8_t ch, cl, dh;
    uint32_t sector;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChsCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ChsCase& c, std::ostream* out) { *out << c.what; }

class ChsDecoding : public testing::TestWithParam<ChsCase> {};

TEST_P(ChsDecoding, ReadsTheAbsoluteSectorTheRegistersName)
{
    const ChsCase& c = GetParam();
    sim::SimulatedPc pc;
    // The disk ends eight sectors after the start of the target and need not fill a whole
    // cylinder: the first case has 62 + 8 = 70 sectors, where one cylinder takes 63 * 255.
    pc.disks().attach(std::make_unique<PatternDiskImage>(c.sector + 8), c.geometry);

    CpuRegisters r = read(pc, 1, c.ch, c.cl, c.dh);

    EXPECT_EQ(r.ah(), 0x00);
    EXPECT_FALSE(r.carry());
    // Comparing the whole log also proves that the interrupt was recorded exactly once.
    EXPECT_EQ(pc.disks().log(), std::vector<DiskCall>{DiskCall::read(0x80, c.sector, 1)});
    EXPECT_EQ(bufferSector(pc, 0), PatternDiskImage::sectorBytes(c.sector));
}

// The cases stand at the edges of the encoding: the last sector of a track, the first of the next
// head and of the next cylinder, and the highest address for three head counts. With 255 heads
// that is (1023 * 255 + 254) * 63 + 62 = 16450559.
INSTANTIATE_TEST_SUITE_P(
    Table, ChsDecoding,
    testing::Values(ChsCase{"0/0/63 on 255 heads", {63, 255}, 0x00, 0x3F, 0x00, 62},
                    ChsCase{"0/1/1 on 255 heads", {63, 255}, 0x00, 0x01, 0x01, 63},
                    ChsCase{"1/0/1 on 255 heads", {63, 255}, 0x01, 0x01, 0x00, 16065},
                    ChsCase{"1023/254/63 on 255 heads", {63, 255}, 0xFF, 0xFF, 0xFE, 16450559},
                    // DH is the whole head: 42h is head 66, never cylinder bits.
                    ChsCase{"head 66 on 255 heads", {63, 255}, 0x00, 0x01, 0x42, 66 * 63},
                    ChsCase{"1023/15/63 on 16 heads", {63, 16}, 0xFF, 0xFF, 0x0F, 1024u * 16 * 63 - 1},
                    ChsCase{"1023/63/63 on 64 heads", {63, 64}, 0xFF, 0xFF, 0x3F, 1024u * 64 * 63 - 1},
                    ChsCase{"258/3/5 on 4 heads", {17, 4}, 0x02, 0x45, 0x03, (258u * 4 + 3) * 17 + 4}),
    [](const testing::TestParamInfo<ChsCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name and needs
        // each name to be unique, so two descriptions must differ in more than their punctuation.
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A small disk: 17 sectors per track, 4 heads, 100 cylinders = 6800 sectors.
class SmallDisk : public testing::Test {
protected:
    // The first disk attached answers as drive 80h, the default of read. Its last sector, 6799, is
    // cylinder 99, head 3, sector 17.
    void SetUp() override { pc.disks().attach(std::make_unique<PatternDiskImage>(6800), DiskGeometry{17, 4}); }
    sim::SimulatedPc pc;
};

TEST_F(SmallDisk, RefusesBadAddressesWithoutWritingAnything)
{
    struct Bad {
        const char* what;
        uint8_t count, ch, cl, dh;
    };
    // The last two cases stand right at the end of the disk. Cylinder 100 starts at 100 * 4 * 17 =
    // 6800, one past the last sector; 99/3/17 is sector 6799, which exists, but the second sector
    // asked for does not.
    const Bad cases[] = {
        {"sector 0", 1, 0, 0, 0},
        {"sector above sectors per track", 1, 0, 18, 0},
        {"head not below heads", 1, 0, 1, 4},
        {"DH 42h, head 66 of 4", 1, 0, 1, 0x42},
        {"count 0", 0, 0, 1, 0},
        {"first cylinder past the end", 1, 100, 1, 0},
        {"range past the end", 2, 99, 17, 3},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        // Two sectors are the largest request in the table, so a partial transfer would show up in
        // these 1024 bytes. They are filled anew for each case.
        pc.memory().fill(buffer, 1024, 0xEE);
        // Clears the sector counter of the disk along with the log, so the checks below see this
        // case alone.
        pc.disks().resetLog();

        CpuRegisters r = read(pc, c.count, c.ch, c.cl, c.dh);

        EXPECT_EQ(r.ah(), 0x04);
        EXPECT_TRUE(r.carry());
        EXPECT_EQ(pc.memory().bytes(buffer, 1024), std::vector<uint8_t>(1024, 0xEE));
        // Has to stop the test on failure, because the next line takes the first entry.
        ASSERT_EQ(pc.disks().log().size(), 1u);
        EXPECT_EQ(pc.disks().log()[0].status, 0x04);
        EXPECT_EQ(pc.disks().disk(0x80).sectorsRead(), 0u);
    }
}

// A cylinder here is 4 * 17 = 68 sectors. The read covers sectors 66 to 105 and so passes the
// cylinder boundary at 68 and the track boundaries at 85 and 102, and must still arrive as one
// unbroken run.
TEST_F(SmallDisk, OneReadCrossesTrackHeadAndCylinderBoundaries)
{
    // Cylinder 0, head 3, sector 16 is sector 66; 40 sectors run into cylinder 1.
    CpuRegisters r = read(pc, 40, 0, 16, 3);

    ASSERT_EQ(r.ah(), 0x00);
    EXPECT_EQ(r.al(), 40);
    EXPECT_EQ(pc.disks().log(), std::vector<DiskCall>{DiskCall::read(0x80, 66, 40)});
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(bufferSector(pc, i), PatternDiskImage::sectorBytes(66 + i)) << i;
}

// An image that serves ranges gets a multi-sector read as one range.
class RangeCountingImage : public PatternDiskImage {
public:
    using PatternDiskImage::PatternDiskImage;
    // Notes the request, then lets the pattern image deliver the data, so contents can be checked
    // as well as the shape of the request.
    void readSectors(uint32_t lba, uint32_t count, uint8_t* destination) const override
    {
        ranges.push_back({lba, count});
        PatternDiskImage::readSectors(lba, count, destination);
    }
    // Mutable because reading is a const operation on an image.
    mutable std::vector<std::pair<uint32_t, uint32_t>> ranges;
};

TEST(RangeImage, GetsAMultiSectorReadAsOneRange)
{
    sim::SimulatedPc pc;
    auto image = std::make_unique<RangeCountingImage>(4096);
    // Taken before the pointer is moved away. The move hands over ownership and leaves the object
    // where it is, so the reference holds as long as the PC keeps the image.
    const RangeCountingImage& seen = *image;
    pc.disks().attach(std::move(image), {32, 4});
    CpuRegisters r = read(pc, 40, 0, 16, 3);  // sector 111 on, across a cylinder boundary
    ASSERT_EQ(r.ah(), 0x00);
    // A service that split the read at the cylinder boundary, sector 128, would leave two ranges
    // here: 17 sectors from 111 and 23 from 128.
    EXPECT_EQ(seen.ranges, (std::vector<std::pair<uint32_t, uint32_t>>{{111, 40}}));
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(bufferSector(pc, i), PatternDiskImage::sectorBytes(111 + i)) << i;
}

// A read fails as a whole when its range touches the bad sector. The attempt at 98 to 101 must not
// leave the good sectors 98 and 99 in the buffer, while ranges that end just before 100 or start
// just after it succeed.
TEST_F(SmallDisk, ReadsCoveringAFailingSectorFailAndWriteNothing)
{
    pc.disks().disk(0x80).failReadsAt(100);  // cylinder 1, head 1, sector 16
    struct Attempt {
        uint8_t count, ch, cl, dh;
        uint32_t first;
        bool fails;
    };
    const Attempt attempts[] = {
        {1, 1, 16, 1, 100, true},
        {4, 1, 14, 1, 98, true},   // 98-101 covers 100
        {2, 1, 14, 1, 98, false},  // 98-99
        {3, 1, 17, 1, 101, false},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.first);
        // Four sectors cover the longest attempt.
        pc.memory().fill(buffer, 4 * 512, 0xEE);
        CpuRegisters r = read(pc, a.count, a.ch, a.cl, a.dh);
        if (a.fails) {
            EXPECT_TRUE(r.carry());
            EXPECT_EQ(r.ah(), 0x10);
            // The log is not reset between attempts, so the entry of this one is the last.
            EXPECT_EQ(pc.disks().log().back(), DiskCall::read(0x80, a.first, a.count, 0x10));
            EXPECT_EQ(pc.memory().bytes(buffer, 4 * 512), std::vector<uint8_t>(4 * 512, 0xEE));
        } else {
            EXPECT_FALSE(r.carry());
            EXPECT_EQ(bufferSector(pc, 0), PatternDiskImage::sectorBytes(a.first));
        }
    }
    // The address that failed above reads again once the failure is lifted.
    pc.disks().disk(0x80).clearReadFailures();
    EXPECT_FALSE(read(pc, 1, 1, 16, 1).carry());
}

// AH=08h as each BIOS answers it: SeaBIOS one cylinder fewer than the disk
// has, Bochs all of them (both at most 1024), DOSBox the count modulo 1024.
TEST(DriveParameters, AnswerForAttachedDisksAndRefuseOthers)
{
    // On success DL is the number of disks, DH the highest head, CH the low eight bits of the
    // highest cylinder, and CL its top two bits above the sectors per track. For 300 cylinders on
    // Bochs the highest is 299 = 12Bh, so CH=2Bh and CL=63 with bit 6 set.
    struct Expected {
        uint8_t drive, status, dl, dh, cl, ch;
        bool carry;
    };
    struct ModelCase {
        sim::BiosModel model;
        std::vector<Expected> table;
    };
    const ModelCase models[] = {
        {sim::BiosModel::seaBios,
         {{0x80, 0x00, 3, 15, 0xFF, 0xFE, false},  // 2000 cylinders: 1024, one fewer: 1022 = 3FEh
          {0x81, 0x00, 3, 3, 17, 98, false},
          {0x82, 0x00, 3, 254, 63 | (1 << 6), 0x2A, false},  // 298 = 12Ah
          {0x83, 0x01, 0x83, 0, 0, 0, true}}},               // DL stays the drive asked for
        {sim::BiosModel::bochs,
         {{0x80, 0x00, 3, 15, 0xFF, 0xFF, false},
          {0x81, 0x00, 3, 3, 17, 99, false},
          {0x82, 0x00, 3, 254, 63 | (1 << 6), 0x2B, false},
          {0x83, 0x01, 0x83, 0, 0, 0, true}}},
        {sim::BiosModel::dosBox,
         {{0x80, 0x00, 3, 15, 63 | (3 << 6), 0xCF, false},  // 1999 mod 1024 = 975 = 3CFh
          {0x81, 0x00, 3, 3, 17, 99, false},
          {0x82, 0x00, 3, 254, 63 | (1 << 6), 0x2B, false},
          {0x83, 0x07, 0x83, 0, 0, 0, true}}},
    };
    for (const ModelCase& m : models) {
        sim::SimulatedPc pc;
        pc.disks().setModel(m.model);
        // The order of attaching gives the drive numbers 80h, 81h and 82h that the tables use; 83h
        // is left without a disk.
        pc.disks().attach(std::make_unique<PatternDiskImage>(63u * 16 * 2000), DiskGeometry{63, 16});
        pc.disks().attach(std::make_unique<PatternDiskImage>(17u * 4 * 100), DiskGeometry{17, 4});
        pc.disks().attach(std::make_unique<PatternDiskImage>(63u * 255 * 300), DiskGeometry{63, 255});
        for (const Expected& e : m.table) {
            // The casts to int make the drive print as a number; a uint8_t would be streamed as a
            // character.
            SCOPED_TRACE(testing::Message() << "model " << int(m.model) << " drive " << int(e.drive));
            CpuRegisters r = diskCall(0x08, e.drive, 0, 0, 0, 0);
            pc.interrupt(0x13, r);
            EXPECT_EQ(r.ah(), e.status);
            EXPECT_EQ(r.carry(), e.carry);
            EXPECT_EQ(r.dl(), e.dl);
            // A refused call is checked for status, carry and DL; the zeros in the other columns
            // of its row are not compared.
            if (e.carry) continue;
            EXPECT_EQ(r.dh(), e.dh);
            EXPECT_EQ(r.cl(), e.cl);
            EXPECT_EQ(r.ch(), e.ch);
        }
        // The refused call for drive 83h is logged too.
        EXPECT_EQ(pc.disks().log().size(), 4u);
        EXPECT_EQ(pc.disks().log()[0], DiskCall::parameters(0x80));
    }
}

// The geometry an IDE disk is addressed by: its own up to 1024 cylinders and
// 16 heads; above, SeaBIOS and Bochs translate (4096/16/63 to 64 heads, a
// disk past 8.4 GB to 255), DOSBox never does.
TEST(DriveParameters, TranslateLargeDisksAsTheBiosDoes)
{
    // The size is given apart from the geometry because the two can disagree: 16383/16/63
    // describes 16514064 sectors, while the disk with that geometry in the table has 20971520.
    struct Case {
        sim::BiosModel model;
        sim::PhysicalGeometry disk;
        uint32_t sectors;
        uint16_t heads, sectorsPerTrack;
    };
    const uint32_t tenGiB = 20971520;
    // Translation trades cylinders for heads. 4096 cylinders of 16 heads are 65536 tracks, which
    // 64 heads bring down to exactly 1024 cylinders.
    const Case cases[] = {
        {sim::BiosModel::seaBios, {1000, 16, 63}, 1000u * 16 * 63, 16, 63},
        {sim::BiosModel::seaBios, {4096, 16, 63}, 4096u * 16 * 63, 64, 63},
        {sim::BiosModel::bochs, {4096, 16, 63}, 4096u * 16 * 63, 64, 63},
        {sim::BiosModel::seaBios, {16383, 16, 63}, tenGiB, 255, 63},
        {sim::BiosModel::seaBios, {9000, 16, 63}, 9000u * 16 * 63, 255, 63},  // 144000 > 131072: from the size
        {sim::BiosModel::dosBox, {4096, 16, 63}, 4096u * 16 * 63, 16, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << int(c.model) << " cylinders " << c.disk.cylinders);
        sim::DiskGeometry g = sim::translatedGeometry(c.model, c.disk, c.sectors);
        EXPECT_EQ(g.heads, c.heads);
        EXPECT_EQ(g.sectorsPerTrack, c.sectorsPerTrack);
    }
    // DOSBox's 4096/16/63 answers CX=FFFFh, DH=0Fh.
    sim::SimulatedPc pc;
    pc.disks().setModel(sim::BiosModel::dosBox);
    // The same rule seen through AH=08h on an attached disk. The highest cylinder is 4095, and
    // 4095 mod 1024 = 1023 = 3FFh, which with 63 sectors per track fills both CH and CL with ones.
    pc.disks().attachIde(std::make_unique<PatternDiskImage>(4096u * 16 * 63), {4096, 16, 63});
    CpuRegisters r = diskCall(0x08, 0x80, 0, 0, 0, 0);
    pc.interrupt(0x13, r);
    EXPECT_EQ(r.cx, 0xFFFF);
    EXPECT_EQ(r.dh(), 0x0F);
}

// ---- Extended INT 13h ----------------------------------------------------------

const FarPtr packetAt = farAdvance(sim::memory_map::callerBuffer, 0x8000);

// Builds the packet and makes the AH=42h call: size in byte 0, sector count at offset 2, buffer
// pointer at 4 and the 64-bit sector number at 8, low half first. The count word is left for the
// caller to read back, since the service reports in it how many sectors were read.
CpuRegisters extendedRead(sim::SimulatedPc& pc, uint64_t sector, uint16_t count, uint8_t size = 0x10)
{
    // Clears what an earlier packet left, including the bytes not written below.
    pc.memory().fill(packetAt, 16, 0);
    pc.memory().write8(packetAt, size);
    pc.memory().write16(farAdvance(packetAt, 2), count);
    pc.memory().writeFarPtr(farAdvance(packetAt, 4), buffer);
    pc.memory().write32(farAdvance(packetAt, 8), static_cast<uint32_t>(sector));
    pc.memory().write32(farAdvance(packetAt, 12), static_cast<uint32_t>(sector >> 32));
    CpuRegisters r = diskCall(0x42, 0x80, 0, 0, 0, 0);
    r.ds = packetAt.segment;
    r.si = packetAt.offset;
    pc.interrupt(0x13, r);
    return r;
}

// The signature has to go in after diskCall, which loads BX with the buffer offset. Where the
// extensions are present BX comes back as AA55h, and bit 0 of CX tells that the packet functions
// are supported.
CpuRegisters checkExtensions(sim::SimulatedPc& pc)
{
    CpuRegisters r = diskCall(0x41, 0x80, 0, 0, 0, 0);
    r.bx = 0x55AA;
    pc.interrupt(0x13, r);
    return r;
}

TEST(ExtendedDisk, ChecksAndReadsByPacketUnlessLeftOut)
{
    struct Case {
        const char* what;
        sim::BiosModel model;
        bool extensions;
        uint8_t checkStatus;
    };
    // Two ways of being absent: the old BIOS has the extensions switched off, while the DOSBox
    // model refuses them although the switch is on, and with another status.
    const Case cases[] = {{"SeaBIOS", sim::BiosModel::seaBios, true, 0x30},
                          {"Bochs", sim::BiosModel::bochs, true, 0x30},
                          {"an old BIOS", sim::BiosModel::seaBios, false, 0x01},
                          {"DOSBox", sim::BiosModel::dosBox, true, 0xFF}};
    // CHS addressing on this geometry ends at 1024 * 255 * 63 = 16450560 sectors, so this place
    // can be reached by packet alone.
    const uint32_t far = 20000000;  // past cylinder 1023 of 255 heads
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimulatedPc pc;
        pc.disks().setModel(c.model);
        pc.disks().setExtensions(c.extensions);
        pc.disks().attach(std::make_unique<PatternDiskImage>(far + 200), DiskGeometry{63, 255});
        CpuRegisters check = checkExtensions(pc);
        EXPECT_EQ(check.ah(), c.checkStatus);
        // The status of the check decides what the read must do: without the extensions it fails
        // and leaves buffer and disk untouched.
        bool present = c.checkStatus == 0x30;
        EXPECT_EQ(check.carry(), !present);
        pc.memory().fill(buffer, 3 * 512, 0xEE);
        CpuRegisters r = extendedRead(pc, far, 3);
        EXPECT_EQ(r.carry(), !present);
        EXPECT_EQ(pc.memory().read16(farAdvance(packetAt, 2)), 3) << "the sectors read, or untouched";
        if (!present) {
            EXPECT_EQ(pc.memory().bytes(buffer, 3 * 512), std::vector<uint8_t>(3 * 512, 0xEE));
            EXPECT_EQ(pc.disks().disk(0x80).sectorsRead(), 0u);
            continue;
        }
        EXPECT_EQ(check.bx, 0xAA55);
        EXPECT_EQ(check.cx & 1, 1);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(bufferSector(pc, i), PatternDiskImage::sectorBytes(far + i));
        EXPECT_EQ(pc.disks().reads().back(), DiskCall::extendedRead(0x80, far, 3));
    }
}

TEST(ExtendedDisk, RefusesBadPacketsAsEachBiosDoes)
{
    struct Case {
        const char* what;
        sim::BiosModel model;
        uint64_t sector;
        uint16_t count;
        uint8_t size, status;
    };
    // Sector 999 with count 2 needs sector 1000 of a 1000-sector disk. Sector 100000005h would
    // pass for sector 5 if the high half of the number were dropped. The 129 sectors from 5 fit on
    // the disk, so SeaBIOS refuses them for their number, which Bochs accepts.
    const Case cases[] = {
        {"count 0", sim::BiosModel::seaBios, 5, 0, 0x10, 0x01},
        {"past the end", sim::BiosModel::seaBios, 999, 2, 0x10, 0x01},
        {"past 2^32", sim::BiosModel::seaBios, 0x100000005ull, 1, 0x10, 0x01},
        {"packet too short", sim::BiosModel::seaBios, 5, 1, 0x0F, 0x01},
        {"129 sectors on SeaBIOS", sim::BiosModel::seaBios, 5, 129, 0x10, 0x09},
        {"129 sectors on Bochs", sim::BiosModel::bochs, 5, 129, 0x10, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimulatedPc pc;
        pc.disks().setModel(c.model);
        pc.disks().attach(std::make_unique<PatternDiskImage>(1000), DiskGeometry{63, 16});
        CpuRegisters r = extendedRead(pc, c.sector, c.count, c.size);
        EXPECT_EQ(r.ah(), c.status);
        EXPECT_EQ(r.carry(), c.status != 0);
        // A refused packet gets its count set to 0, so a caller can tell that nothing arrived.
        EXPECT_EQ(pc.memory().read16(farAdvance(packetAt, 2)), c.status == 0 ? c.count : 0);
        EXPECT_EQ(pc.disks().disk(0x80).sectorsRead(), c.status == 0 ? c.count : 0u);
    }
}

// DOSBox checks nothing: DH is the head whatever the disk has, sector 0 names
// the sector before, and a place past the end reads as zeros, all with
// success. On SeaBIOS each of these fails.
TEST(DosBoxDisk, ReadsWhateverPlaceTheRegistersNameWithSuccess)
{
    struct Case {
        const char* what;
        uint8_t ch, cl, dh;
        int64_t place;  // the sector DOSBox delivers; -1: zeros
    };
    const uint32_t sectors = 63u * 16 * 100;
    // A cylinder has 16 * 63 = 1008 sectors. Head 16 therefore falls on the start of cylinder 1,
    // and sector 0 of cylinder 1 on sector 1007. Cylinder 200 would start at 201600, beyond the
    // 100800 sectors of the disk.
    const Case cases[] = {
        {"DH 41h on 16 heads: head 65", 0, 1, 0x41, 65 * 63},
        {"head 16 of 16", 0, 1, 16, 16 * 63},
        {"sector 0", 1, 0, 0, 16 * 63 - 1},
        {"a cylinder past the end", 200, 1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (sim::BiosModel model : {sim::BiosModel::dosBox, sim::BiosModel::seaBios}) {
            sim::SimulatedPc pc;
            pc.disks().setModel(model);
            pc.disks().attach(std::make_unique<PatternDiskImage>(sectors), DiskGeometry{63, 16});
            // With this filling, a sector delivered as zeros differs from a buffer that was not
            // written.
            pc.memory().fill(buffer, 512, 0xEE);
            CpuRegisters r = read(pc, 1, c.ch, c.cl, c.dh);
            if (model == sim::BiosModel::seaBios) {
                EXPECT_TRUE(r.carry());
                continue;
            }
            EXPECT_FALSE(r.carry());
            EXPECT_EQ(bufferSector(pc, 0), c.place < 0 ? std::vector<uint8_t>(512, 0)
                                                       : PatternDiskImage::sectorBytes(static_cast<uint32_t>(c.place)));
        }
    }
}

// The log keeps all calls in order across both disks, refused ones included. The counters belong
// to each disk: drive 81h ends with two calls but three sectors, because the read of sector 0
// counts as a call and delivers nothing.
TEST(DiskLog, RecordsEveryCallAndCountsPerDisk)
{
    sim::SimulatedPc pc;
    pc.disks().attach(std::make_unique<PatternDiskImage>(6800), DiskGeometry{17, 4});
    pc.disks().attach(std::make_unique<PatternDiskImage>(6800), DiskGeometry{17, 4});

    read(pc, 2, 0, 1, 0, 0x80);
    read(pc, 3, 0, 1, 1, 0x81);
    read(pc, 1, 0, 0, 0, 0x81);  // bad sector number
    // A function the service does not know is logged with no sector and counts as a call to the
    // drive, but does not appear among the reads.
    CpuRegisters unknown = diskCall(0x15, 0x80, 0, 0, 0, 0);
    pc.interrupt(0x13, unknown);
    EXPECT_EQ(unknown.ah(), 0x01);
    EXPECT_TRUE(unknown.carry());

    EXPECT_EQ(pc.disks().log(), (std::vector<DiskCall>{DiskCall::read(0x80, 0, 2), DiskCall::read(0x81, 17, 3),
                                                       DiskCall::read(0x81, DiskCall::noSector, 1, 0x04),
                                                       DiskCall{0x80, 0x15, DiskCall::noSector, 0, 0x01}}));
    EXPECT_EQ(pc.disks().reads().size(), 3u);
    EXPECT_EQ(pc.disks().disk(0x80).callCount(), 2u);
    EXPECT_EQ(pc.disks().disk(0x80).sectorsRead(), 2u);
    EXPECT_EQ(pc.disks().disk(0x81).callCount(), 2u);
    EXPECT_EQ(pc.disks().disk(0x81).sectorsRead(), 3u);

    // Clearing the log also sets the counters of the disks back to zero.
    pc.disks().resetLog();
    EXPECT_TRUE(pc.disks().log().empty());
    EXPECT_EQ(pc.disks().disk(0x81).callCount(), 0u);
    EXPECT_EQ(pc.disks().disk(0x81).sectorsRead(), 0u);
}

TEST_F(SmallDisk, EveryWritingFunctionIsAViolationAndChangesNothing)
{
    // 43h takes its address from a packet, yet none is set up here: it must be refused with the
    // same log entry as the functions that use registers.
    for (uint8_t function : {0x03, 0x05, 0x06, 0x07, 0x0B, 0x0F, 0x1A, 0x43}) {
        SCOPED_TRACE(function);
        pc.disks().resetLog();
        sim::MemorySnapshot before = pc.snapshot();
        // Record mode lets the interrupt return, so the registers can be examined afterwards. A
        // new trap in each round starts with no messages.
        sim::ViolationTrap trap(sim::ViolationTrap::Mode::record);

        CpuRegisters r = diskCall(function, 0x80, 1, 0, 1, 0);
        pc.interrupt(0x13, r);

        ASSERT_EQ(trap.messages().size(), 1u);
        EXPECT_NE(trap.messages()[0].find("write"), std::string::npos);
        EXPECT_TRUE(r.carry());
        EXPECT_EQ(r.ah(), 0x03);
        EXPECT_EQ(pc.disks().log(), (std::vector<DiskCall>{DiskCall{0x80, function, 0, 1, 0x03}}));
        // The snapshot was taken just before the call, so a single changed byte would show here.
        EXPECT_TRUE(pc.changesSince(before).empty());
    }
}

TEST_F(SmallDisk, AWriteThrowsWhenTheTrapRaisesAndStillIsLogged)
{
    // In its default mode the trap turns the violation into an exception. The log entry must
    // already be there when it leaves the interrupt.
    sim::ViolationTrap trap;
    CpuRegisters r = diskCall(0x03, 0x80, 1, 0, 1, 0);
    EXPECT_THROW(pc.interrupt(0x13, r), sim::Violation);
    EXPECT_EQ(pc.disks().log(), (std::vector<DiskCall>{DiskCall{0x80, 0x03, 0, 1, 0x03}}));
}

TEST(DiskWriteDeathTest, AbortsTheRunWithoutATrap)
{
    // The block runs in a child process, which is why it builds its own PC. The text is matched
    // against what the child writes to its error output.
    EXPECT_DEATH(
        {
            sim::SimulatedPc pc;
            pc.disks().attach(std::make_unique<PatternDiskImage>(100), DiskGeometry{10, 2});
            CpuRegisters r = diskCall(0x03, 0x80, 1, 0, 1, 0);
            pc.interrupt(0x13, r);
        },
        "would write to a disk");
}

TEST(FileImage, ReadsSectorsOnDemandAndIgnoresAPartialLastSector)
{
    std::string path = testing::TempDir() + "sim_file_image.img";
    {
        // The inner block closes the file, and so flushes it, before it is attached. Binary mode
        // keeps line-end bytes in the pattern from being changed on systems that translate them.
        std::ofstream file(path, std::ios::binary);
        for (uint32_t lba = 0; lba < 16; ++lba) {
            std::vector<uint8_t> bytes = PatternDiskImage::sectorBytes(lba);
            file.write(reinterpret_cast<const char*>(bytes.data()), 512);
        }
        // The file is now 16 * 512 + 4 = 8196 bytes long, and the four extra bytes must not count
        // as a seventeenth sector.
        file.write("tail", 4);
    }
    sim::SimulatedPc pc;
    // Four sectors on two heads make eight sectors per cylinder, so 16 sectors give two cylinders.
    sim::HardDisk& disk = pc.disks().attachFile(path, DiskGeometry{4, 2});
    EXPECT_EQ(disk.sectorCount(), 16u);
    EXPECT_EQ(disk.cylinders(), 2u);

    CpuRegisters r = read(pc, 3, 1, 2, 1);  // cylinder 1, head 1, sector 2 = sector 13
    ASSERT_FALSE(r.carry());
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(bufferSector(pc, i), PatternDiskImage::sectorBytes(13 + i));
    EXPECT_TRUE(read(pc, 4, 1, 2, 1).carry());  // would run past sector 15
    std::remove(path.c_str());
}

}  // namespace
