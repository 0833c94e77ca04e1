// Counts, never times: what listing a directory and looking up a path cost
// in DirectoryNode reads, FileNode reads, BIOS calls and sectors, on a
// builder disk on the simulated PC.
//
// Listings go through find first and find next as DOS drives them (only the
// search data block kept between requests): once with the one-entry cache
// kept beside it, as the find handlers keep it, and once with that cache
// emptied before every find next (the sector cache still serves the nodes).
#include <cstdio>
#include <string>
#include <vector>

#include "bench_disk.h"
#include "read_cost.h"
#include "dos_search.h"
#include "hpfs/lookup.h"
#include "mounted_volumes.h"
#include "platform/heap.h"

namespace {


using bench::ReadCost;

ReadCost costSinceReset(dirtest::MountedVolumes& disks) { return bench::costOf(disks.pc().disks().reads()); }

// Lists the directory; prints the totals, the averages per find next and
// per entry listed, and the dearest single find next.
void benchListing(dirtest::MountedVolumes& disks, const std::string& directory, bool keepCache)
{
    dirtest::LastSearch last;
    dirtest::DosSearch search(disks.volume(), last, keepCache);
    size_t calls = 0, entries = 0, dearestNodes = 0;
    ReadCost total;
    disks.resetCounts();
    std::optional<std::string> name = search.first(directory + "\\????????.???", 0x37);
    ReadCost first = costSinceReset(disks);
    while (name && calls < dirtest::searchLimit) {
        ++entries;
        disks.resetCounts();
        name = search.next();
        ReadCost step = costSinceReset(disks);
        ++calls;
        total += step;
        if (step.directoryNodes > dearestNodes) dearestNodes = step.directoryNodes;
    }
    const mkhpfs::DirectoryRecord& record = disks.directory(directory);
    std::printf("%-5s %d levels %5zu entries  cache %-7s  find first: %zu nodes, %zu BIOS calls;"
                "  %5zu find next: %5zu nodes, %5zu BIOS calls, %6zu sectors;"
                "  per find next %.3f nodes, %.3f calls, %.2f sectors; per entry %.3f nodes; dearest %zu nodes\n",
                directory.c_str(), record.levels, entries, keepCache ? "kept" : "emptied", first.directoryNodes,
                first.biosCalls, calls, total.directoryNodes, total.biosCalls, total.sectors,
                static_cast<double>(total.directoryNodes) / calls, static_cast<double>(total.biosCalls) / calls,
                static_cast<double>(total.sectors) / calls, static_cast<double>(total.directoryNodes) / entries,
                dearestNodes);
    if (heap::liveBlockCount() != 0) std::printf("  heap not balanced!\n");
}

void benchLookup(dirtest::MountedVolumes& disks, int depth, const std::string& path)
{
    disks.resetCounts();
    void* buffer = nullptr;
    DirEntry* entry = resolvePath(disks.volume(), path.c_str(), false, false, buffer);
    ReadCost cost = costSinceReset(disks);
    releaseBuffer(buffer);
    std::printf("depth %d  %-24s %s: %2zu DirectoryNodes, %zu FileNodes, %2zu BIOS calls, %2zu sectors\n", depth,
                path.c_str(), entry ? "found  " : "MISSING", cost.directoryNodes, cost.fileNodes, cost.biosCalls,
                cost.sectors);
}

// Depth k: k components, through k - 1 directories to a directory and to a
// file.
void benchLookups(dirtest::MountedVolumes& disks)
{
    std::string directories;
    for (int depth = 1; depth <= 5; ++depth) {
        benchLookup(disks, depth, directories + "L" + std::to_string(depth));
        benchLookup(disks, depth, directories + "F150.DAT");
        directories += "L" + std::to_string(depth) + "\\";
    }
}

}  // namespace

int main()
{
    dirtest::MountedVolumes disks(testdisks::build(bench::directoryBenchDisk));
    std::printf("Listing with ????????.??? and mask 37h (one DirectoryNode = 4 sectors in one BIOS call)\n");
    for (const char* directory : {"BIG", "WIDE", "L1"})
        for (bool keepCache : {true, false}) benchListing(disks, directory, keepCache);
    std::printf("\nPath lookups (every directory on the way, the root included: 300 files in two levels)\n");
    benchLookups(disks);
    return 0;
}
