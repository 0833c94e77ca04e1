// morvane get [-r] [-q] IMAGE [VOLUME:]PATH... DEST: copies files, and with
// -r whole trees, out of the image with their names as UTF-8 and their
// modification times. Each source is planned first (every directory
// listed), so that the progress bar knows the bytes to come; directories
// get their times after their contents are written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "commands.h"
#include "progress.h"
#include "read_stats.h"
#include "volume_session.h"

namespace morvane {
namespace {

struct CopyJob {
    Entry entry;
    std::string source;  // the path on the volume, for messages
    std::string target;  // the path written
};

struct Plan {
    const Volume* volume;
    std::vector<CopyJob> directories;  // parents before their children
    std::vector<CopyJob> files;
    uint64_t bytes = 0;
};

std::string systemError() { return std::strerror(errno); }

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string joinedPath(const std::string& parent, const std::string& name)
{
    if (parent.empty()) return name;
    return parent.back() == '/' ? parent + name : parent + "/" + name;
}

class Copier {
public:
    Copier(VolumeSession& session, const GetOptions& options) : session_(session), options_(options) {}

    bool failed() const { return failed_; }
    uint64_t bytesCopied() const { return copied_; }

    // Plans one source; target is what it becomes on the host.
    void plan(const Entry& entry, const std::string& source, const std::string& target)
    {
        Plan p{&session_.volume(), {}, {}, 0};
        add(p, entry, source, target);
        plans_.push_back(std::move(p));
    }

    void copyAll()
    {
        uint64_t total = 0;
        for (const Plan& p : plans_) total += p.bytes;
        Progress progress(total, !options_.quiet && ::isatty(STDERR_FILENO));
        resetReadStats(session_.machine());
        for (const Plan& p : plans_) {
            session_.use(*p.volume);
            for (const CopyJob& d : p.directories) makeDirectory(d);
            for (const CopyJob& f : p.files)
                if (!underFailedDirectory(f.target)) copyFile(f, progress);
            // Children first: writing into a directory changes its time.
            for (auto d = p.directories.rbegin(); d != p.directories.rend(); ++d) setTime(*d);
        }
        progress.finish();
    }

private:
    void add(Plan& p, const Entry& entry, const std::string& source, const std::string& target)
    {
        if (!entry.isDirectory()) {
            p.files.push_back(CopyJob{entry, source, target});
            p.bytes += entry.size;
            return;
        }
        if (!options_.recursive) {
            fail(source + ": is a directory (use -r to copy it)");
            return;
        }
        if (!seen_.insert(entry.fileNode).second) {
            fail(source + ": the directory holds itself; copied once");
            return;
        }
        p.directories.push_back(CopyJob{entry, source, target});
        std::vector<Entry> children;
        bool complete = session_.reader().list(entry, children);
        std::string why = session_.problemSummary();
        if (!complete || !why.empty()) fail(source + ": the directory cannot be read whole" + (why.empty() ? "" : " (" + why + ")"));
        for (const Entry& child : children) {
            std::string name = session_.nameOf(child);
            add(p, child, source == "/" ? name : source + "/" + name, joinedPath(target, name));
        }
    }

    void makeDirectory(const CopyJob& d)
    {
        if (::mkdir(d.target.c_str(), 0777) == 0 || (errno == EEXIST && isDirectory(d.target))) return;
        complain(d.target + ": cannot create directory: " + systemError());
        failed_ = true;
        failedDirectories_.push_back(d.target + "/");
    }

    bool underFailedDirectory(const std::string& path) const
    {
        for (const std::string& d : failedDirectories_)
            if (path.compare(0, d.size(), d) == 0) return true;
        return false;
    }

    void copyFile(const CopyJob& f, Progress& progress)
    {
        int fd = ::open(f.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            complain(f.target + ": cannot create: " + systemError());
            failed_ = true;
            return;
        }
        std::string writeError;
        auto toFile = [&](const uint8_t* bytes, size_t count) {
            if (!writeAll(fd, bytes, count, writeError)) return false;
            progress.advance(count);
            return true;
        };
        uint64_t delivered = 0;
        bool complete = session_.reader().read(f.entry, toFile, delivered);
        copied_ += delivered;
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(f.entry.writeTime), 0}};
        if (complete && ::futimens(fd, times) != 0) writeError = systemError();
        if (::close(fd) != 0 && writeError.empty()) writeError = systemError();
        if (complete && writeError.empty()) return;
        progress.finish();
        if (!writeError.empty()) {
            complain(f.target + ": cannot write: " + writeError);
        } else {
            std::string why = session_.problemSummary();
            fail(f.source + ": " + (why.empty() ? "read error" : why) + "; nothing written");
        }
        ::unlink(f.target.c_str());
        failed_ = true;
    }

    void setTime(const CopyJob& d)
    {
        if (d.entry.isRoot || underFailedDirectory(d.target + "/")) return;
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(d.entry.writeTime), 0}};
        if (::utimensat(AT_FDCWD, d.target.c_str(), times, 0) != 0) {
            complain(d.target + ": cannot set its time: " + systemError());
            failed_ = true;
        }
    }

    void fail(const std::string& message)
    {
        session_.complainAbout(message);
        failed_ = true;
    }

    VolumeSession& session_;
    const GetOptions& options_;
    std::vector<Plan> plans_;
    std::set<uint32_t> seen_;
    std::vector<std::string> failedDirectories_;
    bool failed_ = false;
    uint64_t copied_ = 0;
};

// Creates the destination directory and any missing parents.
bool makeDestination(const std::string& path)
{
    std::string sofar;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        sofar = path.substr(0, i);
        if (sofar.empty() || isDirectory(sofar)) continue;
        if (::mkdir(sofar.c_str(), 0777) != 0 && !isDirectory(sofar)) {
            complain(sofar + ": cannot create directory: " + systemError());
            return false;
        }
    }
    return true;
}

}  // namespace

int runGet(const CommonOptions& common, const GetOptions& options)
{
    VolumeSession session;
    if (!session.open(common, options.image)) return exitFailure;
    // Several sources, an existing directory or a trailing slash: the
    // sources go into DEST. Otherwise the one source becomes DEST.
    const std::string& dest = options.destination;
    bool intoDirectory = options.sources.size() > 1 || isDirectory(dest) || dest.back() == '/';
    if (intoDirectory && !makeDestination(dest)) return exitFailure;
    Copier copier(session, options);
    bool failed = false;
    for (const std::string& source : options.sources) {
        Entry entry{};
        if (!session.locate(source, entry)) {
            failed = true;
            continue;
        }
        // A volume's root brings its contents, not a directory of its own.
        std::string host = !intoDirectory || entry.isRoot ? dest : joinedPath(dest, session.nameOf(entry));
        copier.plan(entry, entry.isRoot ? "/" : session.typedPath(), host);
    }
    copier.copyAll();
    if (options.stats) reportReadStats(session.machine(), copier.bytesCopied());
    return failed || copier.failed() ? exitFailure : exitOk;
}

}  // namespace morvane
