// Partition tables: C/H/S start fields from the geometry, LBA fields,
// slots, extended partitions nested through type 05h entries, and the limit
// of cylinder 1023.
#include <gtest/gtest.h>

#include "mkhpfs/description_parser.h"
#include "mkhpfs/partition_table.h"
#include "test_support.h"

using probe::le16;
using probe::le32;

namespace {

// The fields of a 16-byte partition entry that the tests look at. entryAt fills them by position,
// so their order must match its list.
struct Entry16 {
    uint8_t boot, head, sectorCylinder, cylinder, type;
    uint32_t lba, count;
};

// Reads a slot directly from the table's sector, independently of scanPartitionTables. Bytes 5 to
// 7, the end address, are passed over. The slot counts from 0 and must be below 4.
Entry16 entryAt(const mkhpfs::DiskImage& image, uint64_t table, int slot)
{
    std::vector<uint8_t> s = image.sector(table);
    // The four entries begin at 1BEh, so slot 2 is at 1DEh.
    size_t e = 0x1BE + 16 * static_cast<size_t>(slot);
    return {s[e], s[e + 1], s[e + 2], s[e + 3], s[e + 4], le32(s, e + 8), le32(s, e + 12)};
}

// Each case builds a disk with one raw partition and reads its entry back from sector 0.
TEST(PartitionTable, ChsFieldsFollowTheGeometry)
{
    // The geometry comes first, heads before sectors. With 16 heads and 63 sectors, 1000 is head
    // 15 plus 55 sectors, so the one-based sector is 56, 38h. The last case is 1023/5/3: its
    // sector byte is C0h for cylinder bits 8 and 9 plus 3, and its cylinder byte is FFh.
    struct Case {
        uint16_t heads, sectors;
        uint64_t lba;
        uint8_t head, sectorCylinder, cylinder;
    };
    // Known addresses: 63/255 puts sector 63 at 0/1/1 and 16065 at 1/0/1;
    // 63/16 puts 2,000,000 beyond cylinder 1023 (cylinder 1984).
    for (const Case& c :
         {Case{255, 63, 63, 1, 0x01, 0x00}, Case{255, 63, 16065, 0, 0x01, 0x01}, Case{16, 63, 1008, 0, 0x01, 0x01},
          Case{16, 63, 1000, 15, 0x38, 0x00}, Case{16, 63, 1023 * 1008 + 5 * 63 + 2, 5, 0xC3, 0xFF}}) {
        SCOPED_TRACE(c.lba);
        // The disk is 200 sectors longer than the start, which leaves room for the partition's
        // 100.
        std::string text = "disk d sectors=" + std::to_string(c.lba + 200) + " heads=" + std::to_string(c.heads) +
                           " spt=" + std::to_string(c.sectors) +
                           " {\n partition raw type=83 start=" + std::to_string(c.lba) + " sectors=100\n}\n";
        mkhpfs::BuildResult result = buildText(text);
        Entry16 e = entryAt(result.images[0], 0, 0);
        EXPECT_EQ(e.head, c.head);
        EXPECT_EQ(e.sectorCylinder, c.sectorCylinder);
        EXPECT_EQ(e.cylinder, c.cylinder);
        EXPECT_EQ(e.lba, c.lba);
        EXPECT_EQ(e.count, 100u);
        // The start decoded from C/H/S must equal the intended one, as these cases all stay within
        // cylinder 1023.
        EXPECT_EQ(result.manifest.disks[0].partitions[0].decodedStart, c.lba);
    }
}

// Beyond cylinder 1023 the start cannot be written: by default the entry
// holds 1023 / last head / last sector, with chs=wrap the cylinder modulo 1024.
TEST(PartitionTable, StartsBeyondCylinder1023KeepTheirLbaField)
{
    // The first partition ends at 2001000, so the second, at 2001006, lies clear of it.
    std::string text = "disk d sectors=2100000 heads=16 spt=63 {\n"
                       " partition raw type=83 start=2000000 sectors=1000\n"
                       " partition raw type=83 start=2001006 sectors=1000 chs=wrap\n}\n";
    mkhpfs::BuildResult result = buildText(text);
    Entry16 maxed = entryAt(result.images[0], 0, 0);
    EXPECT_EQ(maxed.head, 15);
    EXPECT_EQ(maxed.sectorCylinder, 0xFF);  // sector 63, cylinder bits 8-9 set
    EXPECT_EQ(maxed.cylinder, 0xFF);
    EXPECT_EQ(maxed.lba, 2000000u);
    Entry16 wrapped = entryAt(result.images[0], 0, 1);
    // 2001006 = cylinder 1985 head 2 sector 1; 1985 mod 1024 = 961 = 3C1h.
    EXPECT_EQ(wrapped.head, 2);
    // Two different sums give C1h here: the sector byte is C0h for cylinder bits 8 and 9 plus
    // sector 1, and the cylinder byte below is the low byte of 3C1h.
    EXPECT_EQ(wrapped.sectorCylinder, 0xC1);
    EXPECT_EQ(wrapped.cylinder, 0xC1);
    const auto& partitions = result.manifest.disks[0].partitions;
    // Sector 63 adds 62 because sectors count from 1. The manifest gives what the C/H/S bytes
    // decode to, 1032191, and not the real start of 2000000.
    EXPECT_EQ(partitions[0].decodedStart, (1023u * 16 + 15) * 63 + 62);
    EXPECT_EQ(partitions[1].decodedStart, (961u * 16 + 2) * 63);
}

// Three extended partitions are nested, each table holding a raw partition and all but the
// innermost a further extended one.
TEST(PartitionTable, ExtendedTablesNestAndCarryRelativeLbaFields)
{
    // A cylinder is 16 * 63 = 1008 sectors here, so the extended partitions start on cylinders 2,
    // 10 and 20.
    std::string text = R"(
disk d sectors=60000 heads=16 spt=63 {
  partition raw name=a type=06 sectors=1000 active
  partition extended name=x start=2016 sectors=40000 {
    partition raw name=l1 type=07 sectors=5000
    partition extended name=y start=10080 sectors=20000 {
      partition raw name=l2 type=0B sectors=3000
      partition extended name=z start=20160 sectors=5000 {
        partition raw name=l3 type=07
      }
    }
  }
  partition raw name=b type=17 slot=3 start=50000 sectors=500
}
)";
    mkhpfs::BuildResult result = buildText(text);
    const mkhpfs::DiskImage& image = result.images[0];
    EXPECT_EQ(le16(image.sector(0), 0x1FE), 0xAA55);
    EXPECT_EQ(le16(image.sector(2016), 0x1FE), 0xAA55);
    EXPECT_EQ(le16(image.sector(10080), 0x1FE), 0xAA55);

