// The platform layer of the host build: every call goes to the current
// simulated PC.
#include "platform/platform.h"

#include <sstream>

#include "platform/host/machine.h"
#include "platform/host/memory_map.h"
#include "platform/host/violation.h"

namespace platform {
namespace {

// The machine is looked up on each call and not kept, so a makeCurrent() between two calls sends
// the second one to the other machine.
sim::Machine& pc() { return sim::Machine::current(); }
sim::RealModeMemory& memory() { return pc().memory(); }

constexpr uint8_t diskInterrupt = 0x13;
constexpr uint8_t dosInterrupt = 0x21;

}  // namespace

uint8_t farRead8(FarPtr at) { return memory().read8(at); }
uint16_t farRead16(FarPtr at) { return memory().read16(at); }
uint32_t farRead32(FarPtr at) { return memory().read32(at); }
void farWrite8(FarPtr at, uint8_t value) { memory().write8(at, value); }
void farWrite16(FarPtr at, uint16_t value) { memory().write16(at, value); }
void farWrite32(FarPtr at, uint32_t value) { memory().write32(at, value); }
// RealModeMemory takes the far address first, so the arguments change places here. If the source
// range leaves its segment, the destination is filled with zeros once the violation is reported.
void farCopyIn(void* destination, FarPtr source, uint16_t count) { memory().read(source, destination, count); }
void farCopyOut(FarPtr destination, const void* source, uint16_t count) { memory().write(destination, source, count); }

FarPtr farAddressOf(const void* residentByte)
{
    sim::Machine& machine = pc();
    const sim::RealModeMemory& m = machine.memory();
    sim::ByteRange area = machine.residentDataArea();
    // holds() must come first: linearOf() only subtracts, and for a pointer outside the simulated
    // memory the result could fall inside the area by chance. With the data segment at 2410h the
    // area begins at 24100h, so the byte at linear 25100h becomes 2410:1000. The area is 32 KB
    // long, so the offset fits in 16 bits.
    if (m.holds(residentByte) && area.contains(m.linearOf(residentByte)))
        return makeFarPtr(machine.program().dataSegment, static_cast<uint16_t>(m.linearOf(residentByte) - area.begin));
    std::ostringstream message;
    message << "farAddressOf(" << residentByte << "): not a byte of the resident data area";
    sim::reportViolation(message.str());
    return FarPtr{0, 0};
}

void callDiskBios(DiskRegisters& registers)
{
    // DI, BP and the flags go in as zero; of these only the flags are handed back to the caller.
    sim::CpuRegisters r{};
    r.ax = registers.ax;
    r.bx = registers.bx;
    r.cx = registers.cx;
    r.dx = registers.dx;
    r.es = registers.es;
    r.si = registers.si;
    r.ds = registers.ds;
    pc().interrupt(diskInterrupt, r);
    registers = DiskRegisters{r.ax, r.bx, r.cx, r.dx, r.es, r.si, r.ds, r.flags};
}

uint8_t* diskPacketArea() { return pc().residentByte(sim::memory_map::diskPacketOffset); }

void callDos(DosRegisters& registers)
{
    // The values go in by position; the 0 takes the place of BP, which DosRegisters does not
    // carry, so a BP changed by the handler is dropped.
    sim::CpuRegisters r{registers.ax, registers.bx, registers.cx,   registers.dx, registers.si, registers.di, 0,
                        registers.ds, registers.es, registers.flags};
    pc().interrupt(dosInterrupt, r);
    registers = DosRegisters{r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.ds, r.es, r.flags};
}

void writeConsole(const char* text, uint16_t length) { pc().console().append(text, length); }

uint16_t pspSegment() { return pc().program().pspSegment; }
uint16_t dataSegment() { return pc().program().dataSegment; }
uint8_t* heapAreaBegin() { return pc().residentByte(pc().program().heapBeginOffset); }
uint8_t* heapAreaEnd() { return pc().residentByte(pc().program().heapEndOffset); }
// The installation's heap ends at heapAreaEnd() too, so it overlaps the resident heap: 1000h to
// 7000h against 5800h to 7000h.
uint8_t* installHeapBegin() { return pc().residentByte(pc().program().installHeapBeginOffset); }

// The host door runs on the host's stack; the area is filled all the same so
// that the resident data area looks as it does on DOS.
void markPrivateStack()
{
    // The top offset itself is not filled. These stores go through a raw pointer, so a write log
    // does not show them.
    for (uint16_t offset = pc().program().heapEndOffset; offset < privateStackTop; ++offset)
        *pc().residentByte(offset) = privateStackFill;
}

FarPtr redirectorEntryAddress() { return pc().door().address(); }
void setPreviousHandler(FarPtr handler) { pc().door().setPreviousHandler(handler); }
FarPtr previousHandler() { return pc().door().previousHandler(); }

}  // namespace platform
