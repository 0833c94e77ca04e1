/*
 * Walks the directories depth first from the root FileNode and checks each one's B-tree in name
 * order. directory() checks the FileNode and hands the root DirectoryNode to visitNode, which
 * calls itself for downNodes and passes named entries to takeEntry; that leads on to a
 * subdirectory's directory() or to file(). A TreeState lasts for one directory, while the
 * context's record of nodes already reached spans the whole walk and is what ends loops. The
 * context's band and name order are read on the way, so they must be set before the walk starts.
 */
#include "directory_check.h"

#include "file_node_check.h"
#include "hpfs/records.h"

namespace morvane::check {
namespace {

constexpr uint32_t nodeBytes = 2048;
constexpr uint32_t firstEntry = 20;
// The name's length is the last fixed byte, at 30, and the name starts at 31.
constexpr uint32_t entryFixedBytes = 31;
constexpr uint8_t flagSpecial = 0x01, flagDownNode = 0x04, flagEnd = 0x08;
// Both limits bound the recursion, as each nested directory and each B-tree level adds stack
// frames that hold a node's bytes.
constexpr int maxDirectoryDepth = 128;
constexpr int maxTreeLevels = 32;

struct Name {
    const uint8_t* bytes = nullptr;  // null: no bound
    uint8_t length = 0;
};

// One directory's B-tree.
struct TreeState {
    std::string path;
    Owner owner;
    uint32_t fileNode;
    // -1 until the first leaf is met; that leaf's level then becomes the one the others must
    // match.
    int leafLevel = -1;
    bool entrySeen = false;  // an entry came before in name order
    bool specialSeen = false;
    bool damaged = false;  // an error cut part of the tree off
};

class DirectoryWalk {
public:
    explicit DirectoryWalk(CheckContext& c) : c_(c) {}

    // parent is the FileNode that this directory's own FileNode must name. depth counts nested
    // directories, not B-tree levels, so visitNode passes it on unchanged.
    void directory(const std::string& path, uint32_t fileNode, uint32_t parent, int depth)
    {
        TreeState tree{path, pathOwner(path), fileNode};
        ++c_.counts.directories;
        if (depth > maxDirectoryDepth)
            return report(tree, Severity::error, "directory-depth", structureName("FileNode", fileNode),
                          "directories nested deeper than " + std::to_string(maxDirectoryDepth));
        Bytes node = checkFileNode(c_, tree.owner, fileNode, parent, true);
        if (node.empty()) return;
        // emplace keeps the first path when a second entry leads to the same FileNode.
        c_.directoryPaths.emplace(fileNode, path);
        uint32_t root = le32(node, 72);
        // The root node names the directory's FileNode as its parent, lower nodes name the
        // DirectoryNode above them. The two empty names mean that no bound applies yet.
        visitNode(tree, root, fileNode, 0, Name{}, Name{}, depth);
        if (!tree.specialSeen && !tree.damaged)
            report(tree, Severity::warning, "special-entry", structureName("DirectoryNode", root),
                   "the directory has no special entry (01h 01h) first");
    }

private:
    void report(TreeState& tree, Severity severity, const std::string& kind, const std::string& structure,
                const std::string& message)
    {
        // Once an error is reported, directory() no longer warns of a missing special entry, since
        // that entry may sit in a part that was not walked.
        if (severity == Severity::error) tree.damaged = true;
        c_.report(severity, kind, tree.owner, structure, message);
    }

    // Checks the node's fixed part; the node's bytes, or empty when its
    // entries cannot be walked.
    Bytes loadNode(TreeState& tree, uint32_t sector, uint32_t parent, int level)
    {
        std::string structure = structureName("DirectoryNode", sector);
        if (!c_.view.inside(sector, 4)) {
            report(tree, Severity::error, "dnode-outside", structure, "it lies outside the volume");
            return {};
        }
        // The record spans directories, so it also stops an entry that points back at a directory
        // above it: directory() runs again for that FileNode, but its root DirectoryNode is
        // already known and the walk ends there.
        auto seen = c_.directoryNodesSeen.find(sector);
        if (seen != c_.directoryNodesSeen.end()) {
            const Owner& first = c_.claims.owner(seen->second);
            report(tree, Severity::error, "dnode-loop", structure,
                   "it is reached again (a loop in the B-tree, or a node shared with " +
                       (first.place == Place::path ? first.path : std::string("another structure")) + ")");
            return {};
        }
        // Recorded before the node's entries are followed, so a downNode leading back to this
        // sector is caught on the next visit.
        c_.directoryNodesSeen.emplace(sector, c_.claims.ownerOf(tree.owner));
        if (level > maxTreeLevels) {
            report(tree, Severity::error, "tree-depth", structure, "the B-tree is deeper than any directory needs");
            return {};
        }
        if (sector % 4 != 0)
            report(tree, Severity::warning, "dnode-alignment", structure, "it does not start on a multiple of 4");
        // A node in the band is already covered by the band's claim; a second claim would show up
        // as an overlap.
        if (!c_.band.holds(sector)) c_.claim(sector, 4, tree.owner, "DirectoryNode");
        Bytes node = c_.view.read(sector, 4);
        if (node.empty()) {
            report(tree, Severity::error, "unreadable", structure, "it cannot be read");
            return {};
        }
        c_.checked("DirectoryNode", sector, tree.owner);
        ++c_.counts.directoryNodes;
        checkNodeFields(tree, node, sector, parent, level, structure);
        return node;
    }

