#include "platform/host/host_door.h"

#include <sstream>

#include "platform/host/far_entries.h"
#include "platform/host/violation.h"
#include "platform/redirector_calls.h"

namespace sim {
namespace {

uint16_t low16(uint32_t value) { return static_cast<uint16_t>(value & 0xFFFFu); }

// Clears the serving mark however the dispatcher leaves (a trapped violation
// throws through it).
struct ServingMark {
    explicit ServingMark(bool& flag) : flag_(flag) { flag_ = true; }
    ~ServingMark() { flag_ = false; }
    bool& flag_;
};

uint16_t high16(uint32_t value) { return static_cast<uint16_t>(value >> 16); }

// The DOS door hands the whole frame back: 32-bit registers, BP and the
// segment registers on an answered call, and all of them to the previous
// handler on a call it passes on. The host hands back less, so a change that
// only the DOS door would let through is reported here.
std::string frameChangesDosWouldShow(const EntryFrame& before, const EntryFrame& after)
{
    std::ostringstream changed;
    auto check = [&changed](const char* name, uint32_t was, uint32_t now, bool wholeRegister) {
        bool differs = wholeRegister ? was != now : high16(was) != high16(now);
        if (differs) changed << ' ' << name << (wholeRegister ? "" : " (high word)");
    };
    const bool answered = after.requestHandled != 0;
    check("EAX", before.eax, after.eax, !answered);
    check("EBX", before.ebx, after.ebx, !answered);
    check("ECX", before.ecx, after.ecx, !answered);
    check("EDX", before.edx, after.edx, !answered);
    check("ESI", before.esi, after.esi, !answered);
    check("EDI", before.edi, after.edi, !answered);
    check("EBP", before.ebp, after.ebp, true);
    check("DS", before.ds, after.ds, true);
    check("ES", before.es, after.es, true);
    check("FS", before.fs, after.fs, true);
    check("GS", before.gs, after.gs, true);
    return changed.str();
}

}  // namespace

HostDoor::HostDoor(FarEntryTable& entries, FarPtr address) : entries_(entries), address_(address)
{
    reset();
    entries_.define(address_, "MORVANE INT 2Fh door", [this](CpuRegisters& registers) { enter(registers); });
}

void HostDoor::setDispatcher(Dispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }

void HostDoor::reset()
{
    previous_ = FarPtr{0, 0};
    dispatcher_ = dispatchRequest;
    dispatches_ = 0;
}

EntryFrame HostDoor::frameFor(const CpuRegisters& registers)
{
    EntryFrame frame{};
    frame.eax = registers.ax;
    frame.ebx = registers.bx;
    frame.ecx = registers.cx;
    frame.edx = registers.dx;
    frame.esi = registers.si;
    frame.edi = registers.di;
    frame.ebp = registers.bp;
    frame.ds = registers.ds;
    frame.es = registers.es;
    frame.callerFlags = static_cast<uint16_t>(registers.flags & ~(flagInterrupt | flagTrap));
    frame.requestHandled = 0;
    return frame;
}

void HostDoor::enter(CpuRegisters& registers)
{
    if (serving_) {
        reportViolation("INT 2Fh door entered again while it serves a redirector call");
        registers.setCarry(true);
        return;
    }
    if (registers.ah() != redirectorCall::group || registers.al() > redirectorCall::highestFunction) {
        passOn(registers);
        return;
    }

    const EntryFrame entry = frameFor(registers);
    EntryFrame frame = entry;
    {
        ServingMark mark(serving_);
        ++dispatches_;
        dispatcher_(&frame);
    }
    std::string changed = frameChangesDosWouldShow(entry, frame);
    if (!changed.empty())
        reportViolation(std::string("the dispatcher changed") + changed + " in the frame of a call it " +
                        (frame.requestHandled != 0 ? "answered" : "passed on") + "; the DOS door would hand that on");
    if (frame.requestHandled == 0) {
        passOn(registers);
        return;
    }
    if (frame.requestHandled != 1) {
        std::ostringstream message;
        message << "dispatcher left requestHandled = " << unsigned(frame.requestHandled);
        reportViolation(message.str());
    }
    registers.ax = low16(frame.eax);
    registers.bx = low16(frame.ebx);
    registers.cx = low16(frame.ecx);
    registers.dx = low16(frame.edx);
    registers.si = low16(frame.esi);
    registers.di = low16(frame.edi);
    // Only the carry flag changes: the interrupt flag comes back as the caller had it.
    registers.flags = static_cast<uint16_t>((registers.flags & ~carryFlag) | (frame.callerFlags & carryFlag));
}

void HostDoor::passOn(CpuRegisters& registers) { entries_.call(previous_, registers); }

}  // namespace sim
