// The commands. Each but check returns the program's exit status: 0 on success,
// 1 after any error (each told in one line on standard error).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry.h"

namespace morvane {

constexpr int exitOk = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

struct CommonOptions {
    std::optional<Geometry> geometry;  // --geometry: for every image
    std::optional<uint16_t> codePage;  // --codepage: instead of the volume's own
};

struct InfoOptions {
    std::vector<std::string> images;
    bool json = false;
};

struct LsOptions {
    std::vector<std::string> images;
    std::vector<std::string> targets;  // [VOLUME:]PATH...; none: the root
    bool longFormat = false;
    bool recursive = false;
    bool json = false;
    bool eas = false;  // --ea: each entry's extended attributes
};

struct CatOptions {
    std::vector<std::string> images;
    std::vector<std::string> targets;
    bool stats = false;
};

struct GetOptions {
    std::vector<std::string> images;
    std::vector<std::string> sources;  // [VOLUME:]PATH...
    std::string destination;
    bool recursive = false;
    bool quiet = false;
    bool stats = false;
    bool noClobber = false;  // -n: leave existing files alone
    bool noPerms = false;    // --no-perms: 0666 less the umask, whatever MODE and read-only say
    bool xattrs = false;     // --xattrs: extended attributes as user. attributes
};

struct MountOptions {
    std::vector<std::string> images;
    std::string volume;  // empty: the first volume
    std::string mountPoint;
    bool foreground = false;
    bool directIo = false;
    bool stats = false;  // --stats: how the reads were served, on standard error at the end
};

// check: IMAGE... then an optional VOLUME: (volume is without the colon).
struct CheckOptions {
    std::vector<std::string> images;
    std::string volume;
    bool json = false;
    bool verbose = false;
};

int runInfo(const CommonOptions& common, const InfoOptions& options);
int runLs(const CommonOptions& common, const LsOptions& options);
int runCat(const CommonOptions& common, const CatOptions& options);
int runGet(const CommonOptions& common, const GetOptions& options);
// Exit status as fsck's: 0 clean, 1 notes or warnings, 4 errors, 8 the check failed.
int runCheck(const CommonOptions& common, const CheckOptions& options);
int runMount(const CommonOptions& common, const MountOptions& options);

// "morvane: " and the message, on standard error.
void complain(const std::string& message);

// Flushes standard output; false, after one line on standard error, when
// any of what was printed could not be written (a full disk, a closed pipe).
bool standardOutputWritten();

}  // namespace morvane
