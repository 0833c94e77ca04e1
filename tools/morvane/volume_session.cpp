/*
 * Carries an argument from typed text to a directory entry. open has to come first, because select
 * picks among the volumes that discovery found. select, or use for a volume chosen before, leaves
 * a codec and a reader for one volume in the session; name conversion, lookup and listing go
 * through that pair and need it set. Trouble met while reading gathers in the reader until
 * tellProblems or problemSummary takes it, so the first to run leaves nothing for the other.
 */
#include "volume_session.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "geometry.h"
#include "host_name.h"

namespace morvane {
namespace {

// count is capped at the number of components, so SIZE_MAX stands for the whole path. With a, b
// and c, a count of 2 gives "a/b".
std::string joined(const std::vector<std::string>& components, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count && i < components.size(); ++i) path += (i ? "/" : "") + components[i];
    return path;
}

}  // namespace

bool VolumeSession::open(const CommonOptions& common, const std::string& image)
{
    return open(common, std::vector<std::string>{image});
}

bool VolumeSession::open(const CommonOptions& common, const std::vector<std::string>& images)
{
    image_ = images.empty() ? "" : images.front();
    codePageOption_ = common.codePage;
    std::string error;
    if (!machine_.attachImages(images, common.geometry, error)) {
        complain(error);
        return false;
    }
    machine_.discover();
    return true;
}

bool VolumeSession::locate(const std::string& argument, Entry& entry)
{
    Target target = splitTarget(argument);
    // Set before the lookup, so it holds the argument's path even when nothing is found; "a//b\c"
    // becomes "a/b/c".
    typedPath_ = joined(pathComponents(target.path), SIZE_MAX);
    return select(target) && lookUp(target.path, entry);
}

namespace {

char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Wildcard match, a-z folded to A-Z; * and ? stand for bytes, so a
// character of several UTF-8 bytes is matched by * alone.
bool matches(const char* pattern, const char* name)
{
    for (; *pattern != 0; ++pattern, ++name) {
        if (*pattern == '*') {
            // Tries the rest of the pattern at each position of the name, its end included, since
            // * may stand for nothing. "*.c" on "a.c" fails at "a.c" and matches at ".c".
            for (const char* rest = name;; ++rest) {
                if (matches(pattern + 1, rest)) return true;
                if (*rest == 0) return false;
            }
        }
        // The pattern still wants a byte here; stopping also keeps the loop from stepping past the
        // name's final zero.
        if (*name == 0) return false;
        if (*pattern != '?' && folded(*pattern) != folded(*name)) return false;
    }
    return *name == 0;
}

}  // namespace

bool VolumeSession::expand(const std::string& argument, std::vector<Located>& found)
{
    Target target = splitTarget(argument);
    std::vector<std::string> components = pathComponents(target.path);
    // Wildcards count in the last component alone; a * further up is looked up as a plain
    // character.
    if (components.empty() || components.back().find_first_of("*?") == std::string::npos) {
        Entry entry{};
        if (!locate(argument, entry)) return false;
        found.push_back(Located{entry, typedPath_});
        return true;
    }
    std::string pattern = components.back();
    components.pop_back();
    std::string parent = joined(components, SIZE_MAX);
    typedPath_ = parent;
    Entry directory{};
    if (!select(target) || !lookUp(parent, directory)) return false;
    if (!directory.isDirectory()) {
        complainAbout(parent + ": not a directory");
        return false;
    }
    std::vector<Entry> entries;
    bool complete = reader_->list(directory, entries);
    // tellProblems stands first because || would skip it after an incomplete listing, and the
    // reasons would go untold. The matches are still added; just the result turns false.
    bool troubled = tellProblems() || !complete;
    size_t before = found.size();
    for (const Entry& e : entries) {
        std::string name = hostNameOf(e);
        if (matches(pattern.c_str(), name.c_str()))
            found.push_back(Located{e, parent.empty() ? name : parent + "/" + name});
    }
    if (found.size() == before) {
        complainAbout((parent.empty() ? "" : parent + "/") + pattern + ": no name matches");
        return false;
    }
    return !troubled;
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
    // Comes before the messages below, which need the volume's image path and codec.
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
    // Keeps the codec and the reader, with the problems it has gathered, when the volume stays the
    // same. Volumes are told apart by address, so one must stay in place while selected.
    if (&volume == volume_) return;
    volume_ = &volume;
    image_ = machine_.disks()[volume.disk].image->path();
    codec_ = std::make_unique<NameCodec>(codePageOption_.value_or(volume.codePage));
    reader_ = std::make_unique<VolumeReader>(machine_, volume);
}

bool VolumeSession::lookUpComponent(const Entry& directory, const std::string& utf8Name, Entry& entry, bool& unmappable)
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
    return looksShortened(utf8Name) && findShortened(directory, utf8Name, entry);
}

bool VolumeSession::findShortened(const Entry& directory, const std::string& shortName, Entry& entry)
{
    // Shortening loses part of a name and cannot be undone, so each entry's name is shortened the
    // same way and compared, here with case. A listing that broke off is still searched, and its
    // reasons stay with the reader.
    std::vector<Entry> entries;
    reader_->list(directory, entries);
    for (const Entry& e : entries) {
        if (hostNameOf(e) != shortName) continue;
        entry = e;
        return true;
    }
    return false;
}

std::string VolumeSession::hostNameOf(const Entry& entry) { return hostName(nameOf(entry)); }

int VolumeSession::resolve(const std::vector<std::string>& components, Entry& entry, size_t& failedAt, bool& unmappable)
{
    entry = reader_->root();
    for (size_t i = 0; i < components.size(); ++i) {
        // For "a/b/c" with a plain file "a", the loop stops at index 1 with ENOTDIR, and lookUp
        // names the first component, "a". With "b" missing it also stops at 1, but with ENOENT,
        // and lookUp names 1 + 1 components, "a/b".
        failedAt = i;
        if (!entry.isDirectory()) return ENOTDIR;
        Entry next{};
        if (!lookUpComponent(entry, components[i], next, unmappable)) return ENOENT;
        entry = next;
    }
    return 0;
}

int VolumeSession::lookUpQuietly(const std::string& path, Entry& entry)
{
    size_t failedAt = 0;
    bool unmappable = false;
    return resolve(pathComponents(path), entry, failedAt, unmappable);
}

bool VolumeSession::lookUp(const std::string& path, Entry& entry)
{
    std::vector<std::string> components = pathComponents(path);
    size_t i = 0;
    bool unmappable = false;
    int error = resolve(components, entry, i, unmappable);
    if (error == ENOTDIR) {
        complainAbout(joined(components, i) + ": not a directory");
        return false;
    }
    if (error != 0) {
        // A read error may be why the name was not found, so it goes into the same message.
        std::string why = problemSummary();
        if (unmappable)
            why = "a character of it has no byte in code page " + std::to_string(codec_->codePage()) +
                  (why.empty() ? "" : "; " + why);
        if (!why.empty()) why = " (" + why + ")";
        complainAbout(joined(components, i + 1) + ": no such file or directory" + why);
        return false;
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
        // write may take fewer bytes than asked, so each round goes on behind the last one. EINTR
        // means none were taken, and the same bytes are tried again; 0 ends the loop as a failure,
        // since repeating it might never get on.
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
