// Sequential reads of 32 KB requests through readFile on the simulated PC,
// over a contiguous file and over fragmented ones: BIOS calls per request,
// sectors per call, and sectors read per byte delivered (tree nodes
// included). The cursor is carried from one request to the next, as the
// open-file slot carries it.
//
//   build/tests/bench/read_bench
#include <stdio.h>

#include <algorithm>
#include <string>

#include "hpfs/file_read.h"
#include "platform/heap.h"
#include "platform/host/program_runner.h"
#include "test_disks.h"

namespace {

constexpr uint16_t requestBytes = 32768;
constexpr FarPtr destination = makeFarPtr(0x3000, 0x0000);

struct Figures {
    uint32_t requests = 0;
    uint64_t calls = 0, sectors = 0, bytes = 0, nodeCalls = 0, nodeSectors = 0;
    uint32_t fewestCalls = 0xFFFFFFFFu, mostCalls = 0;
};

bool isNodeRead(const mkhpfs::FileRecord& file, const VolumeRecord& volume, const sim::DiskCall& call)
{
    uint32_t sector = call.sector - volume.location.startSector;
    if (sector == file.fileNode) return true;
    return std::any_of(file.allocationNodes.begin(), file.allocationNodes.end(),
                       [&](const mkhpfs::AllocationNodeRecord& node) { return node.sector == sector; });
}

Figures readWhole(sim::SimulatedPc& pc, const VolumeRecord& volume, const mkhpfs::FileRecord& file)
{
    Figures f;
    ReadCursor cursor{file.fileNode, 0, file.size, 0, 0, 0};
    for (;;) {
        pc.disks().resetLog();
        uint16_t got = readFile(volume, cursor, destination, requestBytes);
        if (got == 0) break;
        std::vector<sim::DiskCall> reads = pc.disks().reads();
        uint32_t calls = static_cast<uint32_t>(reads.size());
        ++f.requests;
        f.calls += calls;
        f.bytes += got;
        f.fewestCalls = std::min(f.fewestCalls, calls);
        f.mostCalls = std::max(f.mostCalls, calls);
        for (const sim::DiskCall& call : reads) {
            f.sectors += call.count;
            if (!isNodeRead(file, volume, call)) continue;
            ++f.nodeCalls;
            f.nodeSectors += call.count;
        }
    }
    if (cursor.position != file.size || heap::liveBlockCount() != 0) printf("  READ INCOMPLETE\n");
    return f;
}

void report(const mkhpfs::FileRecord& file, const Figures& f)
{
    printf("%-14s %8u bytes, %4zu runs, tree of %d levels\n", file.path.c_str(), file.size, file.runs.size(),
           file.treeLevels);
    printf("  %u requests of %u bytes: %llu BIOS calls (%llu for tree nodes), %.2f per request (%u to %u)\n",
           f.requests, requestBytes, static_cast<unsigned long long>(f.calls),
           static_cast<unsigned long long>(f.nodeCalls), double(f.calls) / f.requests, f.fewestCalls, f.mostCalls);
    printf("  %.2f sectors per call (%.2f per data call); %.6f sectors read per byte delivered"
           " (%.4f bytes read per byte)\n",
           double(f.sectors) / double(f.calls), double(f.sectors - f.nodeSectors) / double(f.calls - f.nodeCalls),
           double(f.sectors) / double(f.bytes), double(f.sectors) * 512 / double(f.bytes));
}

}  // namespace

int main()
{
    auto built = testdisks::build(R"(
disk d size=64M heads=16 spt=63 {
  partition hpfs name=bench {
    file CONTIG.BIN size=4M
    file FRAG400.BIN size=4M runs=400
    file ADJ400.BIN size=4M runs=400 adjacent
    file FRAG900.BIN size=4M runs=900
  }
}
)");
    sim::SimulatedPc pc;
    testdisks::attach(pc, built);
    sim::prepareProgram(pc);
    VolumeRecord volume{};
    volume.location = testdisks::locationOf(*built, 0);
    if (!mountVolume(volume)) {
        printf("the volume does not mount\n");
        return 1;
    }
    for (const mkhpfs::FileRecord& file : built->manifest.volumes.at(0).files)
        report(file, readWhole(pc, volume, file));
    return 0;
}
