/*
 * Wraps the call of an entry point in what DOS would do around a program. prepareProgram resets
 * memory and the process-wide state in a fixed order; runProgram calls the entry point, turns a
 * plain return into a DOS exit and reads the outcome from the DOS process record. The PC's
 * captures may already hold earlier output, so their sizes are noted before the call and the
 * result gets what was added after. A run that ends resident makes the PC the holder that the next
 * prepareProgram checks for.
 */
#include "platform/simdos/program_runner.h"

#include <stdexcept>

#include "installer/installer.h"
#include "platform/heap.h"
#include "platform/host/memory_map.h"
#include "platform/host/resident_state.h"
#include "platform/host/violation.h"
#include "platform/platform.h"
#include "platform/simdos/simulated_pc.h"

namespace sim {
namespace {

constexpr uint16_t commandTailOffset = 0x80;
// The length byte at 80h, 126 characters and the closing 0Dh take 128 bytes, which end exactly at
// PSP:FFh.
constexpr size_t longestCommandTail = 126;
constexpr uint16_t topOfMemorySegment = 0xA000;

// For the tail " /?" this writes 03h at 80h, the characters at 81h to 83h and 0Dh at 84h; the
// length does not count the 0Dh.
void buildPsp(SimulatedPc& pc, const std::string& commandTail)
{
    if (commandTail.size() > longestCommandTail) throw std::invalid_argument("command tail too long");
    RealModeMemory& m = pc.memory();
    const uint16_t psp = pc.program().pspSegment;
    m.write8(makeFarPtr(psp, 0x00), 0xCD);  // INT 20h
    m.write8(makeFarPtr(psp, 0x01), 0x20);
    m.write16(makeFarPtr(psp, 0x02), topOfMemorySegment);
    m.write8(makeFarPtr(psp, commandTailOffset), static_cast<uint8_t>(commandTail.size()));
    m.write(makeFarPtr(psp, commandTailOffset + 1), commandTail.data(), commandTail.size());
    m.write8(makeFarPtr(psp, static_cast<uint16_t>(commandTailOffset + 1 + commandTail.size())), 0x0D);
}

// Zeroes the program's memory: PSP, code and the resident data area.
void clearProgramMemory(SimulatedPc& pc)
{
    const ProgramLayout& p = pc.program();
    uint32_t begin = linearAddress(makeFarPtr(p.pspSegment, 0));
    uint32_t end = linearAddress(makeFarPtr(p.dataSegment, 0)) + memory_map::residentDataSize;
    for (uint32_t linear = begin; linear < end; ++linear) *pc.memory().at(linear) = 0;
}

// Marks the program as running for as long as the entry point runs, even if
// a trapped violation throws out of it.
struct ProgramActivity {
    explicit ProgramActivity(SimulatedDos& dos) : dos_(dos) { dos_.beginProgram(); }
    ~ProgramActivity() { dos_.endProgram(); }
    SimulatedDos& dos_;
};

std::vector<std::string> linesAfter(const TextCapture& capture, size_t lineCount)
{
    std::vector<std::string> lines = capture.lines();
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(lineCount), lines.end());
}

}  // namespace

void prepareProgram(SimulatedPc& pc, const std::string& commandTail)
{
    if (SimulatedPc::residentCopyHolder() != nullptr)
        fatalViolation("a copy of the program is already resident; the host keeps one resident copy per process");
    pc.makeCurrent();
    pc.door().reset();
    // Has to come before buildPsp, because the PSP lies in the range cleared here.
    clearProgramMemory(pc);
    buildPsp(pc, commandTail);
    restoreResidentState();
    heap::initialize(platform::installHeapBegin(), platform::heapAreaEnd());
}

RunResult runProgram(SimulatedPc& pc, ProgramMain main, const std::string& commandTail)
{
    prepareProgram(pc, commandTail);
    const size_t stdoutStart = pc.standardOutput().text().size();
    const size_t consoleLinesBefore = pc.console().lines().size();
    {
        ProgramActivity activity(pc.dos());
        int result = main();
        // The simulated AH=31h and AH=4Ch set the state and return, so main() comes back after
        // them too; a state still running means neither was called. The exit code keeps the low
        // byte of the result: 3 gives AX=4C03h, -1 gives 4CFFh.
        if (pc.dos().process().state == ProcessRecord::State::running) {
            CpuRegisters exit{};
            exit.ax = static_cast<uint16_t>(0x4C00 | (result & 0xFF));
            pc.interrupt(0x21, exit);
        }
    }

    const ProcessRecord& process = pc.dos().process();
    RunResult run;
    run.exitCode = process.exitCode;
    run.resident = process.state == ProcessRecord::State::resident;
    run.paragraphsKept = run.resident ? process.paragraphsKept : 0;
    run.standardOutput = pc.standardOutput().text().substr(stdoutStart);
    run.consoleLines = linesAfter(pc.console(), consoleLinesBefore);
    if (run.resident) pc.holdResidentCopy();
    return run;
}

RunResult runMorvane(SimulatedPc& pc, const std::string& commandTail)
{
    return runProgram(pc, morvaneMain, commandTail);
}

}  // namespace sim
