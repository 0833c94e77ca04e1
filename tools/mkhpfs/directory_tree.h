// The B-tree of one directory, built by inserting names one at a time and
// splitting a node as soon as its entries would end beyond the fill limit.
//
// Each node holds entries in name order and ends with the end entry. In a
// node with children every entry, the end entry included, leads down: the
// subtree under an entry holds the names that sort before it, the subtree
// under the end entry the names after all the node's entries. The special
// entry (name 01h 01h) is inserted first and so stays the first entry of the
// leftmost leaf, which is the root node while the directory fits one node.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mkhpfs {

constexpr uint32_t directoryNodeBytes = 2048;
constexpr uint32_t directoryEntriesStart = 20;
constexpr int specialEntry = -1;  // the entry number of the special entry

// Bytes a directory entry takes: 31 + name length rounded up to a multiple
// of 4, and 4 more when it carries a downNode.
uint32_t directoryEntryLength(size_t nameLength, bool hasDownNode);

struct DirTreeItem {
    int entry = specialEntry;  // index into the directory's names, or specialEntry
    int down = -1;             // child node, or -1 in a leaf
};

struct DirTreeNode {
    std::vector<DirTreeItem> items;  // in name order, the end entry not included
    int endDown = -1;                // the end entry's child, or -1 in a leaf
    bool isLeaf() const { return endDown < 0; }
};

class DirTree {
public:
    // names: every name the directory will hold; nodeFill: the offset that
    // a node's entries may not end beyond (at most 2048).
    DirTree(const std::vector<std::string>& names, uint32_t nodeFill);

    // Inserts name number entry (the special entry was inserted already).
    void insert(int entry);

    const std::vector<DirTreeNode>& nodes() const { return nodes_; }
    int root() const { return root_; }
    int levels() const;
    // Where the node's entries end: its firstFree.
    uint32_t usedBytes(const DirTreeNode& node) const;
    const std::string& nameOf(int entry) const;

private:
    int compareToItem(int entry, const DirTreeItem& item) const;
    void splitIfFull(std::vector<int>& path);
    void split(std::vector<int>& path);

    const std::vector<std::string>& names_;
    uint32_t nodeFill_;
    std::vector<DirTreeNode> nodes_;
    int root_ = 0;
};

}  // namespace mkhpfs