    Entry16 a = entryAt(image, 0, 0);
    EXPECT_EQ(a.boot, 0x80);
    EXPECT_EQ(a.lba, 63u);                    // the first track boundary after the MBR
    EXPECT_EQ(entryAt(image, 0, 2).type, 0);  // slot 2 left empty
    // b asks for slot 3 although slot 2 is free, so the gap before it has to stay.
    EXPECT_EQ(entryAt(image, 0, 3).type, 0x17);
    // In an extended table a partition's LBA field counts from that table, a
    // nested extended partition's from the outermost extended partition.
    Entry16 l1 = entryAt(image, 2016, 0);
    EXPECT_EQ(l1.lba, 63u);
    Entry16 y = entryAt(image, 2016, 1);
    EXPECT_EQ(y.type, 0x05);
    EXPECT_EQ(y.lba, 10080u - 2016);
    Entry16 l2 = entryAt(image, 10080, 0);
    EXPECT_EQ(l2.lba, 63u);
    EXPECT_EQ(l2.count, 3000u);
    Entry16 z = entryAt(image, 10080, 1);
    // This entry tells the two bases apart: counted from its own table at 10080 it would be 10080,
    // counted from the outermost one it is 18144.
    EXPECT_EQ(z.lba, 20160u - 2016);
    EXPECT_EQ(entryAt(image, 20160, 0).lba, 63u);

    std::vector<probe::TableEntry> scan = probe::scanPartitionTables(image, 16, 63);
    std::vector<uint32_t> starts;
    for (const probe::TableEntry& e : scan) starts.push_back(e.start);
    // b comes last, because the scan follows the extended partition in slot 1 to its end before it
    // reaches slot 3.
    EXPECT_EQ(starts, (std::vector<uint32_t>{63, 2016, 2079, 10080, 10143, 20160, 20223, 50000}));
    const auto& partitions = result.manifest.disks[0].partitions;
    // The extended partitions are records too, in the scan's order: a, x, l1, y, l2, z, l3, b.
    ASSERT_EQ(partitions.size(), 8u);
    EXPECT_EQ(partitions[4].name, "l2");
    EXPECT_EQ(partitions[4].depth, 2);
    EXPECT_EQ(partitions[4].tableSector, 10080u);
}

// Volumes are numbered across all disks: those of the first disk come first, and within a disk a
// nested one comes before a later slot of the outer table.
TEST(PartitionTable, SeveralDisksGetTheirVolumesInOrder)
{
    std::string text = R"(
disk first sectors=40000 { partition hpfs name=one label=ONE }
disk second sectors=40000 heads=255 {
  partition extended sectors=20000 { partition hpfs name=two label=TWO }
  partition hpfs name=three type=17
}
)";
    mkhpfs::BuildResult result = buildText(text);
    ASSERT_EQ(result.images.size(), 2u);
    ASSERT_EQ(result.manifest.volumes.size(), 3u);
    EXPECT_EQ(result.manifest.volumes[0].name, "one");
    EXPECT_EQ(result.manifest.volumes[1].name, "two");
    EXPECT_EQ(result.manifest.volumes[1].disk, 1);
    EXPECT_EQ(result.manifest.volumes[2].partitionType, 0x17);
    // Without start= a table's first partition begins on the track after the
    // table, later ones on a cylinder boundary.
    EXPECT_EQ(result.manifest.volumes[1].start, 126u);
    // The extended partition ends at 63 + 20000 = 20063. A cylinder has 255 * 63 = 16065 sectors,
    // so the next boundary is 32130.
    EXPECT_EQ(result.manifest.volumes[2].start, 2u * 255 * 63);
}

// The bodies in turn: two partitions that overlap, one placed on the table's own sector, one
// ending at 1100 on a disk of 1000, one slot given twice, and an HPFS partition of 40 sectors.
TEST(PartitionTable, PartitionsThatDoNotFitAreRefused)
{
    for (const char* body :
         {" partition raw type=83 start=100 sectors=100\n partition raw type=83 start=150 sectors=10",
          " partition raw type=83 start=0 sectors=10", " partition raw type=83 start=900 sectors=200",
          " partition raw type=83 slot=1 sectors=10\n partition raw type=83 slot=1 sectors=10",
          " partition hpfs sectors=40"}) {
        SCOPED_TRACE(body);
        // The message is not looked at, so a std::runtime_error for some other reason would pass
        // as well; keep the rest of each text valid.
        EXPECT_THROW(buildText(std::string("disk d sectors=1000 {\n") + body + "\n}\n"), std::runtime_error);
    }
}

}  // namespace
