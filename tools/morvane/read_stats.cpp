/*
 * Clears the simulated PC's disk log and later sums the read calls found in it, so a report covers
 * what ran since the last reset.
 */
#include "read_stats.h"

#include <cstdio>

namespace morvane {

void resetReadStats(Machine& machine) { machine.pc().disks().resetLog(); }

void reportReadStats(Machine& machine, uint64_t fileBytes)
{
    uint64_t calls = 0, sectors = 0;
    for (const sim::DiskCall& call : machine.pc().disks().log()) {
        // 02h is the BIOS function that reads sectors; other calls in the log are not counted.
        if (call.function != 0x02) continue;
        ++calls;
        sectors += call.count;
    }
    double megabytes = static_cast<double>(fileBytes) / (1024.0 * 1024.0);
    std::fprintf(
        stderr, "morvane: BIOS reads: %llu calls, %llu sectors for %llu bytes of file data (%.1f calls per MB)\n",
        static_cast<unsigned long long>(calls), static_cast<unsigned long long>(sectors),
        static_cast<unsigned long long>(fileBytes), megabytes > 0 ? static_cast<double>(calls) / megabytes : 0.0);
}

}  // namespace morvane
