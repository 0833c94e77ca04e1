// Every kept input of the fuzz target run through the same execution and
// oracles: the corpus (inputs that each reached something new) and the
// regression inputs (each once made an oracle fail; the fix is named in the
// file's name). In the sanitizer build the fuzz target replays them too,
// under AddressSanitizer and UBSan.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "fuzz_case.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsIn(const std::string& folder)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(MORVANE_FUZZ_DIR) / folder))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct OracleFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The highest heap top any replayed input reached.
uint16_t deepestHeapUse = 0;

void replay(const std::string& folder)
{
    const std::vector<fs::path> files = inputsIn(folder);
    ASSERT_FALSE(files.empty()) << "no inputs in " << folder;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<uint8_t> input = bytesOf(file);
        try {
            fuzzcase::CaseSummary summary = fuzzcase::runCase(
                input.data(), input.size(), [](const std::string& message) { throw OracleFailure(message); });
            deepestHeapUse = std::max(deepestHeapUse, summary.heapPeak);
        } catch (const OracleFailure& failure) {
            ADD_FAILURE() << failure.what();
        }
    }
}

TEST(FuzzReplay, EveryRegressionInputPassesTheOracles) { replay("regressions"); }

TEST(FuzzReplay, EveryCorpusInputPassesTheOracles)
{
    replay("corpus");
    std::printf("deepest heap use of the replayed inputs: %u bytes\n", deepestHeapUse);
}

}  // namespace
