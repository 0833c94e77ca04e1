// The host door, driven with a stand-in dispatcher so that every path of it
// can be seen: what it passes on, what the dispatcher gets, what the caller
// gets back, and what it refuses.
#include <gtest/gtest.h>

#include <optional>

#include "platform/host/memory_map.h"
#include "platform/host/violation.h"
#include "platform/simdos/simulated_pc.h"

namespace {

using sim::CpuRegisters;

class Door : public testing::Test {
protected:
    void SetUp() override
    {
        pc.door().setPreviousHandler(pc.interruptVector(0x2F));
        pc.setInterruptVector(0x2F, pc.door().address());
        pc.door().setDispatcher([this](EntryFrame* frame) {
            seen = *frame;
            if (answer) answer(*frame);
        });
    }

    CpuRegisters call(CpuRegisters r)
    {
        pc.interrupt(0x2F, r);
        return r;
    }

    static CpuRegisters image(uint16_t ax)
    {
        return CpuRegisters{ax, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888, 0x0302};
    }

    sim::SimulatedPc pc;
    std::optional<EntryFrame> seen;
    std::function<void(EntryFrame&)> answer;
};

TEST_F(Door, PassesOtherCallsOnUnchangedWithoutDispatching)
{
    for (uint16_t ax : {0x1600, 0x1000, 0x112F, 0x11FF}) {
        SCOPED_TRACE(ax);
        pc.dos().clearPassedOnCalls();
        CpuRegisters sent = image(ax);
        EXPECT_EQ(call(sent), sent);
        EXPECT_EQ(pc.dos().passedOnCalls(), std::vector<CpuRegisters>{sent});
    }
    EXPECT_FALSE(seen.has_value());
    EXPECT_EQ(pc.door().dispatchCount(), 0u);
}

TEST_F(Door, GivesTheDispatcherTheCallersRegistersAndFlagsWithoutIfAndTf)
{
    call(image(0x112E));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->eax, 0x112Eu);
    EXPECT_EQ(seen->ebx, 0x1111u);
    EXPECT_EQ(seen->ecx, 0x2222u);
    EXPECT_EQ(seen->edx, 0x3333u);
    EXPECT_EQ(seen->esi, 0x4444u);
    EXPECT_EQ(seen->edi, 0x5555u);
    EXPECT_EQ(seen->ebp, 0x6666u);
    EXPECT_EQ(seen->ds, 0x7777);
    EXPECT_EQ(seen->es, 0x8888);
    EXPECT_EQ(seen->callerFlags, 0x0002);  // 0302h less IF and TF
    EXPECT_EQ(seen->requestHandled, 0);
}

// Only the carry flag of the answer reaches the caller: IF (and every other
// flag) comes back as the caller had it, so a program that calls INT 2Fh with
// interrupts enabled gets them back enabled.
TEST_F(Door, AnAnsweredCallReturnsTheFrameRegistersAndOnlyItsCarry)
{
    answer = [](EntryFrame& f) {
        f.eax = 0x0005;
        f.ebx = 0xB;
        f.ecx = 0xC;
        f.edx = 0xD;
        f.esi = 0x51;
        f.edi = 0xD1;
        f.callerFlags = static_cast<uint16_t>(f.callerFlags | carryFlag | 0x0080);
        f.requestHandled = 1;
    };
    CpuRegisters back = call(image(0x1101));
    EXPECT_EQ(back, (CpuRegisters{0x0005, 0xB, 0xC, 0xD, 0x51, 0xD1, 0x6666, 0x7777, 0x8888, 0x0303}));
    EXPECT_TRUE(pc.dos().passedOnCalls().empty());

    answer = [](EntryFrame& f) {
        f.callerFlags = 0;
        f.requestHandled = 1;
    };
    CpuRegisters carrying = image(0x1101);
    carrying.flags = 0x0203;
    EXPECT_EQ(call(carrying).flags, 0x0202);
}

// The DOS door would hand these frame changes to the caller; the host door
// reports them instead of hiding them.
TEST_F(Door, AnAnsweredCallMustNotChangeWhatOnlyTheDosDoorReturns)
{
    sim::ViolationTrap trap(sim::ViolationTrap::Mode::record);
    answer = [](EntryFrame& f) {
        f.eax = 0xDEAD0005u;
        f.ebp = 0xBB;
        f.ds = 0x0D5;
        f.requestHandled = 1;
    };
    CpuRegisters back = call(image(0x1101));
    ASSERT_EQ(trap.messages().size(), 1u);
    EXPECT_NE(trap.messages()[0].find("EAX (high word) EBP DS"), std::string::npos) << trap.messages()[0];
    EXPECT_EQ(back.ax, 0x0005);
    EXPECT_EQ(back.bp, 0x6666);
    EXPECT_EQ(back.ds, 0x7777);
}

TEST_F(Door, AnUnansweredCallGoesOnAsItCame)
{
    CpuRegisters sent = image(0x1123);
    EXPECT_EQ(call(sent), sent);
    EXPECT_EQ(pc.dos().passedOnCalls(), std::vector<CpuRegisters>{sent});
    EXPECT_EQ(pc.door().dispatchCount(), 1u);
}

TEST_F(Door, AnUnansweredCallWhoseFrameWasChangedIsAViolation)
{
    sim::ViolationTrap trap(sim::ViolationTrap::Mode::record);
    answer = [](EntryFrame& f) {
        f.ebx = 0;
        f.callerFlags = 0xFFFF;  // not handed on by either door
        f.requestHandled = 0;
    };
    CpuRegisters sent = image(0x1123);
    EXPECT_EQ(call(sent), sent);
    ASSERT_EQ(trap.messages().size(), 1u);
    EXPECT_NE(trap.messages()[0].find("EBX"), std::string::npos) << trap.messages()[0];
    EXPECT_EQ(pc.dos().passedOnCalls(), std::vector<CpuRegisters>{sent});
}

TEST_F(Door, RefusesReentryAndDosCallsWhileServing)
{
    sim::ViolationTrap trap(sim::ViolationTrap::Mode::record);
    answer = [this](EntryFrame& f) {
        CpuRegisters again = image(0x1100);
        pc.interrupt(0x2F, again);
        CpuRegisters dosCall{};
        dosCall.ax = 0x3000;
        pc.interrupt(0x21, dosCall);
        f.requestHandled = 1;
    };
    call(image(0x1100));
    ASSERT_EQ(trap.messages().size(), 2u);
    EXPECT_NE(trap.messages()[0].find("entered again"), std::string::npos);
    EXPECT_NE(trap.messages()[1].find("INT 21h"), std::string::npos);
    EXPECT_FALSE(pc.door().serving());

    // Outside a request DOS answers again.
    trap.clear();
    CpuRegisters dosCall{};
    dosCall.ax = 0x3000;
    pc.interrupt(0x21, dosCall);
    EXPECT_FALSE(trap.caught());
}

TEST_F(Door, IsNoLongerServingAfterATrappedViolationThrowsOutOfIt)
{
    sim::ViolationTrap trap;
    answer = [this](EntryFrame&) {
        CpuRegisters dosCall{};
        dosCall.ax = 0x3000;
        pc.interrupt(0x21, dosCall);
    };
    EXPECT_THROW(call(image(0x1100)), sim::Violation);
    EXPECT_FALSE(pc.door().serving());
}

}  // namespace
