// morvane cat IMAGE [VOLUME:]PATH: a file's bytes on standard output.
#include <unistd.h>

#include "commands.h"
#include "read_stats.h"
#include "volume_session.h"

namespace morvane {

int runCat(const CommonOptions& common, const CatOptions& options)
{
    VolumeSession session;
    Entry entry{};
    if (!session.openTarget(common, options.image, options.target, entry)) return exitFailure;
    if (entry.isDirectory()) {
        session.complainAbout(session.typedPath() + ": is a directory");
        return exitFailure;
    }
    resetReadStats(session.machine());
    std::string writeError;
    auto toStandardOutput = [&](const uint8_t* bytes, size_t count) {
        return writeAll(STDOUT_FILENO, bytes, count, writeError);
    };
    uint64_t delivered = 0;
    bool complete = session.reader().read(entry, toStandardOutput, delivered);
    if (!writeError.empty()) {
        complain("standard output: " + writeError);
    } else if (!complete) {
        std::string why = session.problemSummary();
        session.complainAbout(session.typedPath() + ": " + (why.empty() ? "read error" : why));
    }
    if (options.stats) reportReadStats(session.machine(), delivered);
    return complete ? exitOk : exitFailure;
}

}  // namespace morvane
