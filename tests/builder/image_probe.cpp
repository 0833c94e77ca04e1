/*
 * Decodes HPFS structures and partition tables directly from the sectors of a disk image. Fields
 * are picked out with le16 and le32, and results come back as plain vectors or report structs.
 * checkDirectoryTree runs a recursive TreeChecker over the nodes readDirectoryNode decodes,
 * ordering names with the volume's own code page table. readAllocationTree collects a file's runs,
 * which readFileBytes can then turn into content. Faults found in either tree are added to the
 * report as text rather than thrown, so one pass can list several of them.
 */
#include "image_probe.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace probe {

// Both bytes go through at(), so an offset past the end throws std::out_of_range instead of
// reading foreign memory.
uint16_t le16(const std::vector<uint8_t>& bytes, size_t offset)
{
    return static_cast<uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

uint32_t le32(const std::vector<uint8_t>& bytes, size_t offset)
{
    // Each half is widened to 32 bits before the shift; a high half of 8000h or more would
    // otherwise be shifted into the sign bit of an int.
    return static_cast<uint32_t>(le16(bytes, offset)) | static_cast<uint32_t>(le16(bytes, offset + 2)) << 16;
}

std::vector<uint8_t> codePageTable(const Volume& volume)
{
    std::vector<uint8_t> spare = volume.read(17);
    std::vector<uint8_t> directory = volume.read(le32(spare, 32));
    // Besides the signature, the dword at 4 must be nonzero, or there is no first entry for the
    // reads at 24 and 28 to describe.
    if (le32(directory, 0) != 0x494521F7u || le32(directory, 4) == 0) return {};
    uint16_t index = le16(directory, 28);
    std::vector<uint8_t> data = volume.read(le32(directory, 24));
    // Indexes 0 to 2 select the words at 20, 22 and 24; a larger index gives an empty table.
    if (le32(data, 0) != 0x894521F7u || index > 2) return {};
    size_t offset = le16(data, 20 + 2 * index) + 6;
    // All 128 bytes must lie within the one sector read, so in 512 bytes the table can start at
    // 384 at the latest.
    if (offset + 128 > data.size()) return {};
    return std::vector<uint8_t>(data.begin() + static_cast<long>(offset),
                                data.begin() + static_cast<long>(offset) + 128);
}

// Returns a negative, zero or positive number in the manner of strcmp, so only its sign matters.
// "ab" against "AC" folds to B and C and gives -1. A table that is not empty must hold 128 bytes,
// since it is indexed without a check.
int compareFolded(const std::string& a, const std::string& b, const std::vector<uint8_t>& table)
{
    auto up = [&table](unsigned char c) -> int {
        if (c >= 0x80) return table.empty() ? c : table[c - 0x80];
        return c >= 'a' && c <= 'z' ? c - 32 : c;
    };
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        int d = up(static_cast<unsigned char>(a[i])) - up(static_cast<unsigned char>(b[i]));
        if (d) return d;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

Node readDirectoryNode(const Volume& volume, uint32_t sector)
{
    // A node is 4 sectors, 2048 bytes, which is the limit used for every offset below.
    std::vector<uint8_t> bytes = volume.read(sector, 4);
    Node node;
    node.sector = sector;
    node.signature = le32(bytes, 0);
    node.firstFree = le32(bytes, 4);
    node.self = le32(bytes, 16);
    size_t at = 20;
    // The fixed part of an entry takes 31 bytes and must fit before anything is read from it.
    // Capping firstFree at 2048 keeps a wrong value from leading the loop out of the buffer.
    while (at + 31 <= std::min<size_t>(node.firstFree, 2048)) {
        Entry e;
        e.offset = static_cast<uint16_t>(at);
        e.length = le16(bytes, at);
        e.flags = bytes[at + 2];
        e.attributes = bytes[at + 3];
        e.fileNode = le32(bytes, at + 4);
        e.time = le32(bytes, at + 8);
        e.size = le32(bytes, at + 12);
        size_t nameLength = bytes[at + 30];
        // A length of 0 would keep the loop in place, and the other two tests catch an entry
        // leaving the node or a name leaving its entry. Such an entry is kept without name or down
        // pointer, and decoding stops because the next offset cannot be known.
        if (e.length == 0 || at + e.length > 2048 || 31 + nameLength > e.length) {
            node.entries.push_back(e);
            break;
        }
        e.name.assign(bytes.begin() + static_cast<long>(at) + 31,
                      bytes.begin() + static_cast<long>(at + 31 + nameLength));
        // The down pointer is the last dword of the entry, after the name and its padding, so it
        // is found from the entry's end.
        if (e.flags & 0x04) e.down = le32(bytes, at + e.length - 4);
        node.entries.push_back(e);
        // The end flag closes the list even when firstFree lies further on; TreeChecker compares
        // the two afterwards.
        if (e.flags & 0x08) break;
        at += e.length;
    }
    return node;
}

namespace {

// The 31 fixed bytes plus the name are rounded up to a multiple of 4, then 4 are added for a down
// pointer. A name of 8 bytes gives 39, rounded to 40, or 44 with the pointer.
uint32_t expectedLength(size_t nameLength, bool down)
{
    return static_cast<uint32_t>(((31 + nameLength + 3) / 4) * 4 + (down ? 4 : 0));
}

// Walks one directory B-tree depth first and adds its findings to a report owned by the caller.
// The volume and the report are held by reference and must outlive the checker; the code page
// table is read once and serves all comparisons.
class TreeChecker {
public:
    TreeChecker(const Volume& volume, uint32_t directoryFileNode, TreeReport& report)
        : volume_(volume),
          directoryFileNode_(directoryFileNode),
          report_(report),
          table_(codePageTable(volume))
    {}

    // lower and upper bound the names the subtree may hold (exclusive).
    void check(uint32_t sector, const std::optional<std::string>& lower, const std::optional<std::string>& upper,
               std::vector<int> digits, int depth, bool leftmost)
    {
        // Both limits stop a tree whose down pointers lead back into itself, since visited sectors
        // are not remembered.
        if (++report_.nodes > 10000 || depth > 8) return problem("the tree does not end");
        report_.nodeSectors.push_back(sector);
        Node node = readDirectoryNode(volume_, sector);
        std::string where = "node " + std::to_string(sector) + ": ";
        if (sector % 4 != 0) problem(where + "not on a multiple of 4");
        if (node.signature != 0x77E40AAEu) problem(where + "signature");
        if (node.self != sector) problem(where + "selfSector");
        if (node.firstFree > 2048) problem(where + "firstFree beyond the node");
        // The end entry decides below whether the node is a leaf and where it ends, so without one
        // the node's subtree is given up.
        if (node.entries.empty() || !(node.entries.back().flags & 0x08)) return problem(where + "no end entry");
        if (node.entries.size() > 63) problem(where + "more than 63 entries");
        const Entry& end = node.entries.back();
        if (end.name != std::string(1, '\xFF')) problem(where + "end entry not named FFh");
        if (static_cast<uint32_t>(end.offset + end.length) != node.firstFree)
            problem(where + "firstFree is not the end of the end entry");
        // The end entry stands for the whole node: the loop reports each entry whose down flag
        // differs from it.
        bool internal = (end.flags & 0x04) != 0;
        if (!internal) {
            // Depth starts at 1, so 0 means no leaf has been met yet; the first leaf sets the
            // depth that the others must share.
            if (report_.levels == 0)
                report_.levels = depth;
            else if (report_.levels != depth)
                problem(where + "leaves at different depths");
        }
        std::optional<std::string> previous = lower;
        for (size_t i = 0; i < node.entries.size(); ++i) {
            const Entry& e = node.entries[i];
            std::vector<int> here = digits;
            // Digits are one-based positions from the root down: the third entry in the node below
            // the root's second entry gets 2, 3. The end entry counts too, so names below it carry
            // its position.
            here.push_back(static_cast<int>(i + 1));
            bool isEnd = (e.flags & 0x08) != 0;
            if (((e.flags & 0x04) != 0) != internal) problem(where + "entries with and without downNode mixed");
            if (e.length != expectedLength(e.name.size(), internal))
                problem(where + "entry length rule broken at " + e.name);
            // The special entry belongs at the very start of the tree, so it must be the first
            // entry of a leaf reached through first entries alone.
            if (e.flags & 0x01) checkSpecial(e, where, i == 0 && leftmost && !internal);
            // The end entry holds no real name to compare with, so the subtree below it is bounded
            // by the limit this node was given.
            std::optional<std::string> bound = isEnd ? upper : std::optional<std::string>(e.name);
            if (!isEnd) {
                // Equality counts as a fault as well, so two names differing only in case cannot
                // stand side by side.
                if (previous && compareFolded(*previous, e.name, table_) >= 0)
                    problem(where + "out of order at " + e.name);
                if (upper && compareFolded(e.name, *upper, table_) >= 0)
                    problem(where + "above its subtree bound: " + e.name);
                // The entry is listed before the recursion below, although its subtree holds
                // smaller names; the walk is therefore in stored order, not sorted order.
                if (!(e.flags & 0x01)) report_.walk.push_back({e.name, here, e});
            }
            // The subtree may hold names strictly between the preceding entry and this one.
            if (internal) check(e.down, previous, bound, here, depth + 1, leftmost && i == 0);
            previous = bound;
        }
    }

private:
    void checkSpecial(const Entry& e, const std::string& where, bool inPlace)
    {
        // Counted before the checks, so checkDirectoryTree gets the true number even when an entry
        // is misplaced or misnamed.
        ++report_.specialEntries;
        if (!inPlace) problem(where + "special entry not first in the leftmost leaf");
        if (e.name != std::string("\x01\x01", 2)) problem(where + "special entry not named 01h 01h");
        if (e.fileNode != directoryFileNode_)
            problem(where + "special entry does not point at its own directory's FileNode");
    }
    void problem(const std::string& text) { report_.problems.push_back(text); }

    const Volume& volume_;
    uint32_t directoryFileNode_;
    TreeReport& report_;
    std::vector<uint8_t> table_;
};

}  // namespace

TreeReport checkDirectoryTree(const Volume& volume, uint32_t directoryFileNode, uint32_t parentFileNode)
{
    TreeReport report;
    std::vector<uint8_t> fileNode = volume.read(directoryFileNode);
    // Without the signature the offsets below mean nothing, so nothing further is read.
    if (le32(fileNode, 0) != 0xF7E40AAEu) {
        report.problems.push_back("directory FileNode signature");
        return report;
    }
    if (!(fileNode[55] & 0x01)) report.problems.push_back("directory FileNode without the directory flag");
    if (le32(fileNode, 28) != parentFileNode)
        report.problems.push_back("directory FileNode does not lead to its parent");
    // The dword at 72 leads to the root node. The root starts at depth 1, without name bounds, and
    // counts as leftmost.
    TreeChecker(volume, directoryFileNode, report).check(le32(fileNode, 72), std::nullopt, std::nullopt, {}, 1, true);
    if (report.specialEntries != 1)
        report.problems.push_back("special entries: " + std::to_string(report.specialEntries));
    return report;
}

namespace {

// Reads the header at offset and its entries; recurses through branches.
void readTree(const Volume& volume, const std::vector<uint8_t>& node, size_t header, uint32_t low, uint32_t high,
              int depth, AllocationReport& report)
{
    bool internal = (node[header] & 0x80) != 0;
    uint32_t used = node[header + 5];
    bool inFileNode = header == 56;
    // Both kinds of entry fill the same room: 8 runs of 12 bytes or 12 branches of 8 take 96 bytes
    // in the FileNode, 40 or 60 take 480 in an AllocationNode.
    uint32_t capacity = inFileNode ? (internal ? 12 : 8) : (internal ? 60 : 40);
    // The count is one byte and could claim up to 255 entries, which would run past the sector, so
    // the node is left unread.
    if (used > capacity) return report.problems.push_back("usedCount above capacity");
    if (!internal) {
        for (uint32_t i = 0; i < used; ++i) {
            size_t at = header + 8 + 12 * i;
            Run run{le32(node, at), le32(node, at + 4), le32(node, at + 8)};
            // A high of FFFFFFFFh stands for no upper limit, and the end of the run is not
            // compared then.
            if (run.fileSector < low || (high != 0xFFFFFFFFu && run.fileSector + run.length > high))
                report.problems.push_back("run outside its branch bounds");
            report.runs.push_back(run);
        }
        report.levels = std::max(report.levels, depth);
        return;
    }
    if (depth >= 3) return report.problems.push_back("allocation tree deeper than two levels");
    // Each bound is the end of one branch and the start of the next: bounds 100 and 250 below a
    // low of 0 give the children file sectors 0 to 99 and 100 to 249.
    uint32_t previous = low;
    for (uint32_t i = 0; i < used; ++i) {
        size_t at = header + 8 + 8 * i;
        uint32_t bound = le32(node, at);
        uint32_t child = le32(node, at + 4);
        if (bound <= previous && i > 0) report.problems.push_back("branch bounds not increasing");
        std::vector<uint8_t> sector = volume.read(child);
        report.allocationNodes.push_back(child);
        // A wrong signature or selfSector is reported, but the node is still read, so its runs
        // appear in the report as well.
        if (le32(sector, 0) != 0x37E40AAEu) report.problems.push_back("AllocationNode signature");
        if (le32(sector, 4) != child) report.problems.push_back("AllocationNode selfSector");
        readTree(volume, sector, 12, previous, bound, depth + 1, report);
        previous = bound;
    }
}

}  // namespace

AllocationReport readAllocationTree(const Volume& volume, uint32_t fileNode)
{
    AllocationReport report;
    std::vector<uint8_t> node = volume.read(fileNode);
    if (le32(node, 0) != 0xF7E40AAEu) {
        report.problems.push_back("FileNode signature");
        return report;
    }
    // The FileNode itself is depth 0, so levels stays 0 when its runs are stored directly in it.
    readTree(volume, node, 56, 0, 0xFFFFFFFFu, 0, report);
    // Runs must start at file sector 0 and leave no gap: after runs of 4 and 6 sectors the next
    // has to start at 10.
    uint32_t expected = 0;
    for (const Run& run : report.runs) {
        if (run.fileSector != expected) report.problems.push_back("runs do not follow one another in the file");
        expected = run.fileSector + run.length;
    }
    return report;
}

std::vector<uint8_t> readFileBytes(const Volume& volume, const std::vector<Run>& runs, uint32_t size)
{
    std::vector<uint8_t> bytes;
    for (const Run& run : runs) {
        std::vector<uint8_t> data = volume.read(run.diskSector, run.length);
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    // The last sector is usually only partly used: 700 bytes arrive as 1024 and are cut. Runs that
    // hold too little are not padded, so the result can be shorter than size.
    if (bytes.size() > size) bytes.resize(size);
    return bytes;
}

std::vector<bool> freeBits(const Volume& volume)
{
    std::vector<uint8_t> superblock = volume.read(16);
    uint32_t sectorCount = le32(superblock, 16);
    // One bitmap covers 16384 sectors, and a partial one counts whole: 40000 sectors need 3
    // bitmaps, so the result has 49152 elements, more than the volume has sectors.
    uint32_t bitmaps = (sectorCount + 16383) / 16384;
    // The list has 4 sectors, or as many more as 512 bitmaps per 4 need.
    std::vector<uint8_t> list = volume.read(le32(superblock, 24), std::max<uint32_t>(4, (bitmaps + 511) / 512 * 4));
    std::vector<bool> bits;
    for (uint32_t i = 0; i < bitmaps; ++i) {
        std::vector<uint8_t> bitmap = volume.read(le32(list, 4 * i), 4);
        // The lowest bit of a byte comes first: sector 10 is bit 2 of byte 1.
        for (uint32_t k = 0; k < 16384; ++k) bits.push_back((bitmap[k / 8] >> (k % 8)) & 1);
    }
    return bits;
}

std::vector<TableEntry> scanPartitionTables(const mkhpfs::DiskImage& image, uint32_t heads, uint32_t sectorsPerTrack)
{
    std::vector<TableEntry> found;
    // A std::function is used because the lambda has to call itself by name.
    std::function<void(uint64_t, int)> scan = [&](uint64_t tableSector, int depth) {
        std::vector<uint8_t> table = image.sector(tableSector);
        if (depth > 8 || le16(table, 0x1FE) != 0xAA55) return;
        for (int slot = 0; slot < 4; ++slot) {
            size_t e = 0x1BE + 16 * static_cast<size_t>(slot);
            if (table[e + 4] == 0) continue;
            // The top two bits of the sector byte are cylinder bits 8 and 9; times 4, C0h becomes
            // 300h.
            uint32_t cylinder = table[e + 3] + (table[e + 2] & 0xC0u) * 4;
            // Sectors count from 1, cylinders and heads from 0. With 16 heads and 63 sectors,
            // 2/0/1 gives 2 * 16 * 63 = 2016.
            uint32_t start = (cylinder * heads + table[e + 1]) * sectorsPerTrack + (table[e + 2] & 0x3Fu) - 1;
            found.push_back({tableSector, slot, table[e + 4], start});
            // The C/H/S address counts from the start of the disk, so a nested table is reached
            // without adding the position of the table that names it.
            if (table[e + 4] == 0x05) scan(start, depth + 1);
        }
    };
    scan(0, 0);
    return found;
}

}  // namespace probe
