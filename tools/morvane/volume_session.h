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

class VolumeSession {
public:
    // Opens the image and runs discovery. False, with the reason told on
    // standard error, when the image cannot be opened.
    bool open(const CommonOptions& common, const std::string& image);

    // select and lookUp for one [VOLUME:]PATH argument.
    bool locate(const std::string& argument, Entry& entry);
    // open and locate.
    bool openTarget(const CommonOptions& common, const std::string& image, const std::string& argument,
                    Entry& entry);

    // Selects the volume of a target (once per target; the volume may
    // change between targets). False, with the reason told, when there is
    // no such volume. Tells the volume's mount warnings once.
    bool select(const Target& target);

    // Makes a volume chosen before the selected one again.
    void use(const Volume& volume);

    // Looks up a UTF-8 path in the selected volume. False, with the reason
    // told, when it does not exist.
    bool lookUp(const std::string& path, Entry& entry);

    const Volume& volume() const { return *volume_; }
    NameCodec& codec() { return *codec_; }
    VolumeReader& reader() { return *reader_; }
    Machine& machine() { return machine_; }

    // The path of the last locate as typed, "/"-separated; "" for the root.
    const std::string& typedPath() const { return typedPath_; }

    // A UTF-8 name of an entry.
    std::string nameOf(const Entry& entry) { return codec_->toUtf8(entry.name); }

    // Tells every problem the reader met since the last call, one line
    // each; true if any.
    bool tellProblems();
    // The problems since the last call in one line, or "" when none.
    std::string problemSummary();

    // "morvane: IMAGE: " and the message, on standard error.
    void complainAbout(const std::string& message) const;

private:
    bool lookUpComponent(const Entry& directory, const std::string& utf8Name, Entry& entry, bool& unmappable);

    Machine machine_;
    std::string image_;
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
