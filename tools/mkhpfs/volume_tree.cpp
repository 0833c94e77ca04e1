/*
 * Builds a tree of entries from the dir and file lines of a volume description. The lines are
 * merged into one order, each path is split into components, and child finds or creates the entry
 * for one component at a time. Lookups go through byFoldedName, so names that differ only in case
 * are the same name, while children owns the entries and keeps their order. The entries point into
 * the description, which must therefore outlive the tree.
 */
#include "mkhpfs/volume_tree.h"

#include <algorithm>

#include "mkhpfs/description_parser.h"
#include "mkhpfs/names.h"

namespace mkhpfs {
namespace {

[[noreturn]] void fail(int line, const std::string& message)
{
    throw DescriptionError("line " + std::to_string(line) + ": " + message);
}

// Empty components are dropped: "/a//b/" gives a and b, while "" and "/" give no parts, which
// callers take as the root.
std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

uint8_t defaultAttributes(const std::string& name, bool isDirectory)
{
    uint8_t base = isDirectory ? 0x10 : 0x20;
    // Bit 40h is added to the base value for names outside the 8.3 form, so a directory with a
    // long name gets 50h.
    return isShortName(name) ? base : static_cast<uint8_t>(base | 0x40);
}

FsEntry* child(FsEntry& parent, const std::string& name, bool isDirectory, uint32_t time, int line)
{
    std::string problem = nameProblem(name);
    if (!problem.empty()) fail(line, problem + ": " + name);
    std::string folded = foldCase(name);
    auto found = parent.byFoldedName.find(folded);
    if (found != parent.byFoldedName.end()) {
        // Only a directory met again as a directory is shared, and it keeps its first spelling.
        // Two files, or a file and a directory, of one name are an error.
        if (found->second->isDirectory != isDirectory || !isDirectory)
            fail(line, "the name " + (parent.path.empty() ? name : parent.path + "/" + name) + " is used twice");
        return found->second;
    }
    auto entry = std::make_unique<FsEntry>();
    entry->name = name;
    entry->path = parent.path.empty() ? name : parent.path + "/" + name;
    entry->isDirectory = isDirectory;
    entry->parent = &parent;
    entry->attributes = defaultAttributes(name, isDirectory);
    entry->time = time;
    // The pointer is taken before the move and stays valid as children grows, because the vector
    // moves the owning pointers and not the entries.
    FsEntry* raw = entry.get();
    parent.byFoldedName[folded] = raw;
    parent.children.push_back(std::move(entry));
    return raw;
}

// Walks the first count components down from the root, creating directories that do not exist yet;
// a count of 0 gives the root itself.
FsEntry* directoryFor(FsEntry& root, const std::vector<std::string>& parts, size_t count, uint32_t time, int line)
{
    FsEntry* current = &root;
    for (size_t i = 0; i < count; ++i) current = child(*current, parts[i], true, time, line);
    return current;
}

}  // namespace

std::unique_ptr<FsEntry> buildVolumeTree(const HpfsDescription& described)
{
    auto root = std::make_unique<FsEntry>();
    root->isDirectory = true;
    root->attributes = 0x10;
    root->time = described.time;
    // Dir and file lines are taken in the order the description gives them
    // (by line; records made in code keep dirs before files).
    struct Line {
        int line;
        const DirDescription* dir;
        const FileDescription* file;
    };
    std::vector<Line> lines;
    for (const DirDescription& dir : described.dirs) lines.push_back({dir.line, &dir, nullptr});
    for (const FileDescription& file : described.files) lines.push_back({file.line, nullptr, &file});
    // The sort must be stable: records with equal line numbers keep the order in which they were
    // pushed, dirs first.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.line < b.line; });
    for (const Line& line : lines) {
        if (line.dir) {
            const DirDescription& dir = *line.dir;
            std::vector<std::string> parts = splitPath(dir.path);
            FsEntry* entry = directoryFor(*root, parts, parts.size(), described.time, dir.line);
            // A directory implied by an earlier path has no dir yet and may still be described: a
            // file a/b followed by a dir line for a is accepted, a second dir line for a is not.
            if (entry->dir != nullptr) fail(dir.line, "directory " + dir.path + " is described twice");
            entry->dir = &dir;
            if (dir.time) entry->time = *dir.time;
            // Given attributes replace the default completely, including the 40h set for a long
            // name.
            if (dir.attributes) entry->attributes = *dir.attributes;
            continue;
        }
        const FileDescription& file = *line.file;
        std::vector<std::string> parts = splitPath(file.path);
        if (parts.empty()) fail(file.line, "a file needs a name");
        FsEntry* parent = directoryFor(*root, parts, parts.size() - 1, described.time, file.line);
        FsEntry* entry = child(*parent, parts.back(), false, file.time.value_or(described.time), file.line);
        entry->file = &file;
        if (file.attributes) entry->attributes = *file.attributes;
    }
    return root;
}

}  // namespace mkhpfs
