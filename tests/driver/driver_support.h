// Helpers shared by the driver's tests on the simulated PC.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/simdos/simulated_pc.h"

namespace driver {

sim::DosConfig dosConfig(sim::DosVersion version, uint8_t lastDrive, std::vector<uint16_t> driveFlags);

// The program's own memory: PSP, code and the resident data area.
sim::ByteRange programMemory(const sim::SimulatedPc& pc);

// Every byte outside the program's own memory that changed since before.
std::vector<sim::ByteRange> dosMemoryChanges(const sim::SimulatedPc& pc, const sim::MemorySnapshot& before);

// Text split at CR LF.
std::vector<std::string> crlfLines(const std::string& text);

// The count bytes of content from byte from on, fewer where it ends first.
std::vector<uint8_t> slice(const std::vector<uint8_t>& content, size_t from, size_t count);

// "dos3_30": a version as a test name.
std::string versionName(sim::DosVersion version);

}  // namespace driver
