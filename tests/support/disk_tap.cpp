#include "disk_tap.h"

namespace testdisks {
namespace {

constexpr uint8_t diskInterrupt = 0x13;
// In the BIOS segment, away from the BIOS's own entry at F000:E3FE.
constexpr FarPtr tapAddress = makeFarPtr(0xF000, 0x1300);

}  // namespace

DiskInterruptTap::DiskInterruptTap(sim::SimulatedPc& pc, Answer answer)
    : pc_(pc),
      bios_(pc.interruptVector(diskInterrupt)),
      answer_(std::move(answer))
{
    pc_.farEntries().define(tapAddress, "test INT 13h tap", [this](sim::CpuRegisters& r) {
        passed_.push_back(r);
        sim::CpuRegisters passedImage = r;
        pc_.farEntries().call(bios_, r);
        if (answer_) answer_(passedImage, r);
    });
    pc_.setInterruptVector(diskInterrupt, tapAddress);
}

}  // namespace testdisks
