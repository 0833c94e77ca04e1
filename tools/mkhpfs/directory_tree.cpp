/*
 * Grows the tree from its leaves upwards. insert() walks from the root to a leaf and keeps the
 * path it took; splitIfFull() then climbs that path and calls split() on each node that has grown
 * past the fill limit. Nodes refer to each other by index into nodes_, so links survive when the
 * vector grows. The tree keeps only a reference to the names, which must outlive it.
 */
#include "mkhpfs/directory_tree.h"

#include <stdexcept>

#include "mkhpfs/names.h"

namespace mkhpfs {

static const std::string specialName("\x01\x01", 2);
static constexpr size_t endNameLength = 1;

uint32_t directoryEntryLength(size_t nameLength, bool hasDownNode)
{
    // The end entry's 1-byte name gives 32 bytes, the special entry's 2-byte name 36, or 40 with a
    // downNode.
    uint32_t length = static_cast<uint32_t>((31 + nameLength + 3) & ~size_t{3});
    return hasDownNode ? length + 4 : length;
}

DirTree::DirTree(const std::vector<std::string>& names, uint32_t nodeFill) : names_(names), nodeFill_(nodeFill)
{
    if (nodeFill_ > directoryNodeBytes) throw std::invalid_argument("node fill beyond 2048 bytes");
    nodes_.push_back(DirTreeNode{{DirTreeItem{}}, -1});
}

const std::string& DirTree::nameOf(int entry) const
{
    return entry == specialEntry ? specialName : names_.at(static_cast<size_t>(entry));
}

uint32_t DirTree::usedBytes(const DirTreeNode& node) const
{
    bool down = !node.isLeaf();
    uint32_t bytes = directoryEntriesStart + directoryEntryLength(endNameLength, down);
    for (const DirTreeItem& item : node.items) bytes += directoryEntryLength(nameOf(item.entry).size(), down);
    return bytes;
}

int DirTree::compareToItem(int entry, const DirTreeItem& item) const
{
    return compareNames(nameOf(entry), nameOf(item.entry));
}

int DirTree::levels() const
{
    int count = 1;
    // Following the end entries is enough: the tree gains a level only at the root, so every leaf
    // lies equally deep.
    for (int node = root_; !nodes_[static_cast<size_t>(node)].isLeaf();
         node = nodes_[static_cast<size_t>(node)].endDown)
        ++count;
    return count;
}

void DirTree::insert(int entry)
{
    std::vector<int> path{root_};
    while (true) {
        DirTreeNode& node = nodes_[static_cast<size_t>(path.back())];
        size_t slot = 0;
        while (slot < node.items.size()) {
            int order = compareToItem(entry, node.items[slot]);
            // Thrown before anything is changed, so a duplicate leaves the tree as it was.
            if (order == 0) throw std::invalid_argument("two entries with the same name: " + nameOf(entry));
            if (order < 0) break;
            ++slot;
        }
        if (node.isLeaf()) {
            node.items.insert(node.items.begin() + static_cast<long>(slot), DirTreeItem{entry, -1});
            break;
        }
        path.push_back(slot < node.items.size() ? node.items[slot].down : node.endDown);
    }
    splitIfFull(path);
}

void DirTree::splitIfFull(std::vector<int>& path)
{
    while (!path.empty()) {
        const DirTreeNode& node = nodes_[static_cast<size_t>(path.back())];
        if (usedBytes(node) <= nodeFill_) return;
        // A split moves one entry up and needs one for each half, so a node with one or two
        // entries stays whole and may pass nodeFill_, though not the real node size.
        if (node.items.size() < 3) {
            if (usedBytes(node) > directoryNodeBytes)
                throw std::logic_error("a directory node cannot hold its entries");
            return;
        }
        split(path);
        // The parent has just gained an entry and is checked next; after a root split the path is
        // empty and the loop ends.
        path.pop_back();
    }
}

// Splits the node at the end of path around its middle entry (by bytes): the
// entries before it go to a new left node, the middle entry moves up into the
// parent and leads down to that left node, and the node keeps the entries
// after it. The first and the last entry never move up, so both halves keep
// at least one entry.
void DirTree::split(std::vector<int>& path)
{
    int current = path.back();
    std::vector<DirTreeItem> items = nodes_[static_cast<size_t>(current)].items;
    bool down = !nodes_[static_cast<size_t>(current)].isLeaf();
    uint32_t total = 0;
    for (const DirTreeItem& item : items) total += directoryEntryLength(nameOf(item.entry).size(), down);
    size_t middle = 0;
    uint32_t before = 0;
    // Three entries of 40 bytes make 120, half is 60: the first fits, the second would reach 80,
    // so entry 1 is the middle.
    while (middle + 1 < items.size() &&
           before + directoryEntryLength(nameOf(items[middle].entry).size(), down) <= total / 2)
        before += directoryEntryLength(nameOf(items[middle++].entry).size(), down);
    if (middle < 1) middle = 1;
    // Needs at least three entries, which splitIfFull() has checked; with fewer the unsigned
    // subtraction would wrap or yield 0.
    if (middle > items.size() - 2) middle = items.size() - 2;

    DirTreeNode left;
    left.items.assign(items.begin(), items.begin() + static_cast<long>(middle));
    // The subtree under the middle entry sorts after the left half's entries, so it becomes the
    // left node's end child; in a leaf this is -1 and the new node is a leaf too.
    left.endDown = items[middle].down;
    int leftIndex = static_cast<int>(nodes_.size());
    nodes_.push_back(left);

    DirTreeItem up{items[middle].entry, leftIndex};
    // Taken only after the push_back above, which may move the nodes. The right half keeps its
    // index and endDown, so the parent's link to it stays correct.
    DirTreeNode& right = nodes_[static_cast<size_t>(current)];
    right.items.assign(items.begin() + static_cast<long>(middle) + 1, items.end());

    if (path.size() == 1) {
        DirTreeNode newRoot;
        newRoot.items.push_back(up);
        newRoot.endDown = current;
        root_ = static_cast<int>(nodes_.size());
        nodes_.push_back(newRoot);
        return;
    }
    DirTreeNode& parent = nodes_[static_cast<size_t>(path[path.size() - 2])];
    // When no entry leads to the split node, the parent's end entry does, and slot ends up past
    // the last entry, where the new one belongs.
    size_t slot = 0;
    while (slot < parent.items.size() && parent.items[slot].down != current) ++slot;
    parent.items.insert(parent.items.begin() + static_cast<long>(slot), up);
}

}  // namespace mkhpfs
