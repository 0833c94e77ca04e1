// The resident heap, over a plain buffer.
#include <gtest/gtest.h>

#include "platform/heap.h"

namespace {

class Heap : public testing::Test {
protected:
    // The heap is shared by the whole program, and some tests end with live blocks or counted
    // errors, so each one depends on initialize starting the counts afresh.
    void SetUp() override { heap::initialize(area, area + sizeof area); }
    alignas(4) uint8_t area[1024];
};

TEST_F(Heap, HandsOutAlignedDistinctBlocksAndCountsThem)
{
    void* a = heap::allocate(10);
    void* b = heap::allocate(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 4, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 4, 0u);
    // At least the ten bytes asked for lie between them, so the blocks do not overlap.
    EXPECT_GE(static_cast<uint8_t*>(b), static_cast<uint8_t*>(a) + 10);
    EXPECT_EQ(heap::liveBlockCount(), 2);
    heap::release(a);
    EXPECT_EQ(heap::liveBlockCount(), 1);
}

TEST_F(Heap, ReleasingTheTopLowersItPastFreedBlocksBelow)
{
    void* a = heap::allocate(16);
    // The mark that the top must return to once both blocks above a are released.
    uint16_t afterA = heap::bytesAboveBase();
    void* b = heap::allocate(16);
    void* c = heap::allocate(16);
    heap::release(b);  // not at the top: stays on the free list
    EXPECT_GT(heap::bytesAboveBase(), afterA);
    heap::release(c);  // at the top: the top falls past c and then b
    EXPECT_EQ(heap::bytesAboveBase(), afterA);
    heap::release(a);
    EXPECT_EQ(heap::bytesAboveBase(), 0);
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST_F(Heap, ReusesAReleasedBlockUntilTheFreeListIsEmptied)
{
    void* a = heap::allocate(64);
    // Keeps a away from the top. Without it, releasing a would lower the top and leave nothing on
    // the free list to reuse.
    void* keepTop = heap::allocate(8);
    heap::release(a);
    uint16_t top = heap::bytesAboveBase();

    void* reused = heap::allocate(32);  // first fit, split from a
    EXPECT_EQ(reused, a);
    // An unchanged top shows that the request was served from below it.
    EXPECT_EQ(heap::bytesAboveBase(), top);
    void* rest = heap::allocate(16);  // the split-off rest of a
    EXPECT_GT(static_cast<uint8_t*>(rest), static_cast<uint8_t*>(reused));
    EXPECT_LT(static_cast<uint8_t*>(rest), static_cast<uint8_t*>(keepTop));
    EXPECT_EQ(heap::bytesAboveBase(), top);

    // The released room is dropped from the free list again by the next call, so a request of the
    // same size can no longer find it.
    heap::release(reused);
    heap::emptyFreeList();
    void* fresh = heap::allocate(32);  // from the top now
    EXPECT_GT(static_cast<uint8_t*>(fresh), static_cast<uint8_t*>(keepTop));
    EXPECT_GT(heap::bytesAboveBase(), top);
}

TEST_F(Heap, ADoubleOrForeignReleaseIsCountedAndChangesNothing)
{
    void* a = heap::allocate(16);
    void* b = heap::allocate(16);
    heap::release(a);
    uint16_t top = heap::bytesAboveBase();
    // Three errors follow: a block already free, an address outside the heap, and one inside a
    // live block but not at its start. Only b stays live.
    heap::release(a);
    int outside = 0;
    heap::release(&outside);
    heap::release(static_cast<uint8_t*>(b) + 4);
    heap::release(nullptr);  // allowed, not an error
    EXPECT_EQ(heap::releaseErrorCount(), 3);
    EXPECT_EQ(heap::liveBlockCount(), 1);
    EXPECT_EQ(heap::bytesAboveBase(), top);
    // a is handed out once only.
    EXPECT_EQ(heap::allocate(16), a);
    // Had the second release put a on the free list again, it would come out here a second time
    // and two owners would share it.
    EXPECT_NE(heap::allocate(16), a);
}

TEST_F(Heap, ExhaustionGivesNullAndLeavesTheHeapUsable)
{
    void* big = heap::allocate(1000);
    ASSERT_NE(big, nullptr);
    // At most 24 of the 1024 bytes are left beside the big block.
    EXPECT_EQ(heap::allocate(100), nullptr);
    // The largest 16-bit size: rounding it up or adding a header in 16 bits would wrap to a small
    // number and seem to fit.
    EXPECT_EQ(heap::allocate(0xFFFF), nullptr);
    EXPECT_EQ(heap::liveBlockCount(), 1);
    heap::release(big);
    EXPECT_NE(heap::allocate(1000), nullptr);
}

}  // namespace
