// morvane ls [-l] [-R] [--ea] [--json] IMAGE... [VOLUME:]PATH...: the
// entries of directories with their full names, in each directory's
// (sorted) order; a file lists itself. --ea adds each entry's extended
// attributes with their sizes.
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "extended_attributes.h"
#include "text_format.h"
#include "volume_session.h"

namespace morvane {
namespace {

using nlohmann::json;

// Lists directory entries from volume images as text or JSON. runLs opens one session for all
// images, expands each target into items and gives each item a Lister of its own, which first
// collects listings and then prints them or builds a JSON document. Collecting has to come first,
// because the output methods only walk the stored listings. Extended attributes are read during
// output, so eaFailed() means something only afterwards. A part that cannot be read turns the exit
// code into a failure, while the rest is still put out.
struct Listing {
    std::string path;  // of the directory listed, "/"-separated, as UTF-8
    std::vector<Entry> entries;
    bool isDirectory = true;  // false: a file listing itself
};

// Serves one located item: listings_ and seen_ start empty for each, so a directory reached
// through two targets is listed under both. The session and the options are held by reference and
// must outlive it.
class Lister {
public:
    Lister(VolumeSession& session, const LsOptions& options) : session_(session), options_(options) {}

    // Lists entry (a directory, or a file that lists itself) at path, and
    // with -R every directory below it. False when part of it could not be
    // read.
    bool collect(const Entry& entry, const std::string& path)
    {
        if (!entry.isDirectory()) {
            listings_.push_back(Listing{"", {entry}, false});
            return true;
        }
        return collectDirectory(entry, path);
    }

    // Each listing, under its path when headers is set (-R, or several
    // targets).
    void print(bool headers, bool first)
    {
        for (size_t i = 0; i < listings_.size(); ++i) {
            bool header = headers && (listings_[i].isDirectory || options_.recursive);
            // The blank line sets a header off from what was put out before it; only listing 0 of
            // the first item goes without.
            if (header)
                std::printf("%s%s:\n", i || !first ? "\n" : "",
                            listings_[i].path.empty() ? "/" : listings_[i].path.c_str());
            for (const Entry& e : listings_[i].entries) printEntry(e);
        }
    }

    bool eaFailed() const { return eaFailed_; }

    // Builds the document for one item as a single flat entries array, even with -R; the path in
    // each entry tells the directories apart.
    json toJson(const std::string& target)
    {
        json entries = json::array();
        for (const Listing& listing : listings_) {
            for (const Entry& e : listing.entries) {
                std::string name = session_.nameOf(e);
                // An empty listing path adds no slash: entry "b" gives "b" there, and "a/b" under
                // "a".
                std::string path = listing.path.empty() ? name : listing.path + "/" + name;
                // nameBytes carries the bytes of e.name in hex, so a reader can still tell names
                // apart whose text had to be altered to be valid UTF-8.
                entries.push_back({{"name", name},
                                   {"path", path},
                                   {"nameBytes", hexBytes(e.name)},
                                   {"directory", e.isDirectory()},
                                   {"size", e.size},
                                   {"mtime", e.writeTime},
                                   {"time", isoTime(e.writeTime)},
                                   {"attributes", e.attributes},
                                   {"attributeLetters", attributeLetters(e.attributes)}});
                if (options_.eas) entries.back()["eas"] = eaJson(e);
            }
        }
        const Volume& v = session_.volume();
        // A brace list becomes a JSON object only when each element is a pair starting with a
        // string, so the nesting of braces matters here. A missing letter or label becomes null,
        // not an empty string.
        return {{"volume",
                 {{"number", v.number},
                  {"drive", v.letter == 0 ? json(nullptr) : json(std::string(1, v.letter) + ":")},
                  {"label", v.label.empty() ? json(nullptr) : json(labelText(v))}}},
                {"path", target},
                {"entries", entries}};
    }

private:
    // Stores the directory's own listing before it descends, so a parent comes out ahead of its
    // subdirectories. False means that something in the subtree was not read, not that the walk
    // stopped.
    bool collectDirectory(const Entry& directory, const std::string& path)
    {
        // A damaged volume can make a directory its own descendant.
        if (!seen_.insert(directory.fileNode.value).second) {
            session_.complainAbout(path + ": the directory holds itself; not listed again");
            return false;
        }
        Listing listing{path, {}, true};
        bool complete = session_.reader().list(directory, listing.entries);
        // tellProblems() stands on the left so that it runs even when list() has failed; the other
        // way round, && would skip it.
        complete = !session_.tellProblems() && complete;
        // Stored even when incomplete, so the entries that were read still show. It is a copy
        // because the loop below walks listing.entries while the recursion grows listings_, which
        // could move its elements.
        listings_.push_back(listing);
        if (!options_.recursive) return complete;
        for (const Entry& e : listing.entries) {
            if (!e.isDirectory()) continue;
            std::string name = session_.nameOf(e);
            // The recursive call comes before && complete so that a failure in one subdirectory
            // does not keep its later siblings from being listed.
            complete = collectDirectory(e, path.empty() ? name : path + "/" + name) && complete;
        }
        return complete;
    }

