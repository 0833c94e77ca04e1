// The libFuzzer target over the whole driver (see fuzz_case.h). An oracle
// that fails prints what it saw and aborts, which libFuzzer keeps as a crash
// with its input.
#include <cstdio>
#include <cstdlib>

#include "fuzz_case.h"
#include "seed_volumes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzcase::seedDisks();  // built once, before the first input
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzcase::runCase(data, size, [](const std::string& message) {
        std::fprintf(stderr, "MORVANE fuzz oracle: %s\n", message.c_str());
        std::abort();
    });
    return 0;
}
