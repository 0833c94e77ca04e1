// A stand-in in front of the simulated BIOS's INT 13h: keeps every register
// image the driver passes, hands the call on to the BIOS, and lets a test
// change what the BIOS answers (a geometry no real disk here could have).
#pragma once
#include <functional>
#include <vector>

#include "platform/simdos/simulated_pc.h"

namespace testdisks {

class DiskInterruptTap {
public:
    // Receives the registers the driver passed and those the BIOS returned;
    // may change the returned ones.
    using Answer = std::function<void(const sim::CpuRegisters& passed, sim::CpuRegisters& returned)>;

    explicit DiskInterruptTap(sim::SimulatedPc& pc, Answer answer = nullptr);

    // The register images as the driver passed them, in call order.
    const std::vector<sim::CpuRegisters>& passed() const { return passed_; }

private:
    sim::SimulatedPc& pc_;
    FarPtr bios_;
    Answer answer_;
    std::vector<sim::CpuRegisters> passed_;
};

}  // namespace testdisks
