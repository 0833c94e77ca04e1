// Counts, never times: what the directory requests cost when DOS makes them
// through the redirector door, after MORVANE installed itself on the
// simulated PC: DirectoryNode reads and BIOS calls per find next while
// listing a directory (the handler's lastSearch keeping the node), the same
// with another search stepped in between (every find next misses the
// cache), and per get attributes of a path at depths 1 to 5, the first time
// and once more right after (the sector cache warm).
#include <cstdio>
#include <string>

#include "bench_disk.h"
#include "read_cost.h"

#include "hpfs/records.h"
#include "platform/heap.h"
#include "platform/host/memory_map.h"
#include "platform/simdos/dos_kernel.h"
#include "platform/simdos/program_runner.h"
#include "test_disks.h"

namespace {

using bench::ReadCost;

ReadCost costSinceReset(sim::SimulatedPc& pc) { return bench::costOf(pc.disks().reads()); }

// interleaved: another search's find next (in a DTA of its own) before each of ours.
void benchListing(sim::SimulatedPc& pc, sim::DosKernel& kernel, const mkhpfs::VolumeManifest& volume,
                  const std::string& directory, bool interleaved)
{
    const FarPtr otherDta = makeFarPtr(sim::memory_map::callerSegment, 0x0400);
    const std::string other = directory == "WIDE" ? "D:\\BIG\\*.*" : "D:\\WIDE\\*.*";
    if (interleaved) kernel.findFirst(other, 0x37, otherDta);
    pc.disks().resetLog();
    sim::DosReply reply = kernel.findFirst("D:\\" + directory + "\\*.*", 0x37);
    ReadCost first = costSinceReset(pc);
    size_t calls = 0, entries = 0, dearest = 0;
    ReadCost total;
    while (reply.succeeded() && calls < 70000) {
        ++entries;
        if (interleaved && !kernel.findNext(otherDta).succeeded()) kernel.findFirst(other, 0x37, otherDta);
        pc.disks().resetLog();
        reply = kernel.findNext();
        ReadCost step = costSinceReset(pc);
        ++calls;
        total += step;
        if (step.directoryNodes > dearest) dearest = step.directoryNodes;
    }
    std::printf("%-5s %d levels %5zu entries  %-22s find first: %zu nodes, %zu BIOS calls;"
                "  %5zu find next: %5zu nodes, %5zu BIOS calls, %6zu sectors;"
                "  per find next %.3f nodes, %.3f calls; dearest %zu nodes%s\n",
                directory.c_str(), volume.directory(directory)->levels, entries,
                interleaved ? "another search between" : "one search alone", first.directoryNodes, first.biosCalls,
                calls, total.directoryNodes, total.biosCalls, total.sectors,
                static_cast<double>(total.directoryNodes) / calls, static_cast<double>(total.biosCalls) / calls,
                dearest, heap::liveBlockCount() == 0 ? "" : "  HEAP NOT BALANCED");
}

void lookUp(sim::SimulatedPc& pc, sim::DosKernel& kernel, int depth, const std::string& path, const char* time)
{
    pc.disks().resetLog();
    sim::AttributesReply reply = kernel.getAttributes("D:\\" + path);
    ReadCost cost = costSinceReset(pc);
    std::printf("depth %d  %-24s %-5s %s: %2zu DirectoryNodes, %2zu BIOS calls, %2zu sectors\n", depth, path.c_str(),
                time, reply.reply.succeeded() ? "found  " : "MISSING", cost.directoryNodes, cost.biosCalls,
                cost.sectors);
}

// On a fresh installation: the deepest paths with nothing cached, then every
// depth in turn, each path twice.
void benchLookups(sim::SimulatedPc& pc, sim::DosKernel& kernel)
{
    for (const char* path : {"L1\\L2\\L3\\L4\\L5", "L1\\L2\\L3\\L4\\F150.DAT"}) {
        lookUp(pc, kernel, 5, path, "cold");
        lookUp(pc, kernel, 5, path, "again");
    }
    std::string directories;
    for (int depth = 1; depth <= 5; ++depth) {
        for (const std::string& path : {directories + "L" + std::to_string(depth), directories + "F150.DAT"})
            for (const char* time : {"first", "again"}) lookUp(pc, kernel, depth, path, time);
        directories += "L" + std::to_string(depth) + "\\";
    }
}

// MORVANE resident on a fresh simulated PC over the bench disk, for the
// requests of run.
template <typename Run>
bool withMorvane(const std::shared_ptr<const mkhpfs::BuildResult>& built, Run run)
{
    sim::DosConfig config;
    config.version = {7, 10};
    config.lastDrive = 6;
    config.driveFlags = {0x4000, 0x4000, 0x4000};
    sim::SimulatedPc pc(config);
    testdisks::attach(pc, built);
    if (!sim::runMorvane(pc).resident) {
        std::printf("MORVANE did not install\n");
        return false;
    }
    sim::DosKernel kernel(pc);
    kernel.setRecordWrites(false);
    run(pc, kernel);
    return true;
}

}  // namespace

int main()
{
    auto built = testdisks::build(bench::directoryBenchDisk);
    const mkhpfs::VolumeManifest& volume = built->manifest.volumes[0];
    std::printf("Find first / find next through the redirector (D:\\dir\\*.*, attributes 37h; a DirectoryNode is "
                "4 sectors in one BIOS call)\n");
    bool installed = withMorvane(built, [&](sim::SimulatedPc& pc, sim::DosKernel& kernel) {
        for (const char* directory : {"BIG", "WIDE", "L1"})
            for (bool interleaved : {false, true}) benchListing(pc, kernel, volume, directory, interleaved);
    });
    std::printf("\nGet attributes (INT 2Fh AX=110Fh) through the redirector, at depths 1 to 5\n");
    installed = installed && withMorvane(built, benchLookups);
    return installed ? 0 : 1;
}
