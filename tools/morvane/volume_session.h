// What ls, cat and get share: one image on the simulated PC, discovery run,
// the volume a [VOLUME:]PATH argument names, its name codec and a reader,
// and path lookup from UTF-8 text.
#pragma once
#include <memory>
#include <string>

#include "commands.h"
#include "machine.h"
#include "name_codec.h"
#include "volume_choice.h"
#include "volume_reader.h"

namespace morvane {

// An entry an argument named, with its path as typed ("/"-separated, ""
// for the root) or, for a wildcard's match, with the name it matched.
struct Located {
    Entry entry;
    std::string path;
};

class VolumeSession {
public:
    // Opens the image and runs discovery. False, with the reason told on
    // standard error, when the image cannot be opened.
    bool open(const CommonOptions& common, const std::string& image);
    // The same for several images, attached as BIOS disks 80h, 81h, ... in
    // order, so that volumes get the numbers and letters info gives them.
    bool open(const CommonOptions& common, const std::vector<std::string>& images);

    // select and lookUp for one [VOLUME:]PATH argument.
    bool locate(const std::string& argument, Entry& entry);
    // open and locate.
    bool openTarget(const CommonOptions& common, const std::string& image, const std::string& argument, Entry& entry);

    // locate for an argument whose last component may hold * (any run of
    // characters) and ? (any one), matched case-blind against the names
    // as shown: every match, in the directory's order. False, with the
    // reason told, when the path is not found or nothing matches.
    bool expand(const std::string& argument, std::vector<Located>& found);

    // Selects the volume of a target (once per target; the volume may
    // change between targets). False, with the reason told, when there is
    // no such volume. Tells the volume's mount warnings once.
    bool select(const Target& target);

    // Makes a volume chosen before the selected one again.
    void use(const Volume& volume);

    // Looks up a UTF-8 path in the selected volume. False, with the reason
    // told, when it does not exist.
    bool lookUp(const std::string& path, Entry& entry);
    // The same without a word on standard error: 0, ENOENT or ENOTDIR.
    int lookUpQuietly(const std::string& path, Entry& entry);

    const Volume& volume() const { return *volume_; }
    NameCodec& codec() { return *codec_; }
    VolumeReader& reader() { return *reader_; }
    Machine& machine() { return machine_; }

    // The path of the last locate as typed, "/"-separated; "" for the root.
    const std::string& typedPath() const { return typedPath_; }

    // A UTF-8 name of an entry.
    std::string nameOf(const Entry& entry) { return codec_->toUtf8(entry.name); }
    // The name to give it on the host: shortened to 255 bytes if need be.
    std::string hostNameOf(const Entry& entry);

    // Tells every problem the reader met since the last call, one line
    // each; true if any.
    bool tellProblems();
    // The problems since the last call in one line, or "" when none.
    std::string problemSummary();

    // "morvane: IMAGE: " and the message, on standard error.
    void complainAbout(const std::string& message) const;

private:
    bool lookUpComponent(const Entry& directory, const std::string& utf8Name, Entry& entry, bool& unmappable);
    bool findShortened(const Entry& directory, const std::string& shortName, Entry& entry);
    // Follows the components; on failure, the index of the one not found.
    int resolve(const std::vector<std::string>& components, Entry& entry, size_t& failedAt, bool& unmappable);

    Machine machine_;
    std::string image_;
    std::vector<std::string> images_;
    std::string typedPath_;
    std::optional<uint16_t> codePageOption_;
    const Volume* volume_ = nullptr;
    const Volume* warned_ = nullptr;
    std::unique_ptr<NameCodec> codec_;
    std::unique_ptr<VolumeReader> reader_;
};

// Writes all count bytes to a file descriptor; false with the reason in
// error.
bool writeAll(int fd, const uint8_t* bytes, size_t count, std::string& error);

}  // namespace morvane
