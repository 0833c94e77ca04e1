// STAND-IN, for the test and benchmark executables only: a plain
// resolvePath so that the find engine can be tested before hpfs/lookup.cpp
// exists. Delete this file once hpfs/lookup.cpp lands; the real one replaces
// it without any other change.
//
// Walks the path one component at a time from the root, looking each one up
// in its directory's B-tree (names compared with a-z folded), descending
// through downNodes; at most 80-byte components and a bounded descent.
#include "hpfs/case_folding.h"
#include "hpfs/lookup.h"
#include "platform/heap.h"

namespace {

constexpr uint16_t componentCapacity = 80;
constexpr int deepestTree = 16;

int compareName(const uint8_t* name, uint16_t length, const DirEntry& entry)
{
    uint16_t n = length < entry.nameLength ? length : entry.nameLength;
    for (uint16_t i = 0; i < n; ++i) {
        int difference = upperCased(name[i]) - upperCased(entry.name()[i]);
        if (difference != 0) return difference;
    }
    return static_cast<int>(length) - static_cast<int>(entry.nameLength);
}

DirEntry* lookUp(const VolumeRecord& volume, uint32_t nodeSector, const uint8_t* name, uint16_t length, void*& buffer)
{
    buffer = nullptr;
    for (int depth = 0; depth < deepestTree; ++depth) {
        DirectoryNode* node = loadDirectoryNode(volume.location, nodeSector);
        if (node == nullptr) return nullptr;
        buffer = node;
        uint32_t child = 0;
        for (DirEntry* entry = firstEntryOf(*node); entry != nullptr; entry = entryAfter(*node, *entry)) {
            int comparison = compareName(name, length, *entry);
            if (comparison == 0) return entry;
            if (comparison < 0) {
                if (entry->hasDownNode()) child = entry->downNode();
                break;
            }
            if (entry->isEnd()) break;
        }
        releaseBuffer(buffer);
        if (child == 0) return nullptr;
        nodeSector = child;
    }
    return nullptr;
}

}  // namespace

DirEntry* resolvePath(const VolumeRecord& volume, const char* path, bool mustBeDirectory, bool leaveLast,
                      void*& buffer)
{
    DirEntry* current = newSyntheticEntry(buffer);
    if (current == nullptr) return nullptr;
    current->fileNode = volume.rootFnode;
    const char* rest = path;
    while (*rest != 0) {
        uint16_t k = 0;
        while (rest[k] != 0 && rest[k] != '\\') ++k;
        bool backslashFollows = rest[k] == '\\';
        if (leaveLast && (k == 0 || !backslashFollows)) return current;
        if (k == 0) {
            while (rest[k] != 0) ++k;
            backslashFollows = false;
        }
        if (k >= componentCapacity) {
            releaseBuffer(buffer);
            return nullptr;
        }
        uint8_t component[componentCapacity];
        for (uint16_t i = 0; i < k; ++i) component[i] = static_cast<uint8_t>(rest[i]);
        component[k] = 0;
        rest += k + (backslashFollows ? 1 : 0);
        uint32_t directory = current->fileNode;
        releaseBuffer(buffer);
        current = lookUp(volume, directoryRootNode(volume.location, directory), component, k, buffer);
        if (current == nullptr) return nullptr;
        if (mustBeDirectory && !current->isDirectory()) {
            releaseBuffer(buffer);
            return nullptr;
        }
    }
    return current;
}
