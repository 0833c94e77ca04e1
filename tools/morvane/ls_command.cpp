// morvane ls [-l] [-R] [--json] IMAGE [VOLUME:]PATH: the entries of a
// directory with their full names, in the directory's (sorted) order; a
// file lists itself.
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "text_format.h"
#include "volume_session.h"

namespace morvane {
namespace {

using nlohmann::json;

struct Listing {
    std::string path;  // of the directory listed, "/"-separated, as UTF-8
    std::vector<Entry> entries;
};

class Lister {
public:
    Lister(VolumeSession& session, const LsOptions& options) : session_(session), options_(options) {}

    // Lists entry (a directory, or a file that lists itself) at path, and
    // with -R every directory below it. False when part of it could not be
    // read.
    bool collect(const Entry& entry, const std::string& path)
    {
        if (!entry.isDirectory()) {
            listings_.push_back(Listing{"", {entry}});
            return true;
        }
        return collectDirectory(entry, path);
    }

    void print() const
    {
        bool headers = options_.recursive;
        for (size_t i = 0; i < listings_.size(); ++i) {
            if (headers) std::printf("%s%s:\n", i ? "\n" : "", listings_[i].path.empty() ? "/" : listings_[i].path.c_str());
            for (const Entry& e : listings_[i].entries) printEntry(e);
        }
    }

    json toJson(const std::string& target) const
    {
        json entries = json::array();
        for (const Listing& listing : listings_) {
            for (const Entry& e : listing.entries) {
                std::string name = session_.nameOf(e);
                std::string path = listing.path.empty() ? name : listing.path + "/" + name;
                entries.push_back({{"name", name},
                                   {"path", path},
                                   {"nameBytes", hexBytes(e.name)},
                                   {"directory", e.isDirectory()},
                                   {"size", e.size},
                                   {"mtime", e.writeTime},
                                   {"time", isoTime(e.writeTime)},
                                   {"attributes", e.attributes},
                                   {"attributeLetters", attributeLetters(e.attributes)}});
            }
        }
        const Volume& v = session_.volume();
        return {{"volume",
                 {{"number", v.number},
                  {"drive", v.letter == 0 ? json(nullptr) : json(std::string(1, v.letter) + ":")},
                  {"label", v.label.empty() ? json(nullptr) : json(labelText(v))}}},
                {"path", target},
                {"entries", entries}};
    }

private:
    bool collectDirectory(const Entry& directory, const std::string& path)
    {
        // A damaged volume can make a directory its own descendant.
        if (!seen_.insert(directory.fileNode).second) {
            session_.complainAbout(path + ": the directory holds itself; not listed again");
            return false;
        }
        Listing listing{path, {}};
        bool complete = session_.reader().list(directory, listing.entries);
        complete = !session_.tellProblems() && complete;
        listings_.push_back(listing);
        if (!options_.recursive) return complete;
        for (const Entry& e : listing.entries) {
            if (!e.isDirectory()) continue;
            std::string name = session_.nameOf(e);
            complete = collectDirectory(e, path.empty() ? name : path + "/" + name) && complete;
        }
        return complete;
    }

    void printEntry(const Entry& e) const
    {
        std::string name = session_.nameOf(e) + (e.isDirectory() ? "/" : "");
        if (options_.longFormat)
            std::printf("%s %10u  %s  %s\n", attributeLetters(e.attributes).c_str(), e.size,
                        timeText(e.writeTime).c_str(), name.c_str());
        else
            std::printf("%s\n", name.c_str());
    }

    static std::string hexBytes(const std::string& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (unsigned char c : bytes) {
            text += digits[c >> 4];
            text += digits[c & 15];
        }
        return text;
    }

    VolumeSession& session_;
    const LsOptions& options_;
    std::vector<Listing> listings_;
    std::set<uint32_t> seen_;
};

}  // namespace

int runLs(const CommonOptions& common, const LsOptions& options)
{
    VolumeSession session;
    Entry entry{};
    if (!session.openTarget(common, options.image, options.target, entry)) return exitFailure;
    Lister lister(session, options);
    bool complete = lister.collect(entry, session.typedPath());
    if (options.json)
        std::printf("%s\n", lister.toJson(session.typedPath()).dump(2, ' ', false, json::error_handler_t::replace).c_str());
    else
        lister.print();
    return complete ? exitOk : exitFailure;
}

}  // namespace morvane
