// What a check finds: one record per fault, with the severity, a short
// stable kind (for scripts), where it belongs (a path in the volume, the
// volume's own structures, or a structure nothing points at) and a sentence.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace morvane::check {

enum class Severity { note, warning, error };
const char* severityName(Severity severity);

enum class Place {
    volume,       // the boot block, superblock, spare block and the lists they point at
    path,         // a file or directory (path holds its raw bytes, "/" for the root)
    unreachable,  // a structure that no directory entry leads to
};

struct Finding {
    Severity severity;
    std::string kind;  // "fnode-signature", "cross-link", ...
    Place place;
    // Raw name bytes with "/" between them; for Place::unreachable the name
    // a lost FileNode holds (its first 15 bytes), after its directory's path
    // when that directory was reached.
    std::string path;
    std::string structure;  // "FileNode 1234", "superblock", ...
    std::string message;
    std::string otherPath;  // a cross-link's second owner ("" when it is not a path)
};

// The findings of one volume, in the order they were found.
class FindingList {
public:
    void add(Finding finding);
    const std::vector<Finding>& all() const { return findings_; }
    size_t count(Severity severity) const;
    bool empty() const { return findings_.empty(); }

private:
    std::vector<Finding> findings_;
};

// What the owner of a structure is: a path, the volume, or nothing known.
struct Owner {
    Place place = Place::volume;
    std::string path;  // for Place::path
};

}  // namespace morvane::check
