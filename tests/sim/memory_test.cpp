// Real-mode memory as the driver sees it: far access, far addresses of
// resident bytes, and snapshots that show what a request changed.
#include <gtest/gtest.h>

#include "platform/heap.h"
#include "platform/host/memory_map.h"
#include "platform/host/violation.h"
#include "platform/platform.h"
#include "platform/simdos/program_runner.h"
#include "platform/simdos/simulated_pc.h"

namespace {

using sim::ByteRange;

TEST(FarMemory, SegmentAndOffsetNameTheLinearByte)
{
    sim::SimulatedPc pc;
    platform::farWrite32(makeFarPtr(0x1234, 0x0010), 0xA1B2C3D4u);
    // 1234:0010 and 1235:0000 are the same bytes.
    EXPECT_EQ(platform::farRead32(makeFarPtr(0x1235, 0x0000)), 0xA1B2C3D4u);
    EXPECT_EQ(platform::farRead8(makeFarPtr(0x1235, 0x0000)), 0xD4);  // little-endian
    EXPECT_EQ(platform::farRead16(makeFarPtr(0x1235, 0x0002)), 0xA1B2);
    EXPECT_EQ(*pc.memory().at(0x12350 + 3), 0xA1);

    const char text[] = "far copy";
    platform::farCopyOut(makeFarPtr(0xFFFF, 0x0010), text, sizeof text);  // above 1 MB
    char back[sizeof text] = {};
    platform::farCopyIn(back, makeFarPtr(0xFFFF, 0x0010), sizeof text);
    EXPECT_STREQ(back, text);
}

TEST(FarMemory, AnAccessRunningPastTheSegmentEndIsAViolation)
{
    sim::SimulatedPc pc;
    sim::ViolationTrap trap;
    EXPECT_THROW(platform::farRead16(makeFarPtr(0x2000, 0xFFFF)), sim::Violation);
    char bytes[4] = {};
    EXPECT_THROW(platform::farCopyOut(makeFarPtr(0x2000, 0xFFFE), bytes, 4), sim::Violation);
    EXPECT_NO_THROW(platform::farCopyOut(makeFarPtr(0x2000, 0xFFFC), bytes, 4));
}

TEST(FarMemory, OnlyResidentBytesHaveAFarAddress)
{
    sim::SimulatedPc pc;
    sim::prepareProgram(pc);
    void* block = heap::allocate(16);
    ASSERT_NE(block, nullptr);

    FarPtr far = platform::farAddressOf(block);
    EXPECT_EQ(far.segment, pc.program().dataSegment);
    EXPECT_GE(far.offset, sim::memory_map::installHeapBeginOffset);  // a prepared program has the installation's heap
    EXPECT_LT(far.offset, sim::memory_map::heapEndOffset);
    platform::farWrite8(far, 0x5A);
    EXPECT_EQ(*static_cast<uint8_t*>(block), 0x5A);

    sim::ViolationTrap trap;
    int onTheHostStack = 0;
    EXPECT_THROW(platform::farAddressOf(&onTheHostStack), sim::Violation);
    // DOS memory is simulated memory too, but not the driver's own.
    EXPECT_THROW(platform::farAddressOf(pc.memory().at(0x1000)), sim::Violation);
}

TEST(Snapshot, ListsTheChangedRunsAndCanLeaveOutTheResidentData)
{
    sim::SimulatedPc pc;
    FarPtr sftField = farAdvance(pc.dos().sftAddress(0), 0x11);
    pc.memory().write32(sftField, 0x11111111u);
    sim::MemorySnapshot before = pc.snapshot();

    pc.memory().write32(sftField, 0x11221111u);  // one byte really changes
    pc.memory().write16(makeFarPtr(0x0800, 0x0200), 0xBEEF);
    pc.memory().write8(makeFarPtr(0x0800, 0x0202), 0x00);  // unchanged value: no change
    *pc.residentByte(0x1000) = 0x77;

    EXPECT_EQ(
        pc.changesSince(before),
        (std::vector<ByteRange>{ByteRange::of(farAdvance(sftField, 2), 1), ByteRange::of(makeFarPtr(0x0800, 0x0200), 2),
                                ByteRange::of(makeFarPtr(pc.program().dataSegment, 0x1000), 1)}));
    EXPECT_EQ(pc.changesSince(before, sim::ResidentData::excluded),
              (std::vector<ByteRange>{ByteRange::of(farAdvance(sftField, 2), 1),
                                      ByteRange::of(makeFarPtr(0x0800, 0x0200), 2)}));
}

// The write log takes every write, changed or not, and the bytes a BIOS read
// puts in memory; reads and raw bytes of the program's own area are not in it.
TEST(WriteLog, ListsEveryWriteAndEveryBiosReadWhileItIsSet)
{
    sim::SimulatedPc pc;
    pc.disks().attachMemory(std::vector<uint8_t>(63 * 16 * 512, 0x5A), {63, 16});
    std::vector<ByteRange> log;
    pc.memory().logWritesTo(&log);
    pc.memory().write32(makeFarPtr(0x0800, 0x0200), 0);
    pc.memory().write32(makeFarPtr(0x0800, 0x0200), 0);  // the same value again
    pc.memory().fill(makeFarPtr(0x0900, 0x0010), 7, 0xFF);
    pc.memory().read32(makeFarPtr(0x0800, 0x0200));
    pc.memory().write(makeFarPtr(0x0900, 0), nullptr, 0);
    *pc.residentByte(0x1000) = 1;
    sim::CpuRegisters r{};
    r.ax = 0x0202;  // read two sectors
    r.cx = 0x0001;
    r.dx = 0x0080;
    r.es = 0x0A00;
    r.bx = 0x0100;
    pc.interrupt(0x13, r);
    ASSERT_FALSE(r.carry());
    pc.memory().logWritesTo(nullptr);
    pc.memory().write8(makeFarPtr(0x0800, 0x0300), 1);

    EXPECT_EQ(log, (std::vector<ByteRange>{
                       ByteRange::of(makeFarPtr(0x0800, 0x0200), 4), ByteRange::of(makeFarPtr(0x0800, 0x0200), 4),
                       ByteRange::of(makeFarPtr(0x0900, 0x0010), 7), ByteRange::of(makeFarPtr(0x0A00, 0x0100), 1024)}));
}

TEST(Console, SplitsLinesAtCrLf)
{
    sim::SimulatedPc pc;
    const char text[] = "MORVANE: Disk read error!\r\nsecond\nstill second\r\npartial";
    platform::writeConsole(text, sizeof text - 1);
    EXPECT_EQ(pc.console().lines(), (std::vector<std::string>{"MORVANE: Disk read error!", "second\nstill second"}));
    EXPECT_EQ(pc.console().unterminated(), "partial");
    EXPECT_TRUE(pc.standardOutput().text().empty());
}

}  // namespace
