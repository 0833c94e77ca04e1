// Counts, never times: the BIOS disk reads of the commands the FreeDOS
// benchmark in QEMU times (freedos_fat_bench), under the simulated FreeDOS
// and MS-DOS 7.1 (whose COMMAND.COM sends more calls per DIR line): DIR with
// a pattern over a 1500-entry directory, COPY of a 16 MiB contiguous file
// and of a 4 MiB file of 1000 runs, each the first time and once more with
// the sector cache warm.
//
//   build/tests/bench/session_bench
#include <cstdio>
#include <string>

#include "platform/heap.h"
#include "platform/simdos/program_runner.h"
#include "platform/simdos/shell_session.h"
#include "test_disks.h"

namespace {

constexpr const char* sessionDisk = R"(
disk d size=128M heads=16 spt=63 {
  partition hpfs name=bench label=BENCH {
    file BIG16.BIN size=16M
    file FRAG.BIN size=4M runs=1000
    files LIST/LST%04d.TXT count=1500 size=100
  }
}
)";

void benchSession(const std::shared_ptr<const mkhpfs::BuildResult>& built, sim::DosSystem system)
{
    sim::DosConfig dos;
    dos.driveFlags = {0x4000, 0x4000, 0x4000};
    sim::SimulatedPc pc(dos);
    testdisks::attach(pc, built);
    if (!sim::runMorvane(pc).resident) {
        std::printf("MORVANE did not stay resident\n");
        return;
    }
    sim::DosSession session(pc, system);
    session.kernel().setRecordWrites(false);
    std::printf("--- %s ---\n", sim::systemName(system).c_str());
    for (const char* command : {"DIR D:\\LIST\\LST0149?.TXT", "COPY D:\\BIG16.BIN A:\\", "COPY D:\\FRAG.BIN A:\\"}) {
        for (const char* time : {"first", "again"}) {
            pc.disks().resetLog();
            sim::CommandResult result = session.run(command);
            size_t sectors = 0;
            for (const sim::DiskCall& call : pc.disks().reads()) sectors += call.count;
            std::printf("  %-26s %-5s %6zu redirector calls, %6zu BIOS calls, %6zu sectors%s\n", command, time,
                        result.calls.size(), pc.disks().reads().size(), sectors, result.failed ? "  FAILED" : "");
        }
    }
    if (heap::liveBlockCount() != 0) std::printf("  HEAP NOT BALANCED\n");
}

}  // namespace

int main()
{
    auto built = testdisks::build(sessionDisk);
    for (sim::DosSystem system : {sim::DosSystem::freeDos, sim::DosSystem::msDos71}) benchSession(built, system);
    return 0;
}
