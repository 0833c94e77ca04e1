// A simulated PC for tests of the simulated DOS kernel without MORVANE:
// DOS 7.10 with A: to C: its own, D: taken the way MORVANE takes a drive,
// and INT 2Fh pointed at a stand-in redirector the test writes.
#pragma once
#include <functional>

#include "platform/simdos/simulated_pc.h"

namespace standin {

constexpr uint8_t driveD = 3;

inline sim::DosConfig config()
{
    sim::DosConfig c;
    c.version = {7, 10};
    c.driveFlags = {0x4000, 0x4000, 0x4000};
    return c;
}

// D: as MORVANE leaves it: "\:\", network and physical, root offset 2; INT
// 2Fh to serve, in no one's code.
inline void takeDriveAndHookInt2F(sim::SimulatedPc& pc, std::function<void(sim::CpuRegisters&)> serve)
{
    constexpr FarPtr standInAddress = makeFarPtr(0x0095, 0x0000);
    sim::CdsEntry d = pc.dos().readCds(driveD);
    d.setPath("\\:\\");
    d.driveFlags = 0xC000;
    d.rootOffset = 2;
    pc.dos().writeCds(driveD, d);
    pc.farEntries().define(standInAddress, "stand-in redirector", std::move(serve));
    pc.setInterruptVector(0x2F, standInAddress);
}

}  // namespace standin
