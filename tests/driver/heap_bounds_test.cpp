// The resident heap of an installed program never reaches the private stack:
// however much a request asks for, the blocks stay below the stack's area,
// and what does not fit comes back as null.
#include <gtest/gtest.h>

#include <vector>

#include "driver_support.h"
#include "platform/heap.h"
#include "platform/platform.h"
#include "platform/simdos/program_runner.h"
#include "test_disks.h"

namespace {

TEST(HeapBounds, ExhaustingTheHeapLeavesThePrivateStackUntouched)
{
    sim::SimulatedPc pc;
    testdisks::attach(pc, testdisks::smallVolumes(1));
    ASSERT_TRUE(sim::runMorvane(pc).resident);  // fills the private stack with its pattern
    const uint16_t stackBottom = pc.program().heapEndOffset;
    std::vector<uint8_t> stackBefore(pc.residentByte(stackBottom), pc.residentByte(platform::privateStackTop));
    ASSERT_EQ(stackBefore.front(), platform::privateStackFill);

    for (uint16_t size : {2048, 512, 100, 4}) {
        SCOPED_TRACE(size);
        std::vector<void*> blocks;
        for (void* b; (b = heap::allocate(size)) != nullptr;) {
            uint16_t offset = platform::farAddressOf(b).offset;
            EXPECT_LE(offset + size, stackBottom);
            for (uint16_t i = 0; i < size; ++i) static_cast<uint8_t*>(b)[i] = 0xEE;
            blocks.push_back(b);
        }
        EXPECT_FALSE(blocks.empty());
        EXPECT_EQ(heap::allocate(size), nullptr) << "a full heap keeps answering null";
        std::vector<uint8_t> stackNow(pc.residentByte(stackBottom), pc.residentByte(platform::privateStackTop));
        EXPECT_EQ(stackNow, stackBefore);
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) heap::release(*it);
        EXPECT_EQ(heap::liveBlockCount(), 0);
        EXPECT_EQ(heap::bytesAboveBase(), 0);
    }
}

}  // namespace
