// Counting a volume's free sectors: every bit of every bitmap, once per
// volume, damaged pointers and unreadable blocks, and bitmap lists longer
// than one 4-sector block.
#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

#include "hpfs/volume.h"
#include "platform/heap.h"
#include "volume_fixture.h"

namespace {

using sim::DiskCall;

// The reads a count makes when every block can be read: each part of the
// bitmap list, each followed by the bitmaps it names, in list order.
std::vector<DiskCall> countingReads(const VolumeOnPc& v)
{
    std::vector<DiskCall> reads;
    const auto& bitmaps = v.volume().bitmaps;
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        if (i % 512 == 0) reads.push_back(DiskCall::read(0x80, v.absolute(v.volume().bitmapList + static_cast<uint32_t>(i / 512) * 4), 4));
        reads.push_back(DiskCall::read(0x80, v.absolute(bitmaps[i].sector), 4));
    }
    return reads;
}

// One volume on a disk of 64 MB, room for four bitmaps.
std::shared_ptr<const mkhpfs::BuildResult> volumeOf(const std::string& settings, const std::string& statements = "")
{
    return testdisks::build("disk d size=64M heads=16 spt=63 {\n partition hpfs name=v " + settings + " {\n" +
                            statements + "\n }\n}\n");
}

void count(VolumeOnPc& v)
{
    ASSERT_TRUE(v.accepted);
    v.pc.disks().resetLog();
    countFreeSectors(v.record);
}

TEST(FreeSpace, CountsEveryBitOfEveryBitmapOnce)
{
    for (const char* size : {"sectors=16384", "sectors=16385", "sectors=40000", "sectors=65536", ""}) {
        SCOPED_TRACE(size);
        VolumeOnPc v(volumeOf(size, "file A.TXT size=5000\nfile B.BIN size=70000 runs=3"));
        count(v);
        EXPECT_EQ(v.record.freeSectors, v.volume().freeSectors);
        EXPECT_EQ(v.pc.disks().reads(), countingReads(v));
        EXPECT_EQ(v.volume().bitmaps.size(), (v.volume().sectorCount + 16383) / 16384);
        EXPECT_TRUE(v.console().empty());
        EXPECT_EQ(heap::liveBlockCount(), 0);

        // Counted once: a second call reads nothing and changes nothing.
        v.pc.disks().resetLog();
        countFreeSectors(v.record);
        EXPECT_TRUE(v.pc.disks().log().empty());
        EXPECT_EQ(v.record.freeSectors, v.volume().freeSectors);
    }
}

TEST(FreeSpace, LeavesACountAloneOnceItIsSet)
{
    VolumeOnPc v(volumeOf(""));
    ASSERT_TRUE(v.accepted);
    v.record.freeSectors = 0;
    count(v);
    EXPECT_EQ(v.record.freeSectors, 0u);
    EXPECT_TRUE(v.pc.disks().log().empty());
}

// Bit k of a bitmap is bit k mod 8 of byte k div 8; every set bit counts,
// also those of the last bitmap beyond the end of the volume.
TEST(FreeSpace, CountsTheSetBitsOfEachByte)
{
    struct Case {
        const char* size;
        size_t bitmap;
        uint8_t fill;
        size_t byte;
        uint8_t value;
    };
    const Case cases[] = {
        {"sectors=16384", 0, 0x00, 0, 0x01},    {"sectors=16384", 0, 0x00, 0, 0x80},
        {"sectors=16384", 0, 0x00, 2047, 0x80}, {"sectors=16384", 0, 0xFF, 0, 0xFF},
        {"sectors=16384", 0, 0x00, 100, 0x5A},  {"sectors=16385", 1, 0xFF, 0, 0xFF},
        {"sectors=16385", 1, 0x00, 2047, 0xC0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bitmap " << c.bitmap << " byte " << c.byte << " = "
                                        << int(c.value));
        auto built = testdisks::copyOf(*volumeOf(c.size));
        const mkhpfs::VolumeManifest& manifest = built->manifest.volumes[0];
        std::vector<uint8_t> bitmap(2048, c.fill);
        bitmap[c.byte] = c.value;
        built->images[0].writeBytes((manifest.start + manifest.bitmaps.at(c.bitmap).sector) * 512, bitmap.data(), 2048);
        uint32_t bits = 0;
        for (uint8_t b : bitmap) bits += static_cast<uint32_t>(std::bitset<8>(b).count());

        VolumeOnPc v(built);
        count(v);
        EXPECT_EQ(v.record.freeSectors, manifest.freeSectors - manifest.bitmaps[c.bitmap].freeBits + bits);
    }
}

