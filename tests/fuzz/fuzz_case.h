// One execution of the fuzz target: the input's disk attached to a fresh
// simulated PC under the simulated DOS, MORVANE installed, and the DOS
// session of drive_crawl.h run over every drive it took, all under the
// oracles of request_watch.h. The fuzz target and the replay test share it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "request_watch.h"

namespace fuzzcase {

struct CaseSummary {
    size_t seed = 0;
    bool resident = false;
    uint16_t volumes = 0;
    uint32_t requests = 0;
    uint64_t sectorsRead = 0;
    uint16_t heapPeak = 0;                  // the heap's highest top, installation included
    std::string standardOutput;             // the installation's messages
    std::vector<std::string> consoleLines;  // every resident error line
};

CaseSummary runCase(const uint8_t* data, size_t size, const FailureSink& fail);

}  // namespace fuzzcase
