// morvane cat IMAGE [VOLUME:]PATH: a file's bytes on standard output.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commands.h"
#include "read_stats.h"
#include "volume_session.h"

namespace morvane {

int runCat(const CommonOptions& common, const CatOptions& options)
{
    VolumeSession session;
    if (!session.open(common, options.image)) return exitFailure;
    Target target = splitTarget(options.target);
    if (!session.select(target)) return exitFailure;
    Entry entry{};
    if (!session.lookUp(target.path, entry)) return exitFailure;
    if (entry.isDirectory()) {
        session.complainAbout(target.path + ": is a directory");
        return exitFailure;
    }
    resetReadStats(session.machine());
    std::string writeError;
    auto toStandardOutput = [&](const uint8_t* bytes, size_t count) {
        while (count > 0) {
            ssize_t written = ::write(STDOUT_FILENO, bytes, count);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                writeError = std::strerror(errno);
                return false;
            }
            bytes += written;
            count -= static_cast<size_t>(written);
        }
        return true;
    };
    uint64_t delivered = 0;
    bool complete = session.reader().read(entry, toStandardOutput, delivered);
    if (!writeError.empty()) {
        complain("standard output: " + writeError);
    } else if (!complete) {
        std::string why = session.problemSummary();
        session.complainAbout(target.path + ": " + (why.empty() ? "read error" : why));
    }
    if (options.stats) reportReadStats(session.machine(), delivered);
    return complete ? exitOk : exitFailure;
}

}  // namespace morvane
