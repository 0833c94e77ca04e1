// Sequential reads of 32 KB requests through readFile on the simulated PC,
// over a contiguous file and over fragmented ones: BIOS calls per request,
// sectors per call, and sectors read per byte delivered (tree nodes
// included). The cursor is carried from one request to the next, as the
// open-file slot carries it.
//
//   build/tests/bench/read_bench
#include <stdio.h>

#include "hpfs/file_read.h"
#include "platform/heap.h"
#include "platform/simdos/program_runner.h"
#include "read_figures.h"
#include "test_disks.h"

namespace {

constexpr FarPtr destination = makeFarPtr(0x3000, 0x0000);

bench::Figures readWhole(sim::SimulatedPc& pc, const VolumeRecord& volume, const mkhpfs::FileRecord& file)
{
    bench::Figures f;
    ReadCursor cursor{file.fileNode, 0, file.size, 0, 0, 0};
    for (;;) {
        pc.disks().resetLog();
        uint16_t got = readFile(volume, cursor, destination, bench::requestBytes);
        if (got == 0) break;
        f.add(file, volume, pc.disks().reads(), got);
    }
    if (cursor.position != file.size || heap::liveBlockCount() != 0) printf("  READ INCOMPLETE\n");
    return f;
}

}  // namespace

int main()
{
    auto built = testdisks::build(bench::benchDisk);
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
        bench::report(file, readWhole(pc, volume, file));
    return 0;
}
