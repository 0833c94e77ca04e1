// morvane check [--json] [-v] IMAGE... [VOLUME:]: every structure of each
// HPFS volume read and checked, never written; fsck's exit status.
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "check_report.h"
#include "check_volumes.h"
#include "commands.h"

namespace morvane {
namespace {

// Higher than the 4 and 1 of exitStatusOf, so it wins where runCheck keeps the highest status.
// volumeRecord writes the same 8 as a literal, so the two must change together.
constexpr int exitCheckFailed = 8;

// -v lines, and the progress line on a terminal once a volume has taken
// half a second.
class CheckWatch : public check::CheckObserver {
public:
    CheckWatch(bool verbose, bool progress, FILE* verboseOut, const NameCodec& codec)
        : verbose_(verbose),
          progress_(progress),
          out_(verboseOut),
          codec_(codec),
          start_(Clock::now())
    {}
    ~CheckWatch() override { clear(); }

    void structureChecked(const char* what, uint32_t sector, const check::Owner& owner) override
    {
        if (!verbose_) return;
        std::string place = owner.place == check::Place::path ? pathText(owner.path, codec_) : "volume";
        std::fprintf(out_, "  checked  %s %u  %s\n", what, sector, place.c_str());
    }

    void progress(const check::CheckCounts& counts) override
    {
        // Redrawn progress would mix with the -v lines, so -v turns it off.
        if (!progress_ || verbose_) return;
        auto now = Clock::now();
        if (now - start_ < std::chrono::milliseconds(500) || now - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = now;
        // The carriage return goes back to the start of the line, so each draw covers the last
        // one; drawn_ then tells clear() that there is a line to erase.
        std::fprintf(stderr, "\rchecking: %llu directories, %llu files",
                     static_cast<unsigned long long>(counts.directories),
                     static_cast<unsigned long long>(counts.files));
        std::fflush(stderr);
        drawn_ = true;
    }

private:
    using Clock = std::chrono::steady_clock;
    void clear()
    {
        // ESC [K erases from the cursor to the end of the line. Without a draw nothing is written,
        // which keeps escape codes out of a redirected standard error.
        if (drawn_) std::fprintf(stderr, "\r\033[K");
    }

    bool verbose_, progress_;
    FILE* out_;
    const NameCodec& codec_;
    Clock::time_point start_, lastDraw_;
    bool drawn_ = false;
};

// The code page the names are shown in: the volume's, else 850.
uint16_t shownCodePage(const CommonOptions& common, const check::VolumeCheck& result)
{
    // --codepage wins over the volume's own page; 850 stands in when result.codePage is 0, also
    // for a volume that was not checked.
    if (common.codePage) return *common.codePage;
    return result.codePage != 0 ? result.codePage : 850;
}

bool openImages(const std::vector<std::string>& paths, std::vector<CheckedImage>& images)
{
    for (const std::string& path : paths) {
        std::string error;
        CheckedImage checked;
        checked.image = MappedImage::open(path, error);
        if (!checked.image) {
            complain(error);
            return false;
        }
        // ImageSectors keeps a reference to the MappedImage, which stays valid when checked is
        // moved into the vector: the unique_ptr moves, the object it owns stays at its address.
        checked.sectors = std::make_unique<ImageSectors>(*checked.image);
        images.push_back(std::move(checked));
    }
    return true;
}

// Below 0, so it never raises runCheck's status, and distinct from 0, so the volume does not count
// as checked.
constexpr int passedOver = -1;

// The volume's result, shown; its exit status, or passedOver for a
// partition of another file system.
int checkOne(const CommonOptions& common, const CheckOptions& options, const CheckedImage& image,
             const VolumePlace& place, nlohmann::ordered_json& records)
{
    VolumeHeading heading{image.image->path(), place.number, place.start, place.sectors};
    // The volume's code page is known only after the check, so the -v lines use --codepage or 850,
    // while the report below may use another.
    NameCodec watchCodec(common.codePage.value_or(850));
    check::VolumeCheck result;
    {
        // The watch has a scope of its own so that its destructor erases the progress line before
        // the report is printed. With --json the -v lines go to standard error, so they do not
        // break up the JSON on standard output.
        CheckWatch watch(options.verbose, ::isatty(STDERR_FILENO) != 0, options.json ? stderr : stdout, watchCodec);
        if (options.verbose && !options.json) std::printf("%s\n", heading.image.c_str());
        result = check::checkVolume(*image.sectors, place.start, place.sectors, &watch);
    }
    NameCodec codec(shownCodePage(common, result));
    int status = result.checked ? check::exitStatusOf(result.findings) : exitCheckFailed;
    // Such a volume has checked false, so the line above gave it 8; this has to come after it.
    if (!result.otherFileSystem.empty()) status = passedOver;
    if (options.json) {
        records.push_back(volumeRecord(heading, result, codec));
        return status;
    }
    std::printf("%s\n", headingLine(heading, result, codec).c_str());
    for (const check::Finding& f : result.findings.all()) std::printf("%s\n", findingLine(f, codec).c_str());
    std::printf("%s\n", summaryLine(heading, result, codec).c_str());
    return status;
}

}  // namespace

int runCheck(const CommonOptions& common, const CheckOptions& options)
{
    std::vector<CheckedImage> images;
    if (!openImages(options.images, images)) return exitCheckFailed;
    std::vector<ImageWithout> empty;
    std::vector<VolumePlace> all = hpfsVolumes(images, empty);
    if (all.empty()) {
        complain("no HPFS volume in " + std::string(images.size() == 1 ? "the image" : "the images"));
        return exitCheckFailed;
    }
    std::string error;
    std::vector<VolumePlace> chosen = pickVolumes(images, all, options.volume, error);
    // all holds volumes at this point, so an empty choice means that the selector matched none and
    // error has the reason.
    if (chosen.empty()) {
        complain(error);
        return exitCheckFailed;
    }
    int status = 0;
    size_t checked = 0;
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const VolumePlace& place : chosen) {
        int volumeStatus = checkOne(common, options, images[place.image], place, records);
        if (volumeStatus != passedOver) ++checked;
        // The worst volume decides: 1, 4 and 0 give 4, and an 8 from a volume that could not be
        // checked stays.
        if (volumeStatus > status) status = volumeStatus;
    }
    if (checked == 0) status = exitCheckFailed;  // only other file systems: no HPFS volume
    // Without a VOLUME, an image that holds no HPFS volume fails its check.
    for (const ImageWithout& e : options.volume.empty() ? empty : std::vector<ImageWithout>{}) {
        status = exitCheckFailed;
        const std::string& path = images[e.image].image->path();
        if (options.json)
            records.push_back({{"image", path}, {"checked", false}, {"reason", e.reason}, {"status", exitCheckFailed}});
        else
            std::printf("%s: not checked: %s\n", path.c_str(), e.reason.c_str());
    }
    if (options.json)
        std::printf("%s\n", nlohmann::ordered_json{{"status", status}, {"volumes", records}}.dump(2).c_str());
    return status;
}

}  // namespace morvane
