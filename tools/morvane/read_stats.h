// --stats: the BIOS reads a command made, for benchmarks by hand.
#pragma once
#include <cstdint>

#include "machine.h"

namespace morvane {

// Forgets the reads so far (discovery, mounting).
void resetReadStats(Machine& machine);

// "morvane: BIOS reads: N calls, S sectors for B bytes of file data (X calls per MB)" on standard error.
void reportReadStats(Machine& machine, uint64_t fileBytes);

}  // namespace morvane
