// morvane get [-r] [-q] [-n] IMAGE... [VOLUME:]PATH... DEST: copies files,
// and with -r whole trees, out of the images with their names as UTF-8 and
// their modification times. Each source is planned first (every directory
// listed), so that the progress bar knows the bytes to come; directories
// get their times after their contents are written.
//
// A file is written under a temporary name in its directory and renamed
// when it is whole, with its time, permissions and extended attributes
// set, so that a failed or interrupted copy leaves nothing behind (SIGINT
// and SIGTERM remove the temporary file before the program ends).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <set>

#include "commands.h"
#include "extended_attributes.h"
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

// The temporary file being written, for the signal handler to remove.
char temporaryPath[PATH_MAX + 1];
volatile sig_atomic_t temporaryPathSet = 0;

void removeTemporaryAndDie(int signal)
{
    if (temporaryPathSet) ::unlink(temporaryPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void rememberTemporary(const std::string& path)
{
    temporaryPathSet = 0;
    std::strncpy(temporaryPath, path.c_str(), PATH_MAX);
    temporaryPathSet = 1;
}

void forgetTemporary() { temporaryPathSet = 0; }

std::string directoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

mode_t currentUmask()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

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
    Copier(VolumeSession& session, const GetOptions& options)
        : session_(session),
          options_(options),
          umask_(currentUmask())
    {}

    bool failed() const { return failed_; }
    uint64_t bytesCopied() const { return copied_; }

    // Plans one source; target is what it becomes on the host.
    void plan(const Entry& entry, const std::string& source, const std::string& target)
    {
        Plan p{&session_.volume(), {}, {}, 0};
        add(p, entry, source, target);
        plans_.push_back(std::move(p));
    }

    // The entry's name for the host, with a warning when it had to be
    // shortened.
    std::string hostName(const std::string& source, const Entry& entry)
    {
        std::string name = session_.hostNameOf(entry);
        if (name != session_.nameOf(entry))
            session_.complainAbout(source + ": the name takes more than 255 bytes in UTF-8; written as " + name);
        return name;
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
        if (!seen_.insert(entry.fileNode.value).second) {
            fail(source + ": the directory holds itself; copied once");
            return;
        }
        p.directories.push_back(CopyJob{entry, source, target});
        std::vector<Entry> children;
        bool complete = session_.reader().list(entry, children);
        std::string why = session_.problemSummary();
        if (!complete || !why.empty())
            fail(source + ": the directory cannot be read whole" + (why.empty() ? "" : " (" + why + ")"));
        for (const Entry& child : children) {
            std::string name = session_.nameOf(child);
            std::string childSource = source == "/" ? name : source + "/" + name;
            add(p, child, childSource, joinedPath(target, hostName(childSource, child)));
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
        if (options_.noClobber && exists(f.target)) return;
        std::string temporary = directoryOf(f.target) + "/.morvane-XXXXXX";
        rememberTemporary(temporary);
        int fd = ::mkstemp(temporaryPath);
        if (fd < 0) {
            forgetTemporary();
            complain(f.target + ": cannot create: " + systemError());
            failed_ = true;
            return;
        }
        temporary = temporaryPath;
        std::string writeError;
        auto toFile = [&](const uint8_t* bytes, size_t count) {
            if (!writeAll(fd, bytes, count, writeError)) return false;
            progress.advance(count);
            return true;
        };
        uint64_t delivered = 0;
        bool complete = session_.reader().read(f.entry, toFile, delivered);
        copied_ += delivered;
        if (complete && writeError.empty()) finishFile(fd, f, writeError);
        if (::close(fd) != 0 && writeError.empty()) writeError = systemError();
        if (complete && writeError.empty() && putInPlace(temporary, f.target, writeError)) {
            forgetTemporary();
            return;
        }
        ::unlink(temporary.c_str());
        forgetTemporary();
        progress.finish();
        if (!writeError.empty()) {
            complain(f.target + ": cannot write: " + writeError);
        } else {
            std::string why = session_.problemSummary();
            fail(f.source + ": " + (why.empty() ? "read error" : why) + "; nothing written");
        }
        failed_ = true;
    }

    // Time, permissions and extended attributes of a whole file.
    void finishFile(int fd, const CopyJob& f, std::string& error)
    {
        std::vector<ExtendedAttribute> attributes;
        if ((!options_.noPerms || options_.xattrs) && f.entry.eaBytes != 0) {
            std::vector<std::string> problems;
            readExtendedAttributes(session_.volume(), f.entry, attributes, problems);
            for (const std::string& p : problems) session_.complainAbout(f.source + ": " + p);
            session_.tellProblems();
        }
        mode_t mode = 0666 & ~umask_;
        if (!options_.noPerms) {
            if (std::optional<uint32_t> bits = modePermissions(attributes)) mode = static_cast<mode_t>(*bits & 0777);
            if ((f.entry.attributes & attributeReadOnly) != 0) mode &= ~static_cast<mode_t>(0222);
        }
        if (::fchmod(fd, mode) != 0) error = systemError();
        if (options_.xattrs) writeAttributes(fd, f, attributes);
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(f.entry.writeTime), 0}};
        if (error.empty() && ::futimens(fd, times) != 0) error = systemError();
    }

    void writeAttributes(int fd, const CopyJob& f, const std::vector<ExtendedAttribute>& attributes)
    {
        for (const ExtendedAttribute& a : attributes) {
            std::string name = "user." + session_.codec().toUtf8(a.name);
            if (::fsetxattr(fd, name.c_str(), a.value.data(), a.value.size(), 0) == 0) continue;
            if (errno == ENOTSUP) {
                if (!xattrsRefused_)
                    complain(directoryOf(f.target) + ": takes no extended attributes; copied without them");
                xattrsRefused_ = true;
                return;
            }
            complain(f.target + ": cannot set extended attribute " + name + ": " + systemError());
            failed_ = true;
        }
    }

    // The temporary file becomes the target; with -n only where no file
    // of that name has appeared meanwhile.
    bool putInPlace(const std::string& temporary, const std::string& target, std::string& error)
    {
        if (!options_.noClobber) {
            if (::rename(temporary.c_str(), target.c_str()) == 0) return true;
            error = systemError();
            return false;
        }
        if (::link(temporary.c_str(), target.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return true;
        }
        if (errno == EEXIST) {  // a file of that name appeared meanwhile: left alone, as -n says
            ::unlink(temporary.c_str());
            return true;
        }
        error = systemError();
        return false;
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
    mode_t umask_;
    bool xattrsRefused_ = false;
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
    if (!session.open(common, options.images)) return exitFailure;
    std::signal(SIGINT, removeTemporaryAndDie);
    std::signal(SIGTERM, removeTemporaryAndDie);
    // Several sources, an existing directory or a trailing slash: the
    // sources go into DEST. Otherwise the one source becomes DEST.
    const std::string& dest = options.destination;
    bool wildcards = false;
    for (const std::string& source : options.sources)
        wildcards = wildcards || source.find_first_of("*?") != std::string::npos;
    bool intoDirectory = options.sources.size() > 1 || wildcards || isDirectory(dest) || dest.back() == '/';
    if (intoDirectory && !makeDestination(dest)) return exitFailure;
    Copier copier(session, options);
    bool failed = false;
    for (const std::string& source : options.sources) {
        std::vector<Located> found;
        failed = !session.expand(source, found) || failed;
        for (const Located& item : found) {
            const Entry& entry = item.entry;
            // A volume's root brings its contents, not a directory of its own.
            std::string host =
                !intoDirectory || entry.isRoot ? dest : joinedPath(dest, copier.hostName(item.path, entry));
            copier.plan(entry, entry.isRoot ? "/" : item.path, host);
        }
    }
    copier.copyAll();
    if (options.stats) reportReadStats(session.machine(), copier.bytesCopied());
    return failed || copier.failed() ? exitFailure : exitOk;
}

}  // namespace morvane
