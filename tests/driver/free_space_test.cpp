// Counting a volume's free sectors: every bit of every bitmap, once per
// volume, damaged pointers and unreadable blocks, and bitmap lists longer
// than one 4-sector block.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <string>
#include <vector>

#include "hpfs/volume.h"
#include "mounted_volume.h"
#include "platform/heap.h"

namespace {

using sim::DiskCall;

// The reads a count makes when every block can be read: each part of the
// bitmap list, each followed by the bitmaps it names, in list order.
std::vector<DiskCall> countingReads(const testdisks::MountedVolume& v)
{
    std::vector<DiskCall> reads;
    const auto& bitmaps = v.manifest().bitmaps;
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        if (i % 512 == 0)
            reads.push_back(
                DiskCall::read(0x80, v.absolute(v.manifest().bitmapList + static_cast<uint32_t>(i / 512) * 4), 4));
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

void count(testdisks::MountedVolume& v)
{
    ASSERT_TRUE(v.mounted());
    v.pc().disks().resetLog();
    countFreeSectors(v.volume());
}

TEST(FreeSpace, CountsEveryBitOfEveryBitmapOnce)
{
    for (const char* size : {"sectors=16384", "sectors=16385", "sectors=40000", "sectors=65536", ""}) {
        SCOPED_TRACE(size);
        testdisks::MountedVolume v(volumeOf(size, "file A.TXT size=5000\nfile B.BIN size=70000 runs=3"), 0,
                                   testdisks::MountLogs::kept);
        count(v);
        EXPECT_EQ(v.volume().freeSectors.value, v.manifest().freeSectors);
        EXPECT_EQ(v.pc().disks().reads(), countingReads(v));
        EXPECT_EQ(v.manifest().bitmaps.size(), (v.manifest().sectorCount + 16383) / 16384);
        EXPECT_TRUE(v.console().empty());
        EXPECT_EQ(heap::liveBlockCount(), 0);

        // Counted once: a second call reads nothing and changes nothing.
        v.pc().disks().resetLog();
        countFreeSectors(v.volume());
        EXPECT_TRUE(v.pc().disks().log().empty());
        EXPECT_EQ(v.volume().freeSectors.value, v.manifest().freeSectors);
    }
}

TEST(FreeSpace, LeavesACountAloneOnceItIsSet)
{
    testdisks::MountedVolume v(volumeOf(""), 0, testdisks::MountLogs::kept);
    ASSERT_TRUE(v.mounted());
    v.volume().freeSectors = sectors(0);
    count(v);
    EXPECT_EQ(v.volume().freeSectors.value, 0u);
    EXPECT_TRUE(v.pc().disks().log().empty());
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

        testdisks::MountedVolume v(built, 0, testdisks::MountLogs::kept);
        count(v);
        EXPECT_EQ(v.volume().freeSectors.value, manifest.freeSectors - manifest.bitmaps[c.bitmap].freeBits + bits);
    }
}

// A zero pointer, and one whose 4 sectors do not all lie inside the volume,
// is passed over with its own line: nothing past the partition's end is read.
TEST(FreeSpace, PassesOverEachBadPointerWithItsOwnLine)
{
    const auto original = volumeOf("sectors=50000");
    const uint32_t sectors = original->manifest.volumes[0].sectorCount;
    for (std::pair<uint32_t, uint32_t> bad : {std::pair<uint32_t, uint32_t>{0, 0}, {sectors - 3, sectors + 100}}) {
        SCOPED_TRACE(testing::Message() << bad.first << ", " << bad.second);
        auto built = testdisks::copyOf(*original);
        const mkhpfs::VolumeManifest& manifest = built->manifest.volumes[0];
        ASSERT_EQ(manifest.bitmaps.size(), 4u);
        const uint64_t list = (manifest.start + manifest.bitmapList) * 512;
        testdisks::writeLe32(built->images[0], list + 1 * 4, bad.first);
        testdisks::writeLe32(built->images[0], list + 3 * 4, bad.second);

        testdisks::MountedVolume v(built, 0, testdisks::MountLogs::kept);
        count(v);
        EXPECT_EQ(v.console(), "MORVANE: bad bit map pointer!\r\nMORVANE: bad bit map pointer!\r\n");
        EXPECT_EQ(v.volume().freeSectors.value, manifest.bitmaps[0].freeBits + manifest.bitmaps[2].freeBits);
        std::vector<DiskCall> reads = countingReads(v);
        reads.erase(reads.begin() + 4);
        reads.erase(reads.begin() + 2);
        EXPECT_EQ(v.pc().disks().reads(), reads);
    }
}

// A superblock whose sector count is far too large makes the volume's list
// of bitmaps seem long; past the list's 4 sectors lies no list but whatever
// the volume holds there. The count takes the 512 entries of the first part
// (the zero ones each with their line) and ends at the first bad pointer of
// the next part, instead of reading and reporting up to 262,144 bitmaps.
TEST(FreeSpace, ADamagedSectorCountEndsTheCountAtTheListsEnd)
{
    for (uint32_t claimed : {0x7FFFFFFFu, 0xFFFF0000u}) {
        SCOPED_TRACE(claimed);
        auto built = testdisks::copyOf(*volumeOf("sectors=50000"));
        const mkhpfs::VolumeManifest& manifest = built->manifest.volumes[0];
        testdisks::writeLe32(built->images[0], (manifest.start + 16) * 512 + 16, claimed);

        testdisks::MountedVolume v(built, 0, testdisks::MountLogs::kept);
        count(v);
        EXPECT_EQ(v.volume().freeSectors.value, manifest.freeSectors);
        std::vector<DiskCall> reads = countingReads(v);
        reads.push_back(DiskCall::read(0x80, v.absolute(manifest.bitmapList + 4), 4));
        EXPECT_EQ(v.pc().disks().reads(), reads);
        std::string lines;
        for (size_t i = manifest.bitmaps.size(); i <= 512; ++i) lines += "MORVANE: bad bit map pointer!\r\n";
        EXPECT_EQ(v.console(), lines);
    }
}

TEST(FreeSpace, CountsNothingWhenTheBitmapListCannotBeRead)
{
    testdisks::MountedVolume v(volumeOf("sectors=50000"), 0, testdisks::MountLogs::kept);
    v.pc().disks().disk(0x80).failReadsAt(v.absolute(v.manifest().bitmapList + 3));
    count(v);
    EXPECT_EQ(v.volume().freeSectors.value, 0u);
    EXPECT_EQ(v.console(), "MORVANE: Disk read error!\r\n");
    EXPECT_EQ(v.pc().disks().log().size(), 1u);
    EXPECT_EQ(heap::liveBlockCount(), 0);

    // Zero is a count like any other: it stays.
    v.pc().disks().disk(0x80).clearReadFailures();
    count(v);
    EXPECT_EQ(v.volume().freeSectors.value, 0u);
    EXPECT_TRUE(v.pc().disks().log().empty());
}

TEST(FreeSpace, CountsAnUnreadableBitmapAsNoFreeSectors)
{
    testdisks::MountedVolume v(volumeOf("sectors=50000"), 0, testdisks::MountLogs::kept);
    const auto& bitmaps = v.manifest().bitmaps;
    v.pc().disks().disk(0x80).failReadsAt(v.absolute(bitmaps[2].sector + 1));
    count(v);
    EXPECT_EQ(v.volume().freeSectors.value, v.manifest().freeSectors - bitmaps[2].freeBits);
    EXPECT_EQ(v.console(), "MORVANE: Disk read error!\r\n");
    EXPECT_EQ(v.pc().disks().reads().size(), countingReads(v).size());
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
    testdisks::MountedVolume v(built, 0, testdisks::MountLogs::kept);
    ASSERT_EQ(v.manifest().bitmaps.size(), 513u);
    ASSERT_EQ(v.manifest().bitmapListSectors, 8u);
    count(v);
    EXPECT_EQ(v.volume().freeSectors.value, v.manifest().freeSectors);
    std::vector<DiskCall> reads = v.pc().disks().reads();
    EXPECT_EQ(reads, countingReads(v));
    EXPECT_EQ(reads.at(513), DiskCall::read(0x80, v.absolute(v.manifest().bitmapList + 4), 4));
}

// In the list's later parts a bad pointer ends the count: the first part
// is counted whole, the rest of the list is taken as damaged.
TEST(FreeSpace, ABadPointerInALaterPartOfTheListEndsTheCount)
{
    auto built = testdisks::copyOf(*testdisks::build(R"(
disk huge size=4400M heads=255 spt=63 {
  partition hpfs name=v sectors=8404993 {
    file A.BIN size=20M runs=4
  }
}
)"));
    const mkhpfs::VolumeManifest& manifest = built->manifest.volumes[0];
    ASSERT_EQ(manifest.bitmaps.size(), 514u);
    testdisks::writeLe32(built->images[0], (manifest.start + manifest.bitmapList + 4) * 512, 0);

    testdisks::MountedVolume v(built, 0, testdisks::MountLogs::kept);
    count(v);
    uint32_t firstPart = 0;
    for (size_t i = 0; i < 512; ++i) firstPart += manifest.bitmaps[i].freeBits;
    EXPECT_EQ(v.volume().freeSectors.value, firstPart);
    EXPECT_EQ(v.console(), "MORVANE: bad bit map pointer!\r\n");
    std::vector<DiskCall> reads = countingReads(v);
    reads.resize(514);  // the first part, its bitmaps and the second part
    EXPECT_EQ(v.pc().disks().reads(), reads);
}

}  // namespace

namespace {

// A volume past 8.4 GB: the bitmaps past cylinder 1023 are read by sector
// number, every other block as before, and the count is the manifest's.
TEST(FreeSpace, CountsAVolumeReachingPastCylinder1023)
{
    auto built = testdisks::build(R"(
disk huge size=10G heads=255 spt=63 {
  partition hpfs name=v {
    file A.BIN size=2M runs=4
    file FAR.BIN size=300K from=17000000
  }
}
)");
    testdisks::MountedVolume v(built, 0, testdisks::MountLogs::kept);
    ASSERT_GT(v.manifest().bitmaps.size(), 1024u);
    count(v);
    EXPECT_EQ(v.volume().freeSectors.value, v.manifest().freeSectors);
    const uint32_t boundary = 1024u * 255 * 63;
    std::vector<DiskCall> expected = countingReads(v);
    size_t past = 0;
    for (DiskCall& call : expected) {
        if (call.sector + 3 < boundary) continue;
        call.function = 0x42;
        ++past;
    }
    EXPECT_GT(past, 200u);
    EXPECT_EQ(v.pc().disks().reads(), expected);
    EXPECT_TRUE(v.console().empty());
}

}  // namespace

namespace {

// The largest volume HPFS holds, 64 GB: 8192 bitmaps in 16 parts of the
// bitmap list, all of it past cylinder 1023. The list and one all-free
// bitmap, which every entry names, are written into a small volume whose
// superblock is given the 64 GB sector count.
TEST(FreeSpace, CountsAVolumeOf64GigabytesPastCylinder1023)
{
    auto built =
        testdisks::copyOf(*testdisks::build("disk d size=65G heads=255 spt=63 {\n partition hpfs name=v size=8M\n}\n"));
    const mkhpfs::VolumeManifest& manifest = built->manifest.volumes[0];
    const uint32_t sectorCount = 8192u * 16384, listSector = 100000000, bitmapSector = 120000000;
    const uint64_t volumeByte = manifest.start * 512;
    testdisks::writeLe32(built->images[0], volumeByte + 16 * 512 + 16, sectorCount);
    testdisks::writeLe32(built->images[0], volumeByte + 16 * 512 + 24, listSector);
    for (uint32_t i = 0; i < 8192; ++i)
        testdisks::writeLe32(built->images[0], volumeByte + listSector * 512ull + 4 * i, bitmapSector);
    const std::vector<uint8_t> allFree(2048, 0xFF);
    built->images[0].writeBytes(volumeByte + bitmapSector * 512ull, allFree.data(), allFree.size());

    testdisks::MountedVolume v(built, 0, testdisks::MountLogs::kept);
    count(v);
    EXPECT_EQ(v.volume().freeSectors.value, sectorCount);
    std::vector<DiskCall> reads = v.pc().disks().reads();
    ASSERT_EQ(reads.size(), 16u + 8192u);
    EXPECT_EQ(reads[0], DiskCall::extendedRead(0x80, v.absolute(listSector), 4));
    EXPECT_EQ(reads[1], DiskCall::extendedRead(0x80, v.absolute(bitmapSector), 4));
    EXPECT_EQ(reads[513], DiskCall::extendedRead(0x80, v.absolute(listSector + 4), 4));
    EXPECT_EQ(std::count_if(reads.begin(), reads.end(), [](const DiskCall& c) { return c.function != 0x42; }), 0);
    EXPECT_TRUE(v.console().empty());
}

}  // namespace
