// morvane cat IMAGE... [VOLUME:]PATH...: the files' bytes on standard
// output, one after another; wildcards in a path's last component bring
// every file that matches.
#include <unistd.h>

#include "commands.h"
#include "read_stats.h"
#include "volume_session.h"

namespace morvane {
namespace {

enum class Outcome { Copied, Failed, OutputFailed };

Outcome catFile(VolumeSession& session, const Located& file, uint64_t& delivered)
{
    if (file.entry.isDirectory()) {
        session.complainAbout((file.path.empty() ? "/" : file.path) + ": is a directory");
        return Outcome::Failed;
    }
    std::string writeError;
    // A failed write leaves its reason in writeError, which lets the code below tell an output
    // failure from a read failure.
    auto toStandardOutput = [&](const uint8_t* bytes, size_t count) {
        return writeAll(STDOUT_FILENO, bytes, count, writeError);
    };
    uint64_t got = 0;
    bool complete = session.reader().read(file.entry, toStandardOutput, got);
    // Bytes read before a failure count as well.
    delivered += got;
    // Tested before complete, because a failed write is no fault of the file and must end the
    // whole run.
    if (!writeError.empty()) {
        complain("standard output: " + writeError);
        return Outcome::OutputFailed;
    }
    if (complete) return Outcome::Copied;
    std::string why = session.problemSummary();
    session.complainAbout(file.path + ": " + (why.empty() ? "read error" : why));
    return Outcome::Failed;
}

}  // namespace

int runCat(const CommonOptions& common, const CatOptions& options)
{
    VolumeSession session;
    if (!session.open(common, options.images)) return exitFailure;
    // Reset after opening, so that the statistics leave out what opening the volume read.
    resetReadStats(session.machine());
    bool failed = false;
    uint64_t delivered = 0;
    for (const std::string& target : options.targets) {
        std::vector<Located> files;
        // expand stands on the left so that it runs even after an earlier failure; the files it
        // did find are still copied.
        failed = !session.expand(target, files) || failed;
        for (const Located& file : files) {
            Outcome outcome = catFile(session, file, delivered);
            // Later files would go to the same output, so nothing more is tried and no statistics
            // are reported.
            if (outcome == Outcome::OutputFailed) return exitFailure;
            failed = failed || outcome == Outcome::Failed;
        }
    }
    if (options.stats) reportReadStats(session.machine(), delivered);
    return failed ? exitFailure : exitOk;
}

}  // namespace morvane