    // Reports without stopping: a node with a wrong signature, parent or firstFree is still walked
    // by visitNode.
    void checkNodeFields(TreeState& tree, const Bytes& node, uint32_t sector, uint32_t parent, int level,
                         const std::string& structure)
    {
        if (le32(node, 0) != directoryNodeSignature)
            report(tree, Severity::error, "dnode-signature", structure,
                   "signature " + hex32(le32(node, 0)) + ", not 77E40AAEh");
        if (le32(node, 16) != sector)
            report(tree, Severity::error, "dnode-self", structure, "it names itself " + std::to_string(le32(node, 16)));
        if (le32(node, 12) != parent)
            report(tree, Severity::error, "dnode-parent", structure,
                   "its parent is " + std::to_string(le32(node, 12)) + ", not " + std::to_string(parent));
        if (((node[8] & 1) != 0) != (level == 0))
            report(tree, Severity::warning, "dnode-root-flag", structure,
                   level == 0 ? "the directory's root node without the root flag" : "a lower node with the root flag");
        uint32_t firstFree = le32(node, 4);
        // The smallest value accepted is 51, the 20-byte header and one entry without a name.
        if (firstFree > nodeBytes || firstFree < firstEntry + entryFixedBytes)
            report(tree, Severity::error, "firstfree-over", structure,
                   "firstFree " + std::to_string(firstFree) + " lies outside the node's 2048 bytes of entries");
    }

    // Visits in name order: an entry's downNode first, then the entry. With entries B, M and the
    // end entry, M's child must lie between B and M, and the end entry's child between M and the
    // bound inherited from above. low and high point into the node buffers of calls further up,
    // which stay alive while this call runs.
    void visitNode(TreeState& tree, uint32_t sector, uint32_t parent, int level, Name low, Name high, int depth)
    {
        Bytes node = loadNode(tree, sector, parent, level);
        if (node.empty()) return;
        std::string structure = structureName("DirectoryNode", sector);
        // A firstFree of 3000 is cut to 2048, so the reads below stay inside the node.
        uint32_t firstFree = le32(node, 4), end = firstFree < nodeBytes ? firstFree : nodeBytes;
        uint32_t offset = firstEntry;
        Name previous = low;
        int withDownNode = -1;  // unknown until the first entry
        bool ended = false, faulty = false;
        for (int index = 1; offset + entryFixedBytes <= end; ++index) {
            const uint8_t* entry = node.data() + offset;
            uint16_t length = le16(entry, 0);
            uint8_t flags = entry[2], nameLength = entry[30];
            bool down = (flags & flagDownNode) != 0;
            std::string where = "entry " + std::to_string(index) + " at offset " + std::to_string(offset);
            // The next entry is found by adding this length, so neither a zero nor a misfit length
            // lets the walk go on. faulty then keeps the end entry from being reported as missing
            // too.
            if (length == 0) {
                report(tree, Severity::error, "entry-length-zero", structure, where + " has length 0");
                faulty = true;
                break;
            }
            // A 5-byte name with a downNode needs at least 31 + 5 + 4 = 40 bytes; at offset 2010
            // such an entry would end at 2050 and is refused. Passing this test is what lets the
            // name and the downNode be read below.
            if (length < entryFixedBytes + nameLength + (down ? 4u : 0u) || offset + length > end) {
                report(tree, Severity::error, "entry-past-end", structure,
                       where + " of " + std::to_string(length) + " bytes does not fit its name or the node");
                faulty = true;
                break;
            }
            if (withDownNode < 0)
                withDownNode = down;
            else if (withDownNode != down)
                report(tree, Severity::error, "downnode-missing", structure,
                       where + (down ? " has a downNode, the node's first entry has none"
                                     : " has no downNode, the node's first entry has one"));
            // The downNode is in the entry's last four bytes, so it is found from the length and
            // not from the end of the name.
            uint32_t child = down ? le32(entry, length - 4) : 0;
            // The end entry's name is not checked or taken; its child holds what sorts after the
            // node's last name, hence the inherited upper bound.
            if (flags & flagEnd) {
                if (down)
                    visitNode(tree, child, sector, level + 1, previous, high, depth);
                else
                    leaf(tree, level, structure);
                ended = true;
                offset += length;
                break;
            }
            Name name{entry + entryFixedBytes, nameLength};
            // The descent has to come before takeEntry: the special entry sorts first and may lie
            // in the leftmost leaf, and entrySeen must follow name order.
            if (down) visitNode(tree, child, sector, level + 1, previous, name, depth);
            checkOrder(tree, structure, where, previous, name, high);
            takeEntry(tree, structure, where, entry, name, depth);
            // Moves on even after an order error, so in A, Z, C, D just C is reported, and D is
            // compared with C.
            previous = name;
            offset += length;
        }
        // A firstFree above 2048 was already reported by checkNodeFields, so it is not compared
        // with the end entry again.
        if (!ended && !faulty)
            report(tree, Severity::error, "end-entry", structure, "the node's entries end without an end entry");
        else if (ended && firstFree <= nodeBytes && offset != firstFree)
            report(tree, Severity::error, "firstfree-over", structure,
                   "firstFree " + std::to_string(firstFree) + ", the end entry ends at " + std::to_string(offset));
    }

