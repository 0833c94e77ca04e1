/*
 * Turns the description of an HPFS volume into sectors of a disk image and a manifest that records
 * where everything went. VolumeWriter plans the directories' B-trees first, then hands out sectors
 * for the system area, nodes, FileNodes, data and extended attributes, and writes only after that,
 * because the structures hold each other's sector numbers. The placing steps share one space map,
 * which the free-space bitmaps are made from at the end, so nothing may be allocated once those
 * are written. Sector numbers count from the volume's start until writeSectors adds the
 * partition's.
 */
#include "mkhpfs/hpfs_volume.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

#include "mkhpfs/allocation_tree.h"
#include "mkhpfs/code_page.h"
#include "mkhpfs/description_parser.h"
#include "mkhpfs/directory_tree.h"
#include "mkhpfs/hpfs_structures.h"
#include "mkhpfs/le_bytes.h"
#include "mkhpfs/names.h"
#include "mkhpfs/space_map.h"
#include "mkhpfs/system_area.h"
#include "mkhpfs/volume_tree.h"

namespace mkhpfs {
namespace {

constexpr uint32_t minimumVolume = 256;

// A directory between planning and writing. planDirectory fills in the names, the children, the
// tree and the preorder and sets nodeSectors to zeros; placeDirectory then gives each node its
// sector. An entry number in the tree is an index into both names and children, so the two must
// keep the same order.
struct PlacedDirectory {
    FsEntry* entry = nullptr;
    std::vector<std::string> names;  // the children's names, in insertion order
    std::vector<FsEntry*> children;  // same order
    std::unique_ptr<DirTree> tree;
    std::vector<uint32_t> nodeSectors;  // by tree node index
    std::vector<int> preorder;          // tree node indexes, root first
};

// What placeFile decided about a file, kept for writeFile. The runs are in file order, and
// nodeSectors has one sector for each AllocationNode the shape asks for. An eaRunSector of 0 means
// there is no such run; it cannot be mistaken for a place, since sector 0 is the boot block.
struct PlacedFile {
    FsEntry* entry = nullptr;
    AllocationShape shape;
    std::vector<uint32_t> nodeSectors;  // AllocationNodes, preorder
    std::vector<Run> runs;
    uint32_t eaRunSector = 0;  // the run of the extended attributes kept outside the FileNode
};

// Tells whether the attributes need sectors of their own. Exactly 316 encoded bytes still stay in
// the FileNode and 317 move out. A file without attributes gets no run even when eaOutside is set.
bool eaInRun(const FileDescription& described)
{
    return !described.eas.empty() &&
           (described.eaOutside || encodeExtendedAttributes(described.eas).size() > fileNodeEaRoom);
}

// The label as the boot block holds it: 11 bytes, blank-padded.
std::string paddedLabel(const std::string& label)
{
    std::string field = label.substr(0, 11);
    return field + std::string(11 - field.size(), ' ');
}

// Reads the digits as a number in base 64, the first digit counting most: {1, 2, 3} gives (1 * 64
// + 2) * 64 + 3 = 4227. Without digits the result is 0.
std::optional<uint16_t> positionOf(const std::vector<int>& digits)
{
    uint32_t value = 0;
    for (int digit : digits) {
        value = value * 64 + static_cast<uint32_t>(digit);
        // Checked after each digit, so value is at most 65535 before the next multiplication and
        // 32 bits are enough. {16, 1} gives 1025, but {16, 1, 1} would give 65601 and has no
        // position.
        if (value > 0xFFFF) return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

class VolumeWriter {
public:
    VolumeWriter(const HpfsDescription& described, const VolumePlacement& where, DiskImage& image)
        : described_(described),
          where_(where),
          image_(image),
          map_(where.sectorCount)
    {}

    VolumeManifest build()
    {
        if (where_.sectorCount < minimumVolume) throw DescriptionError("an HPFS volume needs at least 256 sectors");
        root_ = buildVolumeTree(described_);
        // Comes before placeSystem, because the default size of the directory band is worked out
        // from the planned nodes.
        planDirectory(*root_);
        placeReserve();
        placeSystem();
        root_->fileNode = map_.allocate(1, "fnode", "");
        // Every sector number has to be known before the writing loops below: a directory entry
        // holds its child's FileNode, and a FileNode holds its parent's.
        placeDirectory(*root_);
        // Follows placeDirectory, which draws nodes from the band, and comes before writeBitmaps,
        // which must already see the rest of the band as used.
        closeDirBand();
        for (const auto& dir : directories_) writeDirectory(*dir);
        for (const PlacedFile& file : files_) writeFile(file);
        writeBitmaps();
        writeBlocks();
        writeSystemLists();
        // Assigns just the VolumeLocation part of the manifest, so what the earlier steps recorded
        // in it is kept.
        static_cast<VolumeLocation&>(manifest_) = where_;
        if (described_.label) manifest_.label = paddedLabel(*described_.label);
        manifest_.rootFileNode = root_->fileNode;
        manifest_.usedSectors = map_.usedCount();
        manifest_.extents = map_.extents();
        return manifest_;
    }

private:
    void writeSectors(uint32_t sector, const uint8_t* data, uint32_t count)
    {
        image_.writeSectors(where_.start + sector, data, count);
    }

    void placeReserve()
    {
        if (!described_.reserve) return;
        const HpfsDescription::Reserve& reserve = *described_.reserve;
        // Added in 64 bits, so that a large first plus count cannot wrap round to a small sum and
        // pass the test.
        if (static_cast<uint64_t>(reserve.first) + reserve.count > where_.sectorCount)
            throw DescriptionError("the reserve runs past the volume's end");
        map_.reserve(reserve.first, reserve.count);
        manifest_.reserved = std::make_pair(reserve.first, reserve.count);
    }

    void placeSystem()
    {
        system_ =
            placeSystemArea(map_, described_.spareDirNodes, described_.dirBandNodes.value_or(defaultDirBandNodes()));
        static_cast<SystemPlaces&>(manifest_) = system_;
        // The last field, the count of free sectors, starts at 0 and is raised by writeBitmaps.
        for (uint32_t i = 0; i < system_.bitmaps.size(); ++i) manifest_.bitmaps.push_back({i, system_.bitmaps[i], 0});
    }

    // Room for the directories' nodes and as many again.
    uint32_t defaultDirBandNodes() const
    {
        size_t needed = 0;
        for (const auto& directory : directories_) needed += directory->preorder.size();
        // Doubles from 8 until there is room for twice the planned nodes or the band's largest
        // size is reached. 4 nodes need 8 and get 8; 5 need 10 and get 16.
        uint32_t nodes = 8;
        while (nodes < 2 * needed && nodes < maxDirBandSectors / directoryNodeSectors) nodes *= 2;
        return nodes;
    }

    // DirectoryNodes come from the directory band while it has room.
    uint32_t allocateDirectoryNode(const std::string& owner)
    {
        if (std::optional<uint32_t> sector = system_.dirBand.takeNode()) {
            // The band and the space map keep separate accounts, so a node that comes from the
            // band has to be entered in the map as well.
            map_.take(*sector, directoryNodeSectors, "dnode", owner);
            return *sector;
        }
        return map_.allocate(directoryNodeSectors, "dnode", owner, directoryNodeSectors);
    }

    // The band's nodes that no directory took stay used in the free-space
    // bitmaps: they belong to the band.
    void closeDirBand()
    {
        const DirBand& band = system_.dirBand;
        uint32_t freeNodes = band.nodeCount() - band.usedNodes();
        // This counts on the band handing its nodes out from the front, which leaves the unused
        // ones as one stretch at the end. With 3 of 8 nodes used, the stretch starts after 3 nodes
        // and is 5 nodes long.
        if (freeNodes > 0)
            map_.take(band.start() + band.usedNodes() * directoryNodeSectors, freeNodes * directoryNodeSectors,
                      "dir-band");
        manifest_.dirBand = {band.start(), band.sectors(), system_.dirBandBitmap, freeNodes};
    }

    // Builds the B-trees of the directory and of every directory below it,
    // in preorder; nothing is placed yet.
    void planDirectory(FsEntry& directory)
    {
        auto placed = std::make_unique<PlacedDirectory>();
        placed->entry = &directory;
        for (const auto& child : directory.children) {
            placed->names.push_back(child->name);
            placed->children.push_back(child.get());
        }
        // A directory without a description of its own fills its nodes up to their full size.
        uint32_t fill = directory.dir ? directory.dir->nodeFill : directoryNodeBytes;
        placed->tree = std::make_unique<DirTree>(placed->names, fill);
        for (size_t i = 0; i < placed->names.size(); ++i) placed->tree->insert(static_cast<int>(i));
        const auto& nodes = placed->tree->nodes();
        placed->nodeSectors.assign(nodes.size(), 0);
        collectPreorder(*placed, placed->tree->root());
        // A plain pointer is enough: the PlacedDirectory lives on the heap, so its address holds
        // when the unique_ptr moves into directories_ and when that vector grows.
        planned_[&directory] = placed.get();
        directories_.push_back(std::move(placed));
        for (const auto& child : directory.children)
            if (child->isDirectory) planDirectory(*child);
    }

    // Hands out sectors for the directory's own nodes first, then for each child its FileNode and
    // at once what belongs to it, so a subdirectory's whole tree is placed before the next child.
    // The map is consumed in this order, so changing it moves whatever comes later on the disk.
    void placeDirectory(FsEntry& directory)
    {
        PlacedDirectory& placed = *planned_.at(&directory);
        for (int node : placed.preorder)
            placed.nodeSectors[static_cast<size_t>(node)] = allocateDirectoryNode(directory.path);
        for (FsEntry* child : placed.children) {
            // Done before the FileNode is allocated, so placeFrom applies to the FileNode as well
            // as to the data that follows it.
            if (child->file && child->file->placeFrom) skipTo(*child->file->placeFrom, child->path);
            child->fileNode = map_.allocate(1, "fnode", child->path);
            if (child->isDirectory)
                placeDirectory(*child);
            else
                placeFile(*child);
        }
    }

    void skipTo(uint32_t sector, const std::string& path)
    {
        if (sector >= where_.sectorCount) throw DescriptionError(path + ": from= lies past the volume's end");
        map_.skipTo(sector);
    }

    // Notes the node, then the trees below its items in order, then the tree below the end entry;
    // a negative index means there is none. writeNode walks the same way, so nodes are written in
    // the order they were placed.
    void collectPreorder(PlacedDirectory& placed, int node)
    {
        placed.preorder.push_back(node);
        const DirTreeNode& n = placed.tree->nodes()[static_cast<size_t>(node)];
        for (const DirTreeItem& item : n.items)
            if (item.down >= 0) collectPreorder(placed, item.down);
        if (n.endDown >= 0) collectPreorder(placed, n.endDown);
    }

    void placeFile(FsEntry& entry)
    {
        const FileDescription& described = *entry.file;
        PlacedFile placed;
        placed.entry = &entry;
        // Rounded up to whole sectors: 513 bytes take 2 and an empty file takes none. The sum is
        // made in 64 bits because a size close to 4 GB plus 511 would wrap in 32.
        uint32_t sectors = static_cast<uint32_t>((static_cast<uint64_t>(described.size) + 511) / 512);
        const std::string& owner = entry.path;
        try {
            std::vector<uint32_t> requested = requestedRunLengths(described, sectors);
            uint32_t fileSector = 0;
            std::vector<uint32_t> lengths;
            for (size_t i = 0; i < requested.size(); ++i) {
                // The gap goes between two requested runs, not before the first and not between
                // the pieces one request was split into.
                if (i > 0 && !described.adjacent) map_.skip(described.gap);
                // A request may come back in several pieces, and each becomes a run. If 3 and 2
                // sectors are asked for and the second request is split, the runs start at file
                // sectors 0, 3 and 4. The tree is then planned from the lengths obtained, not from
                // those requested.
                for (const auto& [start, length] : map_.allocatePieces(requested[i], "data", owner)) {
                    placed.runs.push_back({fileSector, length, start});
                    lengths.push_back(length);
                    fileSector += length;
                }
            }
            placed.shape = planAllocation(described, lengths);
        } catch (const std::invalid_argument& error) {
            // Adds the description's line and the file's path, so that the message points to the
            // entry that cannot be laid out.
            throw DescriptionError("line " + std::to_string(described.line) + ": " + entry.path + ": " + error.what());
        }
        // The AllocationNodes can only be placed here, since their number depends on how many runs
        // the data ended up in.
        for (uint32_t i = 0; i < placed.shape.nodeCount(); ++i)
            placed.nodeSectors.push_back(map_.allocate(1, "anode", owner));
        if (eaInRun(described)) {
            uint32_t bytes = static_cast<uint32_t>(encodeExtendedAttributes(described.eas).size());
            placed.eaRunSector = map_.allocate((bytes + 511) / 512, "ea", owner);
        }
        files_.push_back(std::move(placed));
    }

    DirEntryData entryFor(const FsEntry& child, uint32_t down) const
    {
        DirEntryData data;
        data.name = child.name;
        // A down of 0 means no subtree, as sector 0 is the boot block. The flag and the pointer
        // have to agree, because writeDirectoryNode makes room for the pointer only when the flag
        // is set.
        data.flags = down ? entryDownNode : 0;
        data.attributes = child.attributes;
        data.fileNode = child.fileNode;
        data.time = child.time;
        data.size = child.file ? child.file->size : 0;
        // Counts the encoded attributes wherever they are kept, in the FileNode or in a run.
        data.eaBytes = child.file ? static_cast<uint32_t>(encodeExtendedAttributes(child.file->eas).size()) : 0;
        data.downNode = down;
        return data;
    }

    void writeDirectory(const PlacedDirectory& placed)
    {
        const FsEntry& directory = *placed.entry;
        DirectoryRecord record;
        record.path = directory.path;
        record.fileNode = directory.fileNode;
        // The root directory has no parent and gives its own FileNode instead.
        record.parentFileNode = directory.parent ? directory.parent->fileNode : directory.fileNode;
        record.rootNode = sectorOf(placed, placed.tree->root());
        record.levels = placed.tree->levels();
        record.time = directory.time;
        record.attributes = directory.attributes;
        // The directory's FileNode stands in as the parent of the root node; each node further
        // down gets the sector of the node above it.
        writeNode(placed, placed.tree->root(), {}, 1, directory.fileNode, record);
        addListing(placed, placed.tree->root(), {}, record.listing);
        writeDirectoryFileNode(directory, record.parentFileNode, record.rootNode);
        manifest_.directories.push_back(std::move(record));
    }

    static uint32_t sectorOf(const PlacedDirectory& placed, int node)
    {
        return node < 0 ? 0 : placed.nodeSectors[static_cast<size_t>(node)];
    }

    // Writes one DirectoryNode, then the nodes below it (preorder, the order
    // their sectors were handed out in).
    void writeNode(const PlacedDirectory& placed, int index, const std::vector<int>& digits, int level,
                   uint32_t parentSector, DirectoryRecord& record)
    {
        const DirTreeNode& node = placed.tree->nodes()[static_cast<size_t>(index)];
        DirNodeRecord nodeRecord;
        nodeRecord.sector = sectorOf(placed, index);
        nodeRecord.level = level;
        nodeRecord.digits = digits;
        nodeRecord.parentSector = parentSector;
        std::vector<uint8_t> bytes(directoryNodeBytes);
        nodeRecord.entries =
            writeDirectoryNode(bytes.data(), nodeRecord.sector, parentSector, index == placed.tree->root(),
                               nodeEntries(placed, node), nodeRecord.firstFree);
        writeSectors(nodeRecord.sector, bytes.data(), 4);
        record.nodes.push_back(nodeRecord);
        // Makes one pass more than there are items, the last one for the end entry. In a node of 3
        // items, the tree below the second item gets the digit 2 and the one below the end entry
        // the digit 4.
        for (size_t i = 0; i <= node.items.size(); ++i) {
            int child = i < node.items.size() ? node.items[i].down : node.endDown;
            if (child < 0) continue;
            std::vector<int> below = digits;
            below.push_back(static_cast<int>(i + 1));
            writeNode(placed, child, below, level + 1, nodeRecord.sector, record);
        }
    }

    // The entries of one node in stored order: its items, then the end entry.
    // The special entry leads to the directory's own FileNode.
    std::vector<DirEntryData> nodeEntries(const PlacedDirectory& placed, const DirTreeNode& node) const
    {
        std::vector<DirEntryData> entries;
        for (const DirTreeItem& item : node.items) {
            uint32_t down = sectorOf(placed, item.down);
            if (item.entry != specialEntry) {
                entries.push_back(entryFor(*placed.children[static_cast<size_t>(item.entry)], down));
                continue;
            }
            DirEntryData special;
            special.name = std::string("\x01\x01", 2);
            special.flags = static_cast<uint8_t>(entrySpecial | (down ? entryDownNode : 0));
            special.attributes = 0x10;
            special.fileNode = placed.entry->fileNode;
            special.time = placed.entry->time;
            special.downNode = down;
            entries.push_back(special);
        }
        DirEntryData end;
        end.name = std::string(1, '\xFF');
        end.downNode = sectorOf(placed, node.endDown);
        // This entry closes the node even when it has no subtree; with one, it also leads to the
        // names that sort after all the items here.
        end.flags = static_cast<uint8_t>(entryEnd | (end.downNode ? entryDownNode : 0));
        entries.push_back(end);
        return entries;
    }

    // The walk order: each node's entries in stored order, an entry's
    // subtree right after the entry, the end entry's subtree at the end.
    void addListing(const PlacedDirectory& placed, int index, const std::vector<int>& digits,
                    std::vector<ListingRecord>& listing) const
    {
        const DirTreeNode& n = placed.tree->nodes()[static_cast<size_t>(index)];
        for (size_t i = 0; i < n.items.size(); ++i) {
            // The digits are the 1-based places on the way down from the root node. The special
            // entry is not listed but still uses up a digit, and a tree below it is still walked.
            // If it comes first in the root node, the next entry is {2} with position 2, and the
            // first entry below that one is {2, 1} with position 2 * 64 + 1 = 129.
            std::vector<int> here = digits;
            here.push_back(static_cast<int>(i + 1));
            const DirTreeItem& item = n.items[i];
            if (item.entry != specialEntry) {
                const FsEntry& child = *placed.children[static_cast<size_t>(item.entry)];
                ListingRecord entry;
                entry.name = child.name;
                entry.path = child.path;
                entry.digits = here;
                entry.position = positionOf(here);
                entry.attributes = child.attributes;
                entry.isDirectory = child.isDirectory;
                entry.dosListed = fitsDosListing(child.name);
                listing.push_back(entry);
            }
            if (item.down >= 0) addListing(placed, item.down, here, listing);
        }
        if (n.endDown >= 0) {
            std::vector<int> here = digits;
            here.push_back(static_cast<int>(n.items.size() + 1));
            addListing(placed, n.endDown, here, listing);
        }
    }

    void writeDirectoryFileNode(const FsEntry& directory, uint32_t parentFileNode, uint32_t rootNode)
    {
        AllocationNodeImage tree;
        // One run of 4 sectors, the 2048 bytes of the root node. The other nodes are not listed
        // here; they are reached through the down pointers.
        tree.runs.push_back({0, 4, rootNode});
        std::vector<uint8_t> sector(512);
        FileNodeInfo info;
        info.name = directory.name;
        info.parentFileNode = parentFileNode;
        info.isDirectory = true;
        writeFileNode(sector.data(), info, tree);
        writeSectors(directory.fileNode, sector.data(), 1);
    }

    void writeFile(const PlacedFile& placed)
    {
        const FsEntry& entry = *placed.entry;
        const FileDescription& described = *entry.file;
        uint32_t sectors = static_cast<uint32_t>((static_cast<uint64_t>(described.size) + 511) / 512);
        // The bound for the end of the last run: the file's length in sectors, or noBound when the
        // description asks for it.
        uint32_t lastBound = described.lastBoundMax ? noBound : sectors;
        std::vector<AllocationNodeImage> nodes =
            layOutAllocation(placed.shape, placed.runs, placed.nodeSectors, entry.fileNode, lastBound);
        std::vector<uint8_t> sector(512);
        FileNodeInfo info{entry.name, entry.parent->fileNode, described.size, false, {}, 0, 0};
        std::vector<uint8_t> eas = encodeExtendedAttributes(described.eas);
        if (placed.eaRunSector != 0) {
            info.eaRunSector = placed.eaRunSector;
            info.eaRunBytes = static_cast<uint32_t>(eas.size());
            // Whole sectors with a zeroed tail, matching the length placeFile allocated: 700 bytes
            // make a run of 1024.
            std::vector<uint8_t> run((eas.size() + 511) / 512 * 512, 0);
            std::copy(eas.begin(), eas.end(), run.begin());
            writeSectors(placed.eaRunSector, run.data(), static_cast<uint32_t>(run.size() / 512));
        } else {
            // placeFile gave no run, so eaInRun has found that the list fits the FileNode's 316
            // bytes, or it is empty.
            info.eaInside = eas;
        }
        // The first node is the top of the allocation tree and lies inside the FileNode itself.
        // The loop further down starts at 1 for that reason and gives each remaining node a sector
        // of its own.
        writeFileNode(sector.data(), info, nodes[0]);
        writeSectors(entry.fileNode, sector.data(), 1);

        FileRecord record;
        record.path = entry.path;
        record.name = entry.name;
        record.fileNode = entry.fileNode;
        record.parentFileNode = entry.parent->fileNode;
        record.size = described.size;
        record.time = entry.time;
        record.attributes = entry.attributes;
        record.dosListed = fitsDosListing(entry.name);
        record.content = described.content;
        record.seed = described.seed;
        record.hash = contentHashText(described.content, described.seed, described.size);
        record.treeLevels = placed.shape.levels;
        record.fileNodeInternal = nodes[0].internal;
        record.fileNodeBranches = nodes[0].branches;
        record.runs = placed.runs;
        record.lastBound = lastBound;
        record.eas = described.eas;
        record.eaRunSector = placed.eaRunSector;
        for (size_t i = 1; i < nodes.size(); ++i) {
            // The buffer still holds the FileNode or the node before, and writeAllocationNode does
            // not clear what it leaves unset.
            std::fill(sector.begin(), sector.end(), 0);
            writeAllocationNode(sector.data(), nodes[i]);
            writeSectors(nodes[i].sector, sector.data(), 1);
            record.allocationNodes.push_back(
                {nodes[i].sector, nodes[i].level, nodes[i].internal, nodes[i].parentSector,
                 static_cast<uint32_t>(nodes[i].internal ? nodes[i].branches.size() : nodes[i].runs.size()),
                 nodes[i].runs, nodes[i].branches});
        }
        for (const Run& run : placed.runs) writeRunData(described, run);
        manifest_.files.push_back(record);
    }

    void writeRunData(const FileDescription& described, const Run& run)
    {
        constexpr uint32_t chunkSectors = 128;
        std::vector<uint8_t> buffer(chunkSectors * 512);
        for (uint32_t done = 0; done < run.length; done += chunkSectors) {
            uint32_t count = std::min(chunkSectors, run.length - done);
            uint64_t offset = static_cast<uint64_t>(run.fileSector + done) * 512;
            // The last chunk stops at the file's end. A file of 70000 bytes in one run has 137
            // sectors: the second chunk starts at byte 65536 and has 9 sectors, of which 4464
            // bytes are content. The run must begin below the file's size, or the subtraction
            // would wrap.
            uint64_t bytes = std::min<uint64_t>(count * 512ull, described.size - offset);
            // Cleared for each chunk, so that the rest of the file's last sector is zeros and not
            // content left from the chunk before.
            std::fill(buffer.begin(), buffer.end(), 0);
            generateContent(described.content, described.seed, offset, buffer.data(), static_cast<size_t>(bytes));
            writeSectors(run.diskSector + done, buffer.data(), count);
        }
    }

    void writeBitmaps()
    {
        std::vector<uint8_t> bitmap(bitmapSectors * 512);
        std::vector<uint8_t> list(manifest_.bitmapListSectors * 512, 0);
        uint32_t totalFree = 0;
        for (BitmapRecord& record : manifest_.bitmaps) {
            std::fill(bitmap.begin(), bitmap.end(), 0);
            uint32_t first = record.index * bandSectors;
            // The last band is cut at the volume's end. Bits past it stay 0 and so read as used,
            // which keeps a reader from allocating sectors that do not exist.
            uint32_t last = std::min<uint64_t>(static_cast<uint64_t>(first) + bandSectors, where_.sectorCount);
            for (uint32_t s = first; s < last; ++s) {
                if (map_.isUsed(s)) continue;
                uint32_t bit = s - first;
                // A set bit means a free sector, the lowest bit coming first: sector 10 of a band
                // is bit 2 of byte 1.
                bitmap[bit / 8] = static_cast<uint8_t>(bitmap[bit / 8] | (1u << (bit % 8)));
                ++record.freeBits;
            }
            totalFree += record.freeBits;
            writeSectors(record.sector, bitmap.data(), bitmapSectors);
            put32(list.data(), record.index * 4, record.sector);
        }
        writeSectors(manifest_.bitmapList, list.data(), manifest_.bitmapListSectors);
        manifest_.freeSectors = totalFree;
    }

    void writeBlocks()
    {
        std::vector<uint8_t> sector(512);
        writeBootBlock(sector.data(), {where_.sectorCount, where_.start, where_.heads, where_.sectorsPerTrack,
                                       described_.serial, described_.label});
        writeSectors(bootBlockSector, sector.data(), 1);
        // The three blocks share one buffer, so it is cleared between them; otherwise boot block
        // bytes would show up in superblock fields that have to be zero.
        std::fill(sector.begin(), sector.end(), 0);
        const DirBand& band = system_.dirBand;
        writeSuperblock(sector.data(), {root_->fileNode, where_.sectorCount, system_.bitmapList, system_.badBlockList,
                                        band.start(), band.sectors(), system_.dirBandBitmap});
        writeSectors(superblockSector, sector.data(), 1);
        std::fill(sector.begin(), sector.end(), 0);
        // The count comes from the same vector that writeSystemLists hands to writeHotfixList. The
        // two must match, since the count tells where the second half of that list begins.
        writeSpareBlock(sector.data(), {system_.hotfixList, static_cast<uint32_t>(system_.hotfixSectors.size()),
                                        system_.spareDirNodes, system_.codePageDirectory});
        writeSectors(spareBlockSector, sector.data(), 1);
    }

    // What the superblock and spare block lead to besides the bitmaps.
    void writeSystemLists()
    {
        std::vector<uint8_t> sector(512);
        writeCodePageDirectory(sector.data(), system_.codePageData);
        writeSectors(system_.codePageDirectory, sector.data(), 1);
        std::fill(sector.begin(), sector.end(), 0);
        writeCodePageData(sector.data());
        writeSectors(system_.codePageData, sector.data(), 1);
        std::vector<uint8_t> fourSectors(4 * 512, 0);
        // The list takes all four sectors even when it is short; the entries it does not use stay
        // zero.
        writeHotfixList(fourSectors.data(), system_.hotfixSectors);
        writeSectors(system_.hotfixList, fourSectors.data(), 4);
        writeSectors(system_.dirBandBitmap, system_.dirBand.bitmap().data(), 4);
    }

    // Held by reference, like the image, so both must outlive the writer.
    const HpfsDescription& described_;
    VolumePlacement where_;
    DiskImage& image_;
    SpaceMap map_;
    std::unique_ptr<FsEntry> root_;
    std::vector<std::unique_ptr<PlacedDirectory>> directories_;  // preorder
    std::map<const FsEntry*, PlacedDirectory*> planned_;
    std::vector<PlacedFile> files_;
    SystemArea system_;
    VolumeManifest manifest_;
};

}  // namespace

// Uses a fresh writer for each volume, because build adds to the space map and the manifest and
// does not reset them. An error thrown on the way can leave the image partly written.
VolumeManifest buildHpfsVolume(const HpfsDescription& described, const VolumePlacement& where, DiskImage& image)
{
    return VolumeWriter(described, where, image).build();
}

}  // namespace mkhpfs
