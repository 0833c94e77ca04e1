/*
 * Joins memory, far entries, disks and the door into one simulated machine and keeps track of
 * which live machine is current. An interrupt reads its handler's address from the vector table in
 * simulated memory and calls the far entry there, so a changed vector counts from the next
 * interrupt on. The list of live machines and the resident holder are shared by all instances.
 */
#include "platform/host/machine.h"

#include <algorithm>

#include "platform/host/memory_map.h"
#include "platform/host/violation.h"

namespace sim {
namespace {

// Live machines, the current one last.
std::vector<Machine*>& liveMachines()
{
    // The first machine's constructor creates this vector, so it outlives even a machine with
    // static storage.
    static std::vector<Machine*> machines;
    return machines;
}

Machine*& residentHolder()
{
    static Machine* holder = nullptr;
    return holder;
}

constexpr uint8_t diskInterrupt = 0x13;

}  // namespace

// disks_ and door_ keep or use references to memory_ and entries_, which the class therefore
// declares first; the door already defines its entry while it is being constructed.
Machine::Machine()
    : disks_(memory_),
      door_(entries_, memory_map::doorEntry),
      program_{memory_map::programPspSegment, memory_map::programCodeSegment, memory_map::programDataSegment,
               memory_map::heapBeginOffset,   memory_map::heapEndOffset,      memory_map::installHeapBeginOffset}
{
    entries_.define(memory_map::biosInt13Entry, "BIOS INT 13h", [this](CpuRegisters& r) { disks_.serve(r); });
    setInterruptVector(diskInterrupt, memory_map::biosInt13Entry);
    liveMachines().push_back(this);
}

Machine::~Machine()
{
    auto& machines = liveMachines();
    machines.erase(std::remove(machines.begin(), machines.end(), this), machines.end());
    if (residentHolder() == this) residentHolder() = nullptr;
}

Machine& Machine::current()
{
    if (liveMachines().empty()) fatalViolation("the driver called the platform layer, but no simulated PC exists");
    return *liveMachines().back();
}

void Machine::makeCurrent()
{
    auto& machines = liveMachines();
    // Taking the machine out first keeps it in the list once. With A, B, C alive, A.makeCurrent()
    // gives B, C, A, and destroying A then makes C current.
    machines.erase(std::remove(machines.begin(), machines.end(), this), machines.end());
    machines.push_back(this);
}

void Machine::interrupt(uint8_t number, CpuRegisters& registers) { entries_.call(interruptVector(number), registers); }

FarPtr Machine::interruptVector(uint8_t number) const
{
    return memory_.readFarPtr(makeFarPtr(memory_map::ivtSegment, static_cast<uint16_t>(number * 4u)));
}

void Machine::setInterruptVector(uint8_t number, FarPtr handler)
{
    memory_.writeFarPtr(makeFarPtr(memory_map::ivtSegment, static_cast<uint16_t>(number * 4u)), handler);
}

ByteRange Machine::residentDataArea() const
{
    return ByteRange::of(makeFarPtr(program_.dataSegment, 0), memory_map::residentDataSize);
}

uint8_t* Machine::residentByte(uint16_t offset)
{
    return memory_.at(linearAddress(makeFarPtr(program_.dataSegment, offset)));
}

std::vector<ByteRange> Machine::changesSince(const MemorySnapshot& before, ResidentData data) const
{
    std::vector<ByteRange> excluded;
    if (data == ResidentData::excluded) excluded.push_back(residentDataArea());
    return before.changesIn(memory_, excluded);
}

Machine* Machine::residentCopyHolder() { return residentHolder(); }

void Machine::holdResidentCopy() { residentHolder() = this; }

}  // namespace sim
