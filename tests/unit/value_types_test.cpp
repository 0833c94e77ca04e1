// The sector and position types and the owned heap block.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "disk/sector_numbers.h"
#include "platform/owned_block.h"

namespace {

// What must not compile: one kind of number where another is meant.
static_assert(!std::is_convertible_v<VolumeSector, FileSector>);
static_assert(!std::is_convertible_v<FileSector, VolumeSector>);
// Positions count bytes and sectors count 512 of them, so a silent conversion would be off by that
// factor.
static_assert(!std::is_convertible_v<BytePosition, FileSector>);
// A bare number has to be named as a sector through at().
static_assert(!std::is_convertible_v<uint32_t, VolumeSector>);
// Rules out the explicit conversion too; sectorOf() is the way from a position to its sector.
static_assert(!std::is_constructible_v<FileSector, BytePosition>);
// As cheap as the bare number: the same size, copied as bytes, zero when
// zero-initialized (records holding them stay plain records).
static_assert(sizeof(VolumeSector) == 4 && sizeof(FileSector) == 4);
static_assert(sizeof(SectorCount) == 4 && sizeof(BytePosition) == 4);
static_assert(std::is_trivially_copyable_v<VolumeSector> && std::is_trivially_copyable_v<BytePosition>);
// Trivial also means that a variable declared without an initializer holds no defined value; the
// zero comes only with braces, as in the next check.
static_assert(std::is_trivial_v<FileSector> && std::is_standard_layout_v<FileSector>);
static_assert(VolumeSector{}.value == 0);
// Numbers compare with their own kind only.
template <typename A, typename B, typename = decltype(A{} == B{})>
constexpr bool comparable(int)
{
    // Taken when A{} == B{} compiles: the argument 0 is an exact match for int and so beats the
    // ellipsis below.
    return true;
}
// The only candidate left when the comparison does not compile, since the failed default template
// argument drops the overload above instead of stopping the build.
template <typename A, typename B>
constexpr bool comparable(...)
{
    return false;
}
static_assert(comparable<VolumeSector, VolumeSector>(0) && comparable<SectorCount, SectorCount>(0));
static_assert(!comparable<VolumeSector, FileSector>(0) && !comparable<FileSector, BytePosition>(0));
// Bare numbers are tried on either side, as an operator could accept one order and not the other.
static_assert(!comparable<VolumeSector, uint32_t>(0) && !comparable<uint32_t, SectorCount>(0));
// A packed on-disk record holds them as fields, packed.
struct __attribute__((packed)) PackedHolder {
    uint8_t tag;
    VolumeSector sector;
};
// 1 + 4 bytes; with the sector aligned to four bytes the record would take 8 and no longer match
// the disk.
static_assert(sizeof(PackedHolder) == 5);
// Moving hands the block on; copying would release it twice.
static_assert(!std::is_copy_constructible_v<OwnedBlock<uint8_t>>);
static_assert(!std::is_copy_assignable_v<OwnedBlock<uint8_t>>);
static_assert(std::is_move_constructible_v<OwnedBlock<uint8_t>> && std::is_move_assignable_v<OwnedBlock<uint8_t>>);

TEST(SectorNumbers, BytePositionsBecomeFileSectorsAndOffsets)
{
    struct Case {
        uint32_t position;
        uint32_t sector;
        uint16_t offset;
    };
    // 70000 is 136 * 512 + 368. The last row is the highest position 32 bits can hold, which falls
    // on the last byte of sector 0x7FFFFF.
    const Case cases[] = {{0, 0, 0}, {511, 0, 511}, {512, 1, 0}, {70000, 136, 368}, {0xFFFFFFFFu, 0x7FFFFF, 511}};
    for (const Case& c : cases) {
        EXPECT_EQ(sectorOf(BytePosition::at(c.position)), FileSector::at(c.sector)) << c.position;
        EXPECT_EQ(offsetInSector(BytePosition::at(c.position)), c.offset) << c.position;
        // Going back from the sector gives the position of its first byte, so the offset is lost:
        // 70000 returns as 69632.
        EXPECT_EQ(positionOf(sectorOf(BytePosition::at(c.position))).value, c.position - c.offset) << c.position;
    }
}

TEST(SectorNumbers, CountsCoverEveryByte)
{
    EXPECT_EQ(sectorsFor(0), sectors(0));
    EXPECT_EQ(sectorsFor(1), sectors(1));
    EXPECT_EQ(sectorsFor(512), sectors(1));
    EXPECT_EQ(sectorsFor(513), sectors(2));
    // Rounding up by adding 511 first would wrap in 32 bits to 510 and give 0 sectors; the right
    // count is 0x800000.
    EXPECT_EQ(sectorsFor(0xFFFFFFFFu), sectors(0x800000));
}

TEST(SectorNumbers, OneNoSectorValueApartFromEveryRealSector)
{
    EXPECT_TRUE(VolumeSector::none().isNone());
    EXPECT_TRUE(FileSector::none().isNone());
    EXPECT_EQ(VolumeSector::none().value, 0xFFFFFFFFu);
    EXPECT_FALSE(VolumeSector::at(0).isNone()) << "sector 0 is the boot block, a real sector";
    // The highest number that is still a real sector, one below the none value.
    EXPECT_FALSE(VolumeSector::at(0xFFFFFFFEu).isNone());
    EXPECT_NE(VolumeSector::at(0), VolumeSector::none());
}

TEST(SectorNumbers, CountsMoveSectorsAndSpanThem)
{
    VolumeSector band = VolumeSector::at(1000);
    EXPECT_EQ(band + sectors(4), VolumeSector::at(1004));
    // Two sectors differ by a SectorCount, while two byte positions differ by a plain number, as
    // the last check shows.
    EXPECT_EQ(VolumeSector::at(1004) - band, sectors(4));
    EXPECT_TRUE(band < band + sectors(1));
    EXPECT_TRUE(band <= band);
    EXPECT_TRUE(band + sectors(1) > band);
    EXPECT_TRUE(band >= band);
    EXPECT_EQ(sectors(3) + sectors(4), sectors(7));
    EXPECT_EQ(BytePosition::at(10) + 502, BytePosition::at(512));
    EXPECT_EQ(BytePosition::at(512) - BytePosition::at(10), 502u);
}

class OwnedBlocks : public testing::Test {
protected:
    void SetUp() override { heap::initialize(area, area + sizeof area); }
    // A block released twice is counted by the heap rather than stopping the program, so this
    // check is what catches it. The owners local to a test have already ended when it runs.
    void TearDown() override { EXPECT_EQ(heap::releaseErrorCount(), 0); }
    alignas(4) uint8_t area[1024];
};

TEST_F(OwnedBlocks, GoBackWhenTheirOwnerEnds)
{
    {
        // The inner block ends the owner, so the counts after it show what its destructor gave
        // back.
        OwnedBlock<uint32_t> block = OwnedBlock<uint32_t>::allocate(16);
        ASSERT_TRUE(block);
        *block = 0x12345678u;
        EXPECT_EQ(*block.get(), 0x12345678u);
        EXPECT_EQ(heap::liveBlockCount(), 1);
    }
    EXPECT_EQ(heap::liveBlockCount(), 0);
    EXPECT_EQ(heap::bytesAboveBase(), 0);
}

TEST_F(OwnedBlocks, MovingHandsTheBlockOnOnce)
{
    OwnedBlock<uint8_t> first = OwnedBlock<uint8_t>::allocate(8);
    uint8_t* raw = first.get();
    OwnedBlock<uint8_t> second(std::move(first));
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): the moved-from state is what is tested
    EXPECT_EQ(second.get(), raw);
    OwnedBlock<uint8_t> third = OwnedBlock<uint8_t>::allocate(8);
    // Two blocks are live before this line and one after it.
    third = std::move(second);  // third's own block goes back, raw stays live
    EXPECT_EQ(third.get(), raw);
    EXPECT_EQ(heap::liveBlockCount(), 1);
    OwnedBlock<uint8_t>& same = third;
    third = std::move(same);  // onto itself: nothing released
    EXPECT_EQ(heap::liveBlockCount(), 1);
}

TEST_F(OwnedBlocks, ResetAndDisownChangeTheOwner)
{
    OwnedBlock<uint8_t> block = OwnedBlock<uint8_t>::allocate(8);
    block.reset(block.get());  // the same block: kept, not released
    EXPECT_EQ(heap::liveBlockCount(), 1);
    // The new block is allocated before reset() runs, so both are live for a moment; the old one
    // then goes back and the count is one again.
    block.reset(static_cast<uint8_t*>(heap::allocate(4)));
    EXPECT_EQ(heap::liveBlockCount(), 1);
    // Gives the block up without releasing it: the count stays at one, the owner is empty, and the
    // release falls to whoever took the pointer.
    uint8_t* taken = block.disown();
    EXPECT_FALSE(block);
    EXPECT_EQ(heap::liveBlockCount(), 1);
    heap::release(taken);
    // The heap has 1024 bytes in all. A failed allocation is seen by testing the owner, and the
    // empty owner releases nothing when it ends.
    EXPECT_FALSE(OwnedBlock<uint8_t>::allocate(2000)) << "more than the heap holds gives an empty owner";
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

}  // namespace
