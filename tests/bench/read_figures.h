// Figures of sequential reads, shared by the read benchmarks: BIOS calls per
// request, sectors per call (tree nodes apart) and sectors read per byte
// delivered, gathered request by request from the simulated disk's log.
#pragma once
#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hpfs/volume.h"
#include "mkhpfs/manifest.h"
#include "platform/host/bios_disks.h"

namespace bench {

constexpr uint16_t requestBytes = 32768;

struct Figures {
    uint32_t requests = 0;
    uint64_t calls = 0, sectors = 0, bytes = 0, nodeCalls = 0, nodeSectors = 0;
    uint32_t fewestCalls = 0xFFFFFFFFu, mostCalls = 0;

    // Adds one request: the BIOS reads it made and the bytes it delivered.
    void add(const mkhpfs::FileRecord& file, const VolumeRecord& volume, const std::vector<sim::DiskCall>& reads,
             uint32_t delivered);
};

inline bool isNodeRead(const mkhpfs::FileRecord& file, const VolumeRecord& volume, const sim::DiskCall& call)
{
    uint32_t sector = call.sector - volume.location.startSector;
    if (sector == file.fileNode) return true;
    return std::any_of(file.allocationNodes.begin(), file.allocationNodes.end(),
                       [&](const mkhpfs::AllocationNodeRecord& node) { return node.sector == sector; });
}

inline void Figures::add(const mkhpfs::FileRecord& file, const VolumeRecord& volume,
                         const std::vector<sim::DiskCall>& reads, uint32_t delivered)
{
    uint32_t count = static_cast<uint32_t>(reads.size());
    ++requests;
    calls += count;
    bytes += delivered;
    fewestCalls = std::min(fewestCalls, count);
    mostCalls = std::max(mostCalls, count);
    for (const sim::DiskCall& call : reads) {
        sectors += call.count;
        if (!isNodeRead(file, volume, call)) continue;
        ++nodeCalls;
        nodeSectors += call.count;
    }
}

inline void report(const mkhpfs::FileRecord& file, const Figures& f)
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

// The disk both benchmarks read: a contiguous 4 MB file and files of several
// hundred runs, apart and adjacent on the disk.
constexpr const char* benchDisk = R"(
disk d size=64M heads=16 spt=63 {
  partition hpfs name=bench {
    file CONTIG.BIN size=4M
    file FRAG400.BIN size=4M runs=400
    file ADJ400.BIN size=4M runs=400 adjacent
    file FRAG900.BIN size=4M runs=900
  }
}
)";

}  // namespace bench
