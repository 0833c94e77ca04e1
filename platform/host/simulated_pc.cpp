/*
 * Builds a simulated PC that has its own DOS besides memory, far entries, disks and the door.
 * Software interrupts are resolved through the vector table in simulated memory and end in the far
 * entry table. The live PCs and the resident holder are recorded here for SimulatedPc alone, apart
 * from the records that Machine keeps.
 */
#include "platform/host/simulated_pc.h"

#include <algorithm>

#include "platform/host/memory_map.h"
#include "platform/host/violation.h"

namespace sim {
namespace {

// Live PCs, the current one last.
std::vector<SimulatedPc*>& livePcs()
{
    static std::vector<SimulatedPc*> pcs;
    return pcs;
}

SimulatedPc*& residentHolder()
{
    static SimulatedPc* holder = nullptr;
    return holder;
}

constexpr uint8_t diskInterrupt = 0x13;

}  // namespace

// dos_ receives the PC while it is still under construction: the INT 13h entry and vector are set
// only in the body, and the PC joins the live list last, so current() does not find it before
// then.
SimulatedPc::SimulatedPc(const DosConfig& dos)
    : disks_(memory_),
      door_(entries_, memory_map::doorEntry),
      program_{memory_map::programPspSegment, memory_map::programCodeSegment, memory_map::programDataSegment,
               memory_map::heapBeginOffset,   memory_map::heapEndOffset,      memory_map::installHeapBeginOffset},
      dos_(*this, dos)
{
    entries_.define(memory_map::biosInt13Entry, "BIOS INT 13h", [this](CpuRegisters& r) { disks_.serve(r); });
    setInterruptVector(diskInterrupt, memory_map::biosInt13Entry);
    livePcs().push_back(this);
}

SimulatedPc::~SimulatedPc()
{
    auto& pcs = livePcs();
    pcs.erase(std::remove(pcs.begin(), pcs.end(), this), pcs.end());
    // Clearing the holder keeps residentCopyHolder() from returning a pointer to a destroyed PC.
    if (residentHolder() == this) residentHolder() = nullptr;
}

SimulatedPc& SimulatedPc::current()
{
    if (livePcs().empty()) fatalViolation("the driver called the platform layer, but no simulated PC exists");
    return *livePcs().back();
}

void SimulatedPc::makeCurrent()
{
    auto& pcs = livePcs();
    pcs.erase(std::remove(pcs.begin(), pcs.end(), this), pcs.end());
    pcs.push_back(this);
}

void SimulatedPc::interrupt(uint8_t number, CpuRegisters& registers)
{
    entries_.call(interruptVector(number), registers);
}

FarPtr SimulatedPc::interruptVector(uint8_t number) const
{
    // Each vector takes four bytes, so INT 13h is read from 0000:004C.
    return memory_.readFarPtr(makeFarPtr(memory_map::ivtSegment, static_cast<uint16_t>(number * 4u)));
}

void SimulatedPc::setInterruptVector(uint8_t number, FarPtr handler)
{
    memory_.writeFarPtr(makeFarPtr(memory_map::ivtSegment, static_cast<uint16_t>(number * 4u)), handler);
}

ByteRange SimulatedPc::residentDataArea() const
{
    return ByteRange::of(makeFarPtr(program_.dataSegment, 0), memory_map::residentDataSize);
}

uint8_t* SimulatedPc::residentByte(uint16_t offset)
{
    // The offset is not checked against the 32 KB of the resident area; callers must keep below
    // 8000h.
    return memory_.at(linearAddress(makeFarPtr(program_.dataSegment, offset)));
}

std::vector<ByteRange> SimulatedPc::changesSince(const MemorySnapshot& before, ResidentData data) const
{
    std::vector<ByteRange> excluded;
    if (data == ResidentData::excluded) excluded.push_back(residentDataArea());
    return before.changesIn(memory_, excluded);
}

SimulatedPc* SimulatedPc::residentCopyHolder() { return residentHolder(); }

// This replaces an earlier holder without a check, so a caller that cares must ask
// residentCopyHolder() first.
void SimulatedPc::holdResidentCopy() { residentHolder() = this; }

}  // namespace sim
