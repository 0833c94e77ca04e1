// Mounting one volume: the identity checks with E01, E02 hiding every
// warning, the seven warnings each evaluated and the "Proceeding" line once,
// failed reads of the three blocks, the label, and the record filled only on
// acceptance.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver_messages.h"
#include "hpfs/volume.h"
#include "mounted_volume.h"
#include "platform/heap.h"

namespace {

using Mount = testdisks::MountedVolume;
using testdisks::volumeWith;

// The label is a fixed-width field that may hold zero bytes, so its length is passed explicitly;
// building the string from a plain char pointer would stop at the first zero and hide the bytes
// after it.
std::string labelOf(const VolumeRecord& record)
{
    return std::string(reinterpret_cast<const char*>(record.label), labelBytes);
}

// A refused record keeps its location and nothing else.
void expectOnlyTheLocation(const Mount& m)
{
    EXPECT_EQ(m.volume().rootFnode.value, 0u);
    EXPECT_EQ(m.volume().sectorCount.value, 0u);
    EXPECT_EQ(m.volume().bitmapListSector.value, 0u);
    EXPECT_EQ(m.volume().freeSectors.value, 0u);
    EXPECT_EQ(m.volume().labelLength, 0);
    EXPECT_EQ(labelOf(m.volume()), std::string(labelBytes, '\0'));
    // The location is an input that must be set before mounting, so a refusal has to leave it as
    // it was.
    EXPECT_EQ(m.volume().location.startSector, m.manifest().start);
}

TEST(Mount, RefusesEachBrokenIdentityWithE01)
{
    // The last two entries repeat earlier fields with an explicit value, so that a chosen wrong
    // value is refused as well as the builder's default damage.
    const char* damages[] = {"boot-signature",
                             "superblock-signature",
                             "spare-signature",
                             "boot-ext-signature",
                             "boot-fstype-lowercase",
                             "boot-bytes-per-sector",
                             "boot-ext-signature value=0x29",
                             "boot-bytes-per-sector value=1024"};
    for (const char* damage : damages) {
        SCOPED_TRACE(damage);
        // The added dirty flag alone would print warning 1, so the exact comparison with E01 below
        // also proves that a broken identity suppresses warnings.
        Mount m(volumeWith(std::string("damage ") + damage + "\ndamage dirty"), 0, testdisks::MountLogs::kept);
        EXPECT_FALSE(m.mounted());
        EXPECT_EQ(m.output(), messages::e01) << "E01 alone, no warning";
        EXPECT_TRUE(m.pc().console().text().empty());
        uint32_t start = static_cast<uint32_t>(m.manifest().start);
        // All three blocks are read even when the first is the broken one, so E01 is decided only
        // after the last read. With a volume starting at sector 63 the reads are 63, 79 and 80,
        // one sector each.
        EXPECT_EQ(m.pc().disks().reads(), (std::vector<sim::DiskCall>{sim::DiskCall::read(0x80, start, 1),
                                                                      sim::DiskCall::read(0x80, start + 16, 1),
                                                                      sim::DiskCall::read(0x80, start + 17, 1)}));
        expectOnlyTheLocation(m);
    }
}

// Superblock words that are not looked at: the second signature word at 4,
// and bytes 96 to 99, between the two ranges that are checked.
TEST(Mount, LeavesUncheckedSuperblockWordsAlone)
{
    for (uint32_t offset : {4u, 96u}) {
        SCOPED_TRACE(offset);
        auto built = testdisks::copyOf(*volumeWith(""));
        // The patch goes into a copy, leaving the build that volumeWith returned untouched. For a
        // start of 63 and offset 96 the byte address is 79 * 512 + 96 = 40544, and the four bytes
        // written fill exactly the unchecked gap 96 to 99.
        testdisks::writeLe32(built->images[0], (built->manifest.volumes[0].start + 16) * 512 + offset, 0x12345678);
        Mount m(built, 0, testdisks::MountLogs::kept);
        EXPECT_TRUE(m.mounted());
        EXPECT_EQ(m.output(), "");
    }
}

TEST(Mount, RefusesHotfixesInUseWithE02AndNoWarning)
{
    // Without the hotfix damage the other three would give warnings 1, 6 and 2, so output of E02
    // alone shows that it takes precedence over them.
    Mount m(volumeWith("damage hotfix-in-use\ndamage dirty\ndamage superblock-nonzero offset=70\n"
                       "damage spare-dnode-mismatch"),
            0, testdisks::MountLogs::kept);
    EXPECT_FALSE(m.mounted());
    EXPECT_EQ(m.output(), messages::e02);
    expectOnlyTheLocation(m);
}

TEST(Mount, PrintsEveryWarningThatHoldsThenProceedingOnce)
{
    struct Case {
        std::string damage;
        std::vector<int> warnings;
    };
    // Offsets 64 and 95, then 100 and 511, probe both ends of the ranges behind warnings 6 and 7.
    // The value 0x80000000 sets only the top bit, which a test of the low half of the word would
    // miss. Damages listed in reverse still expect ascending warnings, so the order belongs to the
    // checks.
    const std::vector<Case> cases = {
        {"", {}},
        {"damage dirty", {1}},
        {"damage dirty value=0x80000000", {1}},
        {"damage dirty\ndamage superblock-nonzero offset=70", {1, 6}},
        {"damage spare-dnode-mismatch", {2}},
        {"damage superblock-nonzero offset=28", {3}},
        {"damage superblock-nonzero offset=36", {4}},
        {"damage superblock-nonzero offset=44", {5}},
        {"damage superblock-nonzero offset=64", {6}},
        {"damage superblock-nonzero offset=95", {6}},
        {"damage superblock-nonzero offset=100", {7}},
        {"damage superblock-nonzero offset=511", {7}},
        {"damage superblock-nonzero offset=511\ndamage superblock-nonzero offset=28\ndamage dirty", {1, 3, 7}},
        {"damage dirty\ndamage spare-dnode-mismatch\ndamage superblock-nonzero offset=28\n"
         "damage superblock-nonzero offset=36\ndamage superblock-nonzero offset=44\n"
         "damage superblock-nonzero offset=80\ndamage superblock-nonzero offset=300",
         {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        Mount m(volumeWith(c.damage), 0, testdisks::MountLogs::kept);
        EXPECT_TRUE(m.mounted());
        std::string expected;
        // Warning 1 has a text of its own, while the others share one numbered form. For {1, 3, 7}
        // the expected output is w01, possibleError(3), possibleError(7) and then one proceeding
        // line.
        for (int w : c.warnings) expected += w == 1 ? messages::w01 : messages::possibleError(w);
        if (!c.warnings.empty()) expected += messages::proceeding;
        EXPECT_EQ(m.output(), expected);
        EXPECT_EQ(m.volume().rootFnode.value, m.manifest().rootFileNode);
        EXPECT_EQ(m.volume().sectorCount.value, m.manifest().sectorCount);
        EXPECT_EQ(m.volume().bitmapListSector.value, m.manifest().bitmapList);
        // An accepted volume holds the "not counted" marker here, unlike the 0 of a refused
        // record: mounting does not work out the free space.
        EXPECT_EQ(m.volume().freeSectors, notCounted());
    }
}

// A block that cannot be read refuses the volume with the read-error line
// only; the blocks after it are not read.
TEST(Mount, RefusesAVolumeWhoseBlocksCannotBeReadWithoutE01)
{
    const uint32_t blocks[] = {0, 16, 17};
    for (size_t failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(blocks[failing]);
        Mount m(volumeWith("damage unreadable sector=" + std::to_string(blocks[failing])), 0,
                testdisks::MountLogs::kept);
        EXPECT_FALSE(m.mounted());
        // The read error goes to the console and not to the program's output, which is why the two
        // are checked separately.
        EXPECT_EQ(m.output(), "");
        EXPECT_EQ(m.pc().console().text(), "MORVANE: Disk read error!\r\n");
        std::vector<sim::DiskCall> reads = m.pc().disks().reads();
        // The failed read is itself logged, so failing = 1 gives two reads, at start and start +
        // 16, and none at 17. This must be an ASSERT because the loop below indexes the vector.
        ASSERT_EQ(reads.size(), failing + 1);
        for (size_t i = 0; i <= failing; ++i) EXPECT_EQ(reads[i].sector, m.manifest().start + blocks[i]);
        expectOnlyTheLocation(m);
    }
}

TEST(Mount, FormsTheLabelAsNameDotExtension)
{
    struct Case {
        std::string settings;
        std::string label;  // the 12 bytes of the record
        // Counts up to the last byte that is neither a blank nor a dot; zero bytes do count.
        uint16_t length;
    };
    // Eight name bytes, a dot and three extension bytes make the 12. "MY DISK X" splits after its
    // eighth character, so X becomes the extension and the length is 10. A zero byte turns the
    // rest of its own part into zeros without touching the other part: AB, zero, CD keeps a blank
    // extension and has length 8.
    const std::vector<Case> cases = {
        {"label=DATA", std::string("DATA    .   "), 4},
        {"label=ARCHIVE1BAK", std::string("ARCHIVE1.BAK"), 12},
        {"label=\"MY DISK X\"", std::string("MY DISK .X  "), 10},
        {"label=\"        .  \"", std::string("        ..  "), 0},  // blanks and dots only
        {"", std::string("        .   "), 0},                       // eleven blanks
        {"label=\"AB\\x00CD\"", std::string("AB\0\0\0\0\0\0.   ", 12), 8},
        {"label=\"NAME    E\\x00X\"", std::string("NAME    .E\0\0", 12), 12},
        {"label=\"lower\\xE9\"", std::string("lower\xE9  .   "), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // Starting from 0xEE bytes shows that all 12 label bytes are written, since any byte
        // skipped would differ from the expected text.
        Mount m(volumeWith("", c.settings), 0, testdisks::MountLogs::kept, 0xEE);
        ASSERT_TRUE(m.mounted());
        EXPECT_EQ(labelOf(m.volume()), c.label);
        EXPECT_EQ(m.volume().labelLength, c.length);
    }
}

// A label field starting with zero still mounts. Its length is 0 just as for a blank label, but
// here the bytes keep their earlier content, so a length of 0 says nothing about what the label
// bytes hold.
TEST(Mount, LeavesTheLabelBytesAloneWhenTheLabelFieldStartsWithZero)
{
    Mount m(volumeWith("", "nolabel"), 0, testdisks::MountLogs::kept, 0xEE);
    ASSERT_TRUE(m.mounted());
    EXPECT_EQ(m.volume().labelLength, 0);
    EXPECT_EQ(labelOf(m.volume()), std::string(12, '\xEE'));
}

}  // namespace