    void printEntry(const Entry& e)
    {
        std::string name = session_.nameOf(e) + (e.isDirectory() ? "/" : "");
        if (options_.longFormat)
            std::printf("%s %10u  %s  %s\n", attributeLetters(e.attributes).c_str(), e.size,
                        timeText(e.writeTime).c_str(), name.c_str());
        else
            std::printf("%s\n", name.c_str());
        if (!options_.eas) return;
        for (const ExtendedAttribute& a : attributesOf(e))
            std::printf("    %s%s  %zu bytes\n", session_.codec().toUtf8(a.name).c_str(), a.flags ? " (needed)" : "",
                        a.value.size());
    }

    // Reads the attributes anew on each call and returns whatever was obtained, even after a
    // failure. Failures are remembered in eaFailed_, since neither output method returns a status.
    std::vector<ExtendedAttribute> attributesOf(const Entry& e)
    {
        std::vector<ExtendedAttribute> attributes;
        if (e.isRoot) return attributes;
        std::vector<std::string> problems;
        if (!readExtendedAttributes(session_.volume(), e, attributes, problems)) eaFailed_ = true;
        std::string path = session_.nameOf(e);
        for (const std::string& p : problems) session_.complainAbout(path + ": " + p);
        // Problems can also arrive through the session itself, apart from the local list; they
        // count as a failure even if the read returned true.
        if (session_.tellProblems()) eaFailed_ = true;
        return attributes;
    }

    json eaJson(const Entry& e)
    {
        json list = json::array();
        for (const ExtendedAttribute& a : attributesOf(e))
            list.push_back(
                {{"name", session_.codec().toUtf8(a.name)}, {"size", a.value.size()}, {"needed", a.flags != 0}});
        return list;
    }

    static std::string hexBytes(const std::string& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        // The unsigned type keeps the index in range: byte 0xE9 gives digits 14 and 9, "e9", where
        // a signed char would shift a negative value.
        for (unsigned char c : bytes) {
            text += digits[c >> 4];
            text += digits[c & 15];
        }
        return text;
    }

    VolumeSession& session_;
    const LsOptions& options_;
    std::vector<Listing> listings_;
    // Nodes stay here after their directory is done, so each is walked at most once per item and
    // the recursion ends however the directories refer to each other.
    std::set<uint32_t> seen_;
    bool eaFailed_ = false;  // an entry's extended attributes could not be read
};

}  // namespace

int runLs(const CommonOptions& common, const LsOptions& options)
{
    VolumeSession session;
    if (!session.open(common, options.images)) return exitFailure;
    std::vector<std::string> targets = options.targets.empty() ? std::vector<std::string>{"/"} : options.targets;
    bool complete = true, first = true;
    json documents = json::array();
    for (const std::string& target : targets) {
        std::vector<Located> found;
        // expand() is called first so that every target is tried, even after an earlier one has
        // failed.
        complete = session.expand(target, found) && complete;
        bool headers = options.recursive || targets.size() > 1 || found.size() > 1;
        for (const Located& item : found) {
            Lister lister(session, options);
            complete = lister.collect(item.entry, item.path) && complete;
            if (options.json)
                documents.push_back(lister.toJson(item.path));
            else
                lister.print(headers, first);
            // Checked only after the output above, which is what reads the extended attributes.
            complete = complete && !lister.eaFailed();
            first = false;
        }
    }
    if (options.json) {
        // A single item is written as a bare object; several, or none at all, as an array. Scripts
        // have to expect both forms.
        json output = documents.size() == 1 ? documents[0] : documents;
        // With the default strict handler dump() throws on invalid UTF-8; replace writes U+FFFD
        // instead.
        std::printf("%s\n", output.dump(2, ' ', false, json::error_handler_t::replace).c_str());
    }
    if (!standardOutputWritten()) return exitFailure;
    return complete ? exitOk : exitFailure;
}

}  // namespace morvane
