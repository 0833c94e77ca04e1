// The simulated machine: real-mode memory with an interrupt vector table, far
// entries for host code, BIOS hard disks, the console and standard output,
// and the driver's INT 2Fh door. The DOS that runs on it is not part of it
// (platform/simdos/simulated_pc.h puts the two together).
//
// The driver's calls into platform:: go to the current machine: the one made
// most recently (or made current with makeCurrent()). The driver's globals
// exist once per process, so at most one machine at a time holds a resident
// copy.
#pragma once
#include <stdint.h>

#include <vector>

#include "platform/far_ptr.h"
#include "platform/host/bios_disks.h"
#include "platform/host/cpu_registers.h"
#include "platform/host/far_entries.h"
#include "platform/host/host_door.h"
#include "platform/host/memory.h"
#include "platform/host/text_capture.h"

namespace sim {

// Where the program lives; the runner sets it up, the platform layer answers
// pspSegment(), dataSegment() and the heap bounds from it.
struct ProgramLayout {
    uint16_t pspSegment;
    uint16_t codeSegment;
    uint16_t dataSegment;
    uint16_t heapBeginOffset;  // inside the resident data area
    uint16_t heapEndOffset;
    uint16_t installHeapBeginOffset;  // the installation's heap, up to heapEndOffset
};

enum class ResidentData { included, excluded };

class Machine {
public:
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine the platform layer talks to; a violation if there is none.
    static Machine& current();
    void makeCurrent();

    RealModeMemory& memory() { return memory_; }
    const RealModeMemory& memory() const { return memory_; }
    FarEntryTable& farEntries() { return entries_; }
    BiosDisks& disks() { return disks_; }
    TextCapture& console() { return console_; }
    TextCapture& standardOutput() { return stdout_; }
    HostDoor& door() { return door_; }
    const ProgramLayout& program() const { return program_; }

    // INT n: runs the code IVT[n] points at.
    void interrupt(uint8_t number, CpuRegisters& registers);
    FarPtr interruptVector(uint8_t number) const;
    void setInterruptVector(uint8_t number, FarPtr handler);

    // The program's resident data area (32 KB at its data segment).
    ByteRange residentDataArea() const;
    uint8_t* residentByte(uint16_t offset);

    MemorySnapshot snapshot() const { return memory_.snapshot(); }
    std::vector<ByteRange> changesSince(const MemorySnapshot& before, ResidentData data = ResidentData::included) const;

    // One resident copy per process: the machine that holds it, or null.
    static Machine* residentCopyHolder();
    void holdResidentCopy();

private:
    RealModeMemory memory_;
    FarEntryTable entries_;
    BiosDisks disks_;
    TextCapture console_;
    TextCapture stdout_;
    HostDoor door_;
    ProgramLayout program_;
};

}  // namespace sim