TEST(FreeSpace, PassesOverEachZeroPointerWithItsOwnLine)
{
    auto built = testdisks::copyOf(*volumeOf("sectors=50000", "damage bitmap-pointer-zero index=1"));
    const mkhpfs::VolumeManifest& manifest = built->manifest.volumes[0];
    ASSERT_EQ(manifest.bitmaps.size(), 4u);
    testdisks::writeLe32(built->images[0], (manifest.start + manifest.bitmapList) * 512 + 3 * 4, 0);

    VolumeOnPc v(built);
    count(v);
    EXPECT_EQ(v.console(), "MORVANE: bad bit map pointer!\r\nMORVANE: bad bit map pointer!\r\n");
    EXPECT_EQ(v.record.freeSectors, manifest.bitmaps[0].freeBits + manifest.bitmaps[2].freeBits);
    std::vector<DiskCall> reads = countingReads(v);
    reads.erase(reads.begin() + 4);
    reads.erase(reads.begin() + 2);
    EXPECT_EQ(v.pc.disks().reads(), reads);
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST(FreeSpace, CountsNothingWhenTheBitmapListCannotBeRead)
{
    VolumeOnPc v(volumeOf("sectors=50000"));
    v.pc.disks().disk(0x80).failReadsAt(v.absolute(v.volume().bitmapList + 3));
    count(v);
    EXPECT_EQ(v.record.freeSectors, 0u);
    EXPECT_EQ(v.console(), "MORVANE: Disk read error!\r\n");
    EXPECT_EQ(v.pc.disks().log().size(), 1u);
    EXPECT_EQ(heap::liveBlockCount(), 0);

    // Zero is a count like any other: it stays.
    v.pc.disks().disk(0x80).clearReadFailures();
    count(v);
    EXPECT_EQ(v.record.freeSectors, 0u);
    EXPECT_TRUE(v.pc.disks().log().empty());
}

TEST(FreeSpace, CountsAnUnreadableBitmapAsNoFreeSectors)
{
    VolumeOnPc v(volumeOf("sectors=50000"));
    const auto& bitmaps = v.volume().bitmaps;
    v.pc.disks().disk(0x80).failReadsAt(v.absolute(bitmaps[2].sector + 1));
    count(v);
    EXPECT_EQ(v.record.freeSectors, v.volume().freeSectors - bitmaps[2].freeBits);
    EXPECT_EQ(v.console(), "MORVANE: Disk read error!\r\n");
    EXPECT_EQ(v.pc.disks().reads().size(), countingReads(v).size());
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

// More than 512 bitmaps: the list goes on in the 4 sectors after the first
// 4, and each part is read on its own.
TEST(FreeSpace, CountsAVolumeOfMoreThan512Bitmaps)
{
    auto built = testdisks::build(R"(
disk huge size=4400M heads=255 spt=63 {
  partition hpfs name=v sectors=8388609 {
    file A.BIN size=20M runs=4
  }
}
)");
    VolumeOnPc v(built);
    ASSERT_EQ(v.volume().bitmaps.size(), 513u);
    ASSERT_EQ(v.volume().bitmapListSectors, 8u);
    count(v);
    EXPECT_EQ(v.record.freeSectors, v.volume().freeSectors);
    std::vector<DiskCall> reads = v.pc.disks().reads();
    EXPECT_EQ(reads, countingReads(v));
    EXPECT_EQ(reads.at(513), DiskCall::read(0x80, v.absolute(v.volume().bitmapList + 4), 4));
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

}  // namespace
