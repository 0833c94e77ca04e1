// The demo's large disk: a 10 GB disk whose files and second volume lie
// past cylinder 1023, read by MORVANE on the simulated PC as SeaBIOS and as
// DOSBox serve it, and under FreeDOS in QEMU (or Bochs or DOSBox).
#pragma once
#include <string>

#include "dosrun_session.h"

namespace demo {

// Builds samples/large.hpfs into out/large and shows it all; floppy empty
// leaves the session under FreeDOS out, which runs on the given emulator.
void showLargeDisk(const std::string& description, const std::string& out, const std::string& floppy,
                   dosrun::Emulator emulator = dosrun::Emulator::qemu);

}  // namespace demo
