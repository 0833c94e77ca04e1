// The driver's resident globals (section morvane_state): a pristine copy is
// taken when the process starts, so that every run of the program can begin
// from the initial values, as a fresh load on DOS does.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace sim {

// Puts every resident global back to its initial value.
void restoreResidentState();
// The section as it is now, for tests.
uint8_t* residentStateBegin();
size_t residentStateSize();

}  // namespace sim
