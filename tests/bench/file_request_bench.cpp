// Sequential reads of 32 KB requests through the dispatcher: MORVANE resident
// on the simulated PC, each file opened and read to its end with read
// requests (INT 2Fh AX=1108h) made the way DOS makes them. BIOS calls per
// request, sectors per call and sectors read per byte delivered, over a
// contiguous 4 MB file and over files of several hundred runs; the open and
// the close are left out of the figures.
//
//   build/tests/bench/file_request_bench
#include <stdio.h>

#include "platform/heap.h"
#include "platform/simdos/dos_kernel.h"
#include "platform/simdos/program_runner.h"
#include "read_figures.h"
#include "test_disks.h"

namespace {

constexpr uint16_t sftIndex = 5;

bench::Figures readWhole(sim::SimulatedPc& pc, sim::DosKernel& kernel, const VolumeRecord& volume,
                         const mkhpfs::FileRecord& file)
{
    bench::Figures f;
    sim::DosReply open = kernel.openFile("D:\\" + file.path, 0x00, sftIndex);
    if (open.failed) {
        printf("  OPEN FAILED: error %u\n", open.error);
        return f;
    }
    uint64_t delivered = 0;
    for (;;) {
        pc.disks().resetLog();
        sim::DosReply read = kernel.readFile(sftIndex, bench::requestBytes);
        if (read.failed || read.data.empty()) break;
        f.add(file, volume, pc.disks().reads(), static_cast<uint32_t>(read.data.size()));
        delivered += read.data.size();
    }
    kernel.closeFile(sftIndex);
    if (delivered != file.size || heap::liveBlockCount() != 0) printf("  READ INCOMPLETE\n");
    return f;
}

}  // namespace

int main()
{
    auto built = testdisks::build(bench::benchDisk);
    sim::DosConfig dos;
    dos.driveFlags = {0x4000, 0x4000, 0x4000};
    sim::SimulatedPc pc(dos);
    testdisks::attach(pc, built);
    if (!sim::runMorvane(pc).resident) {
        printf("MORVANE did not stay resident\n");
        return 1;
    }
    sim::DosKernel kernel(pc);
    kernel.setRecordWrites(false);
    printf("Through the dispatcher, %s, MORVANE on D:\n\n", kernel.personality().name().c_str());
    for (const mkhpfs::FileRecord& file : built->manifest.volumes.at(0).files)
        bench::report(file, readWhole(pc, kernel, volumeTable[0], file));
    return 0;
}
