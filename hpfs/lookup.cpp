#include "hpfs/lookup.h"

#include "hpfs/case_folding.h"
#include "hpfs/code_page.h"
#include "hpfs/descent_path.h"
#include "hpfs/path_memo.h"
#include "hpfs/tree_search.h"
#include "hpfs/volume_bounds.h"
#include "platform/bytes.h"

namespace {

constexpr uint16_t componentBufferBytes = 80;  // a component of at most 79 characters and its zero

// Deeper than any sound directory tree: even names of 254 bytes leave a node
// room for several entries, so a few levels hold millions of names.
constexpr uint8_t directoryDepthLimit = 32;

// Compares the name with the entry's name the way the tree is sorted: both
// folded through the volume's table, the first differing pair deciding by its
// unsigned difference, a prefix before the longer name.
int compareWithEntry(const uint8_t* table, const uint8_t* name, uint16_t length, const DirEntry& entry)
{
    uint16_t common = length < entry.nameLength ? length : entry.nameLength;
    const uint8_t* stored = entry.name();
    for (uint16_t i = 0; i < common; ++i) {
        int difference = foldedThrough(table, name[i]) - foldedThrough(table, stored[i]);
        if (difference != 0) return difference;
    }
    return static_cast<int>(length) - static_cast<int>(entry.nameLength);
}

bool foldEqual(const uint8_t* table, const uint8_t* name, uint16_t length, const DirEntry& entry)
{
    if (entry.nameLength != length) return false;
    for (uint16_t i = 0; i < length; ++i)
        if (foldedThrough(table, name[i]) != foldedThrough(table, entry.name()[i])) return false;
    return true;
}

bool matchesEntry(const VolumeRecord& volume, const uint8_t* name, uint16_t length, const DirEntry& entry)
{
    return foldEqual(upperCaseOf(volume), name, length, entry) || foldEqual(dosUpperCaseTable(), name, length, entry);
}

// DOS may have changed a name that holds a byte of 80h and above, or a byte
// its table makes of one: the descent cannot be trusted to find it.
bool dosMayHaveChanged(const uint8_t* name, uint16_t length)
{
    for (uint16_t i = 0; i < length; ++i)
        if (name[i] >= firstHighByte || dosFoldsHighByteInto(upperCased(name[i]))) return true;
    return false;
}

// What the scan of one node decided: the entry found, a child node to go on
// in, or nothing.
struct NodeDecision {
    DirEntry* found;
    bool descend;
    uint32_t child;
};

// The end entry sorts after every name: it is gone past, never matched.
NodeDecision scanNode(const VolumeRecord& volume, DirectoryNode& node, const uint8_t* name, uint16_t length)
{
    for (DirEntry* entry = firstEntryOf(node); entry != nullptr; entry = entryAfter(node, *entry)) {
        int comparison = entry->isEnd() ? -1 : compareWithEntry(upperCaseOf(volume), name, length, *entry);
        if (comparison == 0) return NodeDecision{entry, false, 0};
        if (comparison < 0) {
            bool descend = entry->hasDownNode();
            return NodeDecision{nullptr, descend, descend ? entry->downNode() : 0};
        }
    }
    return NodeDecision{nullptr, false, 0};
}

// The descent through the tree; sound is cleared when it ended on damage (a
// node off the volume or unreadable, a loop), which has been reported.
DirEntry* descend(const VolumeRecord& volume, uint32_t node, const uint8_t* name, uint16_t length, EntryBuffer& buffer,
                  bool& sound)
{
    sound = false;
    DescentPath<directoryDepthLimit> path;
    // A node already passed through means the tree loops: the name cannot
    // be in it.
    while (path.enter(node) && directoryNodeOnVolume(volume, node)) {
        OwnedBlock<DirectoryNode> loaded(loadDirectoryNode(volume.location, node));
        if (!loaded) return nullptr;
        NodeDecision decision = scanNode(volume, *loaded, name, length);
        if (decision.found != nullptr) {
            buffer.reset(loaded.disown());
            return decision.found;
        }
        if (!decision.descend) {
            sound = true;
            return nullptr;
        }
        node = decision.child;
    }
    return nullptr;
}

uint16_t lengthBefore(const char* text, char stop)
{
    uint16_t length = 0;
    while (text[length] != '\0' && text[length] != stop && length != 0xFFFF) ++length;
    return length;
}

bool isDirectoryEntry(const VolumeRecord& volume, const DirEntry& entry)
{
    // The synthetic root entry carries no attributes; it is a directory too.
    return entry.isDirectory() || entry.fileNode == volume.rootFnode;
}

DirEntry* missed(PathMiss* miss, PathMiss why)
{
    if (miss != nullptr) *miss = why;
    return nullptr;
}

}  // namespace

DirEntry* findInDirectory(const VolumeRecord& volume, uint32_t node, const uint8_t* name, uint16_t length,
                          EntryBuffer& buffer)
{
    bool sound = false;
    DirEntry* found = descend(volume, node, name, length, buffer, sound);
    // A damaged tree has had its line; it is not walked again.
    if (found != nullptr || !sound || !dosMayHaveChanged(name, length)) return found;
    return searchWholeTree(volume, node, name, length, matchesEntry, buffer);
}

DirEntry* resolvePath(const VolumeRecord& volume, const char* path, PathRule rules, EntryBuffer& buffer, PathMiss* miss)
{
    const bool mustBeDirectory = hasRule(rules, PathRule::directoriesOnly);
    const bool leaveLast = hasRule(rules, PathRule::stopBeforeLast);
    DirEntry* current = newSyntheticEntry(buffer);
    if (current == nullptr) return missed(miss, PathMiss::directory);
    current->fileNode = volume.rootFnode;
    uint8_t component[componentBufferBytes];
    const char* rest = resumeFromMemo(volume, path, *current);
    while (*rest != '\0') {
        uint16_t length = lengthBefore(rest, '\\');
        bool backslashFollows = rest[length] == '\\';
        if (leaveLast && (length == 0 || !backslashFollows)) return current;
        if (length == 0) {
            // An empty component is looked up as the whole rest, backslash
            // first; no name on the volume holds one, so it finds nothing.
            length = lengthBefore(rest, '\0');
            backslashFollows = false;
        }
        const PathMiss why = backslashFollows ? PathMiss::directory : PathMiss::lastComponent;
        uint32_t directory = current->fileNode;
        buffer.reset();
        // A component too long for the buffer cannot name anything the
        // driver can serve.
        if (length >= componentBufferBytes) return missed(miss, why);
        copyBytes(component, rest, length);
        component[length] = 0;
        rest += length + (backslashFollows ? 1 : 0);
        uint32_t rootNode =
            nodeOnVolume(volume, directory, "Bad file node") ? directoryRootNode(volume.location, directory) : 0;
        current = findInDirectory(volume, rootNode, component, length, buffer);
        if (current == nullptr) return missed(miss, why);
        // A file on the way is no directory: its data is never read as one.
        if ((mustBeDirectory || backslashFollows) && !isDirectoryEntry(volume, *current)) {
            buffer.reset();
            return missed(miss, why);
        }
        if (backslashFollows && current->isDirectory())
            rememberDirectory(volume, path, static_cast<uint16_t>(rest - path - 1), *current);
    }
    return current;
}
