// The host's start-up code: runs MORVANE on a simulated PC the way DOS loads
// and starts it. A run builds the PSP with the command tail, puts every
// resident global back to its initial value, sets up the heap over the
// resident data area, calls morvaneMain() and, if it returned without ending
// (no AH=31h, no AH=4Ch), ends it with INT 21h AH=4Ch and its result.
//
// The driver's globals exist once per process, so only one copy can be
// resident at a time: a run while any PC holds a resident copy is a
// violation. The copy is gone with the PC that holds it.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace sim {

class SimulatedPc;

struct RunResult {
    int exitCode = 0;
    bool resident = false;
    uint16_t paragraphsKept = 0;
    std::string standardOutput;             // bytes written to standard output during the run
    std::vector<std::string> consoleLines;  // console lines ended during the run
};

using ProgramMain = int (*)();

// commandTail is the text after the program name, as DOS puts it at PSP:81h
// (usually with its leading blank: " /?"); at most 126 characters.
RunResult runMorvane(SimulatedPc& pc, const std::string& commandTail = "");
// The same with another entry point, to test the start-up code itself.
RunResult runProgram(SimulatedPc& pc, ProgramMain main, const std::string& commandTail = "");

// Everything a run does before it calls the entry point: for tests that drive
// parts of the driver directly on a freshly loaded program.
void prepareProgram(SimulatedPc& pc, const std::string& commandTail = "");

}  // namespace sim
