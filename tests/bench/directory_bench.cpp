// Counts, never times: what listing a directory and looking up a path cost
// in DirectoryNode reads, FileNode reads, BIOS calls and sectors, on a
// builder disk on the simulated PC; and what a missing name costs when DOS's
// upper-case table makes the lookup search the whole directory.
//
// Listings go through find first and find next as DOS drives them (only the
// search data block kept between requests): once with the one-entry cache
// kept beside it, as the find handlers keep it, and once with that cache
// emptied before every find next (the sector cache still serves the nodes).
#include <cstdio>
#include <string>
#include <vector>

#include "bench_disk.h"
#include "directory_names.h"
#include "dos_search.h"
#include "hpfs/case_folding.h"
#include "hpfs/lookup.h"
#include "mounted_volume.h"
#include "platform/heap.h"
#include "platform/simdos/file_name_tables.h"
#include "read_cost.h"

namespace {

using bench::ReadCost;

ReadCost costSinceReset(testdisks::MountedVolume& disks) { return bench::costOf(disks.pc().disks().reads()); }

// Lists the directory; prints the totals, the averages per find next and
// per entry listed, and the dearest single find next.
void benchListing(testdisks::MountedVolume& disks, const std::string& directory, bool keepCache)
{
    dirtest::LastSearch last;
    dirtest::DosSearch search(disks.volume(), last, keepCache);
    size_t calls = 0, entries = 0, dearestNodes = 0;
    ReadCost total;
    disks.resetReads();
    std::optional<std::string> name = search.first(directory + "\\????????.???", 0x37);
    ReadCost first = costSinceReset(disks);
    while (name && calls < dirtest::searchLimit) {
        ++entries;
        disks.resetReads();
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

void benchLookup(testdisks::MountedVolume& disks, int depth, const std::string& path)
{
    disks.resetReads();
    EntryBuffer buffer;
    DirEntry* entry = resolvePath(disks.volume(), path.c_str(), PathRule::anyEntry, buffer);
    ReadCost cost = costSinceReset(disks);
    buffer.reset();
    std::printf("depth %d  %-24s %s: %2zu DirectoryNodes, %zu FileNodes, %2zu BIOS calls, %2zu sectors\n", depth,
                path.c_str(), entry ? "found  " : "MISSING", cost.directoryNodes, cost.fileNodes, cost.biosCalls,
                cost.sectors);
}

// Depth k: k components, through k - 1 directories to a directory and to a
// file.
void benchLookups(testdisks::MountedVolume& disks)
{
    std::string directories;
    for (int depth = 1; depth <= 5; ++depth) {
        benchLookup(disks, depth, directories + "L" + std::to_string(depth));
        benchLookup(disks, depth, directories + "F150.DAT");
        directories += "L" + std::to_string(depth) + "\\";
    }
}

// A name that is not there, once with no DOS table (the descent alone) and
// once with FreeDOS's (a plain E or A may stand for an accented byte, so the
// descent is followed by the search of the whole tree).
void benchMissingName(testdisks::MountedVolume& disks, const std::string& path)
{
    const sim::FileNameTable freeDos = sim::freeDosFileNameTable();
    for (bool withTable : {false, true}) {
        if (withTable)
            keepDosUpperCaseTable(freeDos.data());
        else
            forgetDosUpperCaseTable();
        disks.resetReads();
        EntryBuffer buffer;
        DirEntry* entry = resolvePath(disks.volume(), path.c_str(), PathRule::anyEntry, buffer);
        ReadCost cost = costSinceReset(disks);
        buffer.reset();
        std::printf("%-14s %-16s %s: %4zu DirectoryNodes, %4zu BIOS calls, %5zu sectors\n", path.c_str(),
                    withTable ? "FreeDOS's table" : "no DOS table", entry ? "found  " : "missing", cost.directoryNodes,
                    cost.biosCalls, cost.sectors);
    }
    forgetDosUpperCaseTable();
}

}  // namespace

int main()
{
    testdisks::MountedVolume disks(testdisks::build(bench::directoryBenchDisk), testdisks::MountedVolume::allVolumes);
    std::printf("Listing with ????????.??? and mask 37h (one DirectoryNode = 4 sectors in one BIOS call)\n");
    for (const char* directory : {"BIG", "WIDE", "L1"})
        for (bool keepCache : {true, false}) benchListing(disks, directory, keepCache);
    std::printf("\nPath lookups (every directory on the way, the root included: 300 files in two levels)\n");
    benchLookups(disks);
    std::printf("\nA missing name in a directory of several levels\n");
    for (const char* path : {"BIG\\NOPE.DAT", "WIDE\\NOPE.DAT"}) benchMissingName(disks, path);
    return 0;
}
