// The DOS session of one fuzz execution, made through the simulated DOS
// kernel exactly as DOS makes its calls: on every drive MORVANE took, the
// disk space and the label probe, then every directory reachable from the
// root (bounded): find first and find next over it (once more after the
// last, then a search for one name alone, and a step of another search of
// the first drive's root kept in a second DTA, so that searches and volumes
// interleave), change directory into it and get the attributes of every
// entry; then every file found opened,
// read whole in odd-sized pieces, read again after seeks from the end,
// opened with extended open, committed and closed; and requests that must
// fail (names that do not exist, a directory opened) or be refused (every
// writing request).
#pragma once
#include <cstdint>

#include "fuzz_input.h"
#include "platform/simdos/dos_kernel.h"
#include "request_watch.h"

namespace fuzzcase {

struct CrawlLimits {
    uint32_t requests = 900;    // in the whole session
    uint16_t directories = 24;  // per drive
    uint16_t entriesPerListing = 90;
    uint8_t depth = 9;    // directories below the root
    uint16_t files = 40;  // per drive
    uint32_t bytesPerFile = 96 * 1024;
    uint16_t readsPerFile = 48;
};

void crawlDrives(sim::SimulatedPc& pc, sim::DosKernel& kernel, RequestWatch& watch, const SessionOptions& options,
                 const CrawlLimits& limits = CrawlLimits{});

}  // namespace fuzzcase
