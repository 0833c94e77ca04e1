/*
 * Carries one fuzz input from raw bytes to a summary. The decoded input picks a seed disk and its
 * patches, a fresh simulated PC gets that disk, the driver is installed, and its drives are
 * crawled only if it stayed resident. The disk must be attached before the installation, which
 * looks for volumes on it. One RequestWatch spans both phases and reports through the caller's
 * sink.
 */
#include "fuzz_case.h"

#include <memory>

#include "drive_crawl.h"
#include "fuzz_input.h"
#include "hpfs/volume.h"
#include "patched_disk.h"
#include "platform/heap.h"
#include "platform/simdos/dos_kernel.h"
#include "platform/simdos/program_runner.h"
#include "platform/simdos/simulated_pc.h"
#include "seed_volumes.h"

namespace fuzzcase {
namespace {

sim::DosConfig dosFor(const SessionOptions& options)
{
    sim::DosConfig dos;
    dos.version = options.dos3 ? sim::DosVersion{3, 30} : sim::DosVersion{5, 0};
    // Eight letters with the first two taken leave C: to H: for volumes.
    dos.lastDrive = 8;
    dos.driveFlags = {0x4000, 0x4000};
    // Only E: free: a second volume gets no drive.
    if (options.oneFreeDrive) {
        dos.lastDrive = 5;
        dos.driveFlags = {0x4000, 0x4000, 0x4000, 0x4000};
    }
    return dos;
}

void attachDisk(sim::SimulatedPc& pc, const SeedDisk& seed, const FuzzInput& input)
{
    const mkhpfs::DiskManifest& manifest = seed.built->manifest.disks.at(0);
    // Shares ownership of the whole built seed while pointing at its first image, so the image is
    // neither copied nor freed while the disk holds it.
    std::shared_ptr<const mkhpfs::DiskImage> image(seed.built, &seed.built->images.at(0));
    sim::HardDisk& disk = pc.disks().attach(std::make_unique<PatchedDisk>(image, input.patches),
                                            {manifest.sectorsPerTrack, manifest.heads});
    for (uint64_t sector : manifest.unreadableSectors) disk.failReadsAt(static_cast<uint32_t>(sector));
    for (const Patch& patch : input.patches)
        if (patch.failsReads) disk.failReadsAt(patch.sector);
}

}  // namespace

CaseSummary runCase(const uint8_t* data, size_t size, const FailureSink& fail)
{
    const FuzzInput input = decodeInput(data, size);
    const SeedDisk& seed = seedDisks().at(input.seed);
    sim::SimulatedPc pc(dosFor(input.options));
    attachDisk(pc, seed, input);
    RequestWatch watch(pc, fail);

    CaseSummary summary;
    summary.seed = input.seed;
    watch.beginInstallation();
    const sim::RunResult run = sim::runMorvane(pc);
    watch.endInstallation();
    summary.resident = run.resident;
    summary.volumes = volumeCount;
    summary.standardOutput = run.standardOutput;
    if (run.resident) {
        watch.watchRequests();
        sim::RedirectorCall installationCheck;
        installationCheck.function = 0x00;
        pc.dos().issueRedirectorCall(installationCheck);
        sim::DosKernel kernel(pc);
        kernel.setRecordWrites(false);
        crawlDrives(pc, kernel, watch, input.options);
    }
    // Filled in on both paths, so an installation that did not stay resident still yields a
    // summary.
    summary.requests = watch.requestCount();
    summary.sectorsRead = watch.sectorsRead();
    summary.heapPeak = heap::peakBytesAboveBase();
    summary.consoleLines = pc.console().lines();
    return summary;
}

}  // namespace fuzzcase
