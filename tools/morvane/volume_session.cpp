#include "volume_session.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "geometry.h"

namespace morvane {
namespace {

std::string joined(const std::vector<std::string>& components, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count && i < components.size(); ++i) path += (i ? "/" : "") + components[i];
    return path;
}

}  // namespace

bool VolumeSession::open(const CommonOptions& common, const std::string& image)
{
    image_ = image;
    codePageOption_ = common.codePage;
    std::string error;
    if (!machine_.attachImages({image}, common.geometry, error)) {
        complain(error);
        return false;
    }
    machine_.discover();
    return true;
}

bool VolumeSession::locate(const std::string& argument, Entry& entry)
{
    Target target = splitTarget(argument);
    typedPath_ = joined(pathComponents(target.path), SIZE_MAX);
    return select(target) && lookUp(target.path, entry);
}

bool VolumeSession::openTarget(const CommonOptions& common, const std::string& image, const std::string& argument,
                               Entry& entry)
{
    return open(common, image) && locate(argument, entry);
}

bool VolumeSession::select(const Target& target)
{
    std::string error;
    const Volume* chosen = chooseVolume(machine_, target, error);
    if (chosen == nullptr) {
        complainAbout(error);
        return false;
    }
    use(*chosen);
    if (warned_ != chosen) {
        warned_ = chosen;
        std::string which = "volume " + std::to_string(chosen->number) + " (" + labelText(*chosen) + ")";
        for (const std::string& warning : chosen->warnings)
            if (warning.rfind("Warning:", 0) == 0) complainAbout(which + ": " + warning);
        if (!codec_->converts())
            complainAbout("iconv does not know code page " + std::to_string(codec_->codePage()) +
                          ": bytes of 80h and above in names are shown as %XX");
    }
    return true;
}

void VolumeSession::use(const Volume& volume)
{
    if (&volume == volume_) return;
    volume_ = &volume;
    codec_ = std::make_unique<NameCodec>(codePageOption_.value_or(volume.codePage));
    reader_ = std::make_unique<VolumeReader>(machine_, volume);
}

bool VolumeSession::lookUpComponent(const Entry& directory, const std::string& utf8Name, Entry& entry,
                                    bool& unmappable)
{
    // The name as shown (with %XX for escaped bytes), then with every "%"
    // taken as itself.
    for (bool escapes : {true, false}) {
        std::optional<std::string> raw = codec_->fromUtf8(utf8Name, escapes);
        if (!raw) {
            unmappable = true;
            continue;
        }
        if (reader_->find(directory, *raw, entry)) return true;
        if (utf8Name.find('%') == std::string::npos) break;
    }
    return false;
}

bool VolumeSession::lookUp(const std::string& path, Entry& entry)
{
    std::vector<std::string> components = pathComponents(path);
    entry = reader_->root();
    for (size_t i = 0; i < components.size(); ++i) {
        if (!entry.isDirectory()) {
            complainAbout(joined(components, i) + ": not a directory");
            return false;
        }
        Entry next{};
        bool unmappable = false;
        if (!lookUpComponent(entry, components[i], next, unmappable)) {
            std::string why = problemSummary();
            if (unmappable)
                why = "a character of it has no byte in code page " + std::to_string(codec_->codePage()) +
                      (why.empty() ? "" : "; " + why);
            if (!why.empty()) why = " (" + why + ")";
            complainAbout(joined(components, i + 1) + ": no such file or directory" + why);
            return false;
        }
        entry = next;
    }
    return true;
}

bool VolumeSession::tellProblems()
{
    std::vector<std::string> problems = reader_->takeProblems();
    for (const std::string& p : problems) complainAbout(p);
    return !problems.empty();
}

std::string VolumeSession::problemSummary()
{
    std::string summary;
    for (const std::string& p : reader_->takeProblems()) summary += (summary.empty() ? "" : "; ") + p;
    return summary;
}

void VolumeSession::complainAbout(const std::string& message) const { complain(image_ + ": " + message); }

}  // namespace morvane

namespace morvane {

bool writeAll(int fd, const uint8_t* bytes, size_t count, std::string& error)
{
    while (count > 0) {
        ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = written < 0 ? std::strerror(errno) : "nothing written";
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace morvane