    void leaf(TreeState& tree, int level, const std::string& structure)
    {
        if (tree.leafLevel < 0)
            tree.leafLevel = level;
        else if (tree.leafLevel != level)
            report(tree, Severity::error, "leaf-depth", structure,
                   "a leaf at level " + std::to_string(level) + ", others at level " + std::to_string(tree.leafLevel));
    }

    // Both comparisons are strict, so a repeated name is reported as well, even when it differs
    // just in the case of a-z. When both fail, the message gives the first.
    void checkOrder(TreeState& tree, const std::string& structure, const std::string& where, Name previous, Name name,
                    Name high)
    {
        bool afterPrevious =
            previous.bytes == nullptr || c_.order.compare(previous.bytes, previous.length, name.bytes, name.length) < 0;
        bool beforeHigh =
            high.bytes == nullptr || c_.order.compare(name.bytes, name.length, high.bytes, high.length) < 0;
        if (!afterPrevious || !beforeHigh)
            report(tree, Severity::error, "name-order", structure,
                   where + " sorts " +
                       (!afterPrevious ? "before the name ahead of it" : "after the entry above its node"));
    }

    void takeEntry(TreeState& tree, const std::string& structure, const std::string& where, const uint8_t* entry,
                   Name name, int depth)
    {
        uint8_t flags = entry[2], attributes = entry[3];
        uint32_t fileNode = le32(entry, 4), size = le32(entry, 12);
        bool first = !tree.entrySeen;
        tree.entrySeen = true;
        if (flags & flagSpecial) {
            tree.specialSeen = true;
            if (!first)
                report(tree, Severity::warning, "special-entry", structure, where + ": the special entry is not first");
            if (fileNode != tree.fileNode)
                report(tree, Severity::warning, "special-entry", structure,
                       where + ": the special entry points at " + std::to_string(fileNode) +
                           ", not the directory's FileNode");
            // Following the special entry would lead back into the directory being walked.
            return;
        }
        if (name.length == 0) return report(tree, Severity::error, "entry-name", structure, where + " has no name");
        // The root's path is already a slash, so its entry A becomes /A, and B inside that becomes
        // /A/B.
        std::string path =
            (tree.path == "/" ? "/" : tree.path + "/") + std::string(name.bytes, name.bytes + name.length);
        if (attributes & 0x10) return directory(path, fileNode, tree.fileNode, depth + 1);
        file(path, fileNode, tree.fileNode, size);
    }

    void file(const std::string& path, uint32_t fileNode, uint32_t directoryFileNode, uint32_t size)
    {
        Owner owner = pathOwner(path);
        ++c_.counts.files;
        // Progress is told at files 256, 512 and so on.
        if (c_.observer != nullptr && c_.counts.files % 256 == 0) c_.observer->progress(c_.counts);
        Bytes node = checkFileNode(c_, owner, fileNode, directoryFileNode, false);
        if (!node.empty()) checkFileData(c_, owner, node, fileNode, size);
    }

    CheckContext& c_;
};

}  // namespace

void checkDirectories(CheckContext& context, uint32_t rootFileNode)
{
    // A root outside the volume ends the walk with no finding from here.
    if (!context.view.inside(rootFileNode)) return;
    // The root directory's FileNode is expected to name itself as parent.
    DirectoryWalk(context).directory("/", rootFileNode, rootFileNode, 0);
}

}  // namespace morvane::check
