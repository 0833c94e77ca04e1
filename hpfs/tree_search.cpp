#include "hpfs/tree_search.h"

#include "hpfs/volume_bounds.h"

namespace {

// As deep as the ordered descent goes.
constexpr uint8_t depthLimit = 32;
// Far more than a sound directory of 65,535 entries has nodes: a damaged
// tree whose children are shared cannot make the search run on.
constexpr uint16_t loadLimit = 8192;

// One node on the way down: its sector and how many of its entries are done.
struct Level {
    uint32_t node;
    uint8_t done;
};

bool onPath(const Level* path, uint8_t depth, uint32_t node)
{
    for (uint8_t i = 0; i < depth; ++i)
        if (path[i].node == node) return true;
    return false;
}

}  // namespace

DirEntry* searchWholeTree(const VolumeRecord& volume, uint32_t rootNode, const uint8_t* name, uint16_t length,
                          EntryTest test, EntryBuffer& buffer)
{
    Level path[depthLimit];
    uint8_t depth = 0;
    path[depth++] = Level{rootNode, 0};
    for (uint16_t loads = 0; depth > 0 && loads < loadLimit; ++loads) {
        Level& level = path[depth - 1];
        OwnedBlock<DirectoryNode> loaded(
            directoryNodeOnVolume(volume, level.node) ? loadDirectoryNode(volume.location, level.node) : nullptr);
        if (!loaded) return nullptr;  // reported by the loader
        uint32_t child = 0;
        uint8_t index = 0;
        for (DirEntry* entry = firstEntryOf(*loaded); entry != nullptr; entry = entryAfter(*loaded, *entry), ++index) {
            if (index < level.done) continue;
            level.done = static_cast<uint8_t>(index + 1);
            if (!entry->isSpecial() && !entry->isEnd() && test(volume, name, length, *entry)) {
                buffer.reset(loaded.disown());
                return entry;
            }
            if (entry->hasDownNode() && depth < depthLimit && !onPath(path, depth, entry->downNode())) {
                child = entry->downNode();
                break;
            }
            if (entry->isEnd() || index == 0xFF) break;
        }
        if (child != 0)
            path[depth++] = Level{child, 0};
        else
            --depth;  // every entry of the node is done
    }
    return nullptr;
}
