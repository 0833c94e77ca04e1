#include "hpfs/file_read.h"

#include "hpfs/descent_path.h"
#include "hpfs/volume_bounds.h"
#include "platform/platform.h"

namespace {

// Deeper than any sound allocation tree: four levels of AllocationNodes map
// more sectors than a 32-bit file size can need.
constexpr uint8_t allocationDepthLimit = 16;

constexpr uint16_t sectorOffsetMask = sectorBytes - 1;

// The volume sector at distance d into a run starting at first, or noSector
// when it lies past the end of the volume: a damaged run never makes the
// driver read outside its partition (where another volume's data may lie).
uint32_t sectorOnVolume(const VolumeRecord& volume, uint32_t first, uint32_t d)
{
    if (first >= volume.sectorCount || d >= volume.sectorCount - first) {
        reportError("Sector not found");
        return noSector;
    }
    return first + d;
}

// The branch of an internal node that holds the file sector: the first
// whose bound lies above it. False when none does.
bool branchFor(const AllocationTree& tree, uint32_t fileSector, AllocationBranch& branch)
{
    for (uint8_t i = 0; i < tree.entryCount(); ++i) {
        branch = tree.branch(i);
        if (branch.bound > fileSector) return true;
    }
    return false;
}

// The run of a leaf that holds the file sector. False when none does.
bool runFor(const AllocationTree& tree, uint32_t fileSector, AllocationRun& run)
{
    for (uint8_t i = 0; i < tree.entryCount(); ++i) {
        run = tree.run(i);
        if (fileSector - run.fileSector < run.length) return true;
    }
    return false;
}

// Copies bytes of the single file sector that holds position through a
// temporary sector buffer. False when the sector cannot be mapped or read.
bool copyThroughSector(const VolumeRecord& volume, ReadCursor& cursor, FarPtr destination, uint16_t bytes)
{
    uint32_t sector = mapFileSector(volume, cursor, cursor.position >> 9);
    OwnedBlock<uint8_t> loaded(static_cast<uint8_t*>(loadSectors(volume.location, sector, 1)));
    if (!loaded) return false;
    uint16_t offset = static_cast<uint16_t>(cursor.position & sectorOffsetMask);
    platform::farCopyOut(destination, loaded.get() + offset, bytes);
    cursor.position += bytes;
    return true;
}

// Moves a read's position, destination and bytes left past sectors just read.
void advance(ReadCursor& cursor, FarPtr& destination, uint16_t& left, uint8_t sectors)
{
    uint16_t bytes = static_cast<uint16_t>(sectors * sectorBytes);
    cursor.position += bytes;
    destination.offset = static_cast<uint16_t>(destination.offset + bytes);
    left = static_cast<uint16_t>(left - bytes);
}

// Reads the whole sectors of a request straight into destination, as few
// BIOS calls as the layout on the volume allows. left counts the bytes still
// wanted; it and destination advance past what was read. requestStart: the
// first of these sectors is the request's first byte. False on a failure.
bool readWholeSectors(const VolumeRecord& volume, ReadCursor& cursor, FarPtr& destination, uint16_t& left,
                      bool requestStart)
{
    bool firstCall = requestStart;
    uint32_t fileSector = cursor.position >> 9;
    uint32_t next = mapFileSector(volume, cursor, fileSector);
    while (left >= sectorBytes) {
        uint32_t start = next;
        if (start == noSector) return false;
        uint8_t count = 1;
        // Grow the read while the next wanted sector lies right after the
        // previous one on the volume; a sector that does not is kept in
        // next to start the following read.
        for (uint16_t room = left; room >= 2 * sectorBytes; room = static_cast<uint16_t>(room - sectorBytes)) {
            next = mapFileSector(volume, cursor, fileSector + count);
            if (next != start + count) break;
            ++count;
        }
        bool read = readSectors(volume.location, start, count, destination);
        // A failed first read still delivers its first sector when that one
        // is sound, as it did when a request's first sector was always read
        // on its own: a bad sector further on loses the same bytes as before.
        if (!read && firstCall && count > 1 && readSectors(volume.location, start, 1, destination))
            advance(cursor, destination, left, 1);
        if (!read) {
            reportError("Disk read error");
            return false;
        }
        advance(cursor, destination, left, count);
        fileSector += count;
        firstCall = false;
    }
    return true;
}

}  // namespace

uint16_t readFile(const VolumeRecord& volume, ReadCursor& cursor, FarPtr destination, uint16_t count)
{
    if (cursor.fileNode == 0 || cursor.position >= cursor.fileSize) return 0;
    if (count > cursor.fileSize - cursor.position) count = static_cast<uint16_t>(cursor.fileSize - cursor.position);
    if (count == 0) return 0;
    uint32_t start = cursor.position;
    // A normalised destination keeps a read of up to 127 whole sectors
    // inside its segment. Whole sectors go straight into it; only a piece
    // that starts inside a sector, or a request shorter than a sector, goes
    // through the temporary sector.
    destination = normalizeFarPtr(destination);
    uint16_t left = count;
    bool aligned = (cursor.position & sectorOffsetMask) == 0;
    if (!aligned || count < sectorBytes) {
        uint16_t room = static_cast<uint16_t>(sectorBytes - (cursor.position & sectorOffsetMask));
        uint16_t piece = count < room ? count : room;
        if (!copyThroughSector(volume, cursor, destination, piece)) return 0;
        destination = normalizeFarPtr(farAdvance(destination, piece));
        left = static_cast<uint16_t>(count - piece);
    }
    // After a failure the bytes already delivered stay delivered: the result
    // counts them and the position lies just after them.
    if (left >= sectorBytes && !readWholeSectors(volume, cursor, destination, left, aligned))
        return static_cast<uint16_t>(cursor.position - start);
    if (left > 0) copyThroughSector(volume, cursor, destination, left);
    return static_cast<uint16_t>(cursor.position - start);
}

uint32_t mapFileSector(const VolumeRecord& volume, ReadCursor& cursor, uint32_t fileSector)
{
    uint32_t d = fileSector - cursor.runFileSector;
    if (d < cursor.runLength) return sectorOnVolume(volume, cursor.runDiskSector, d);
    if (!nodeOnVolume(volume, cursor.fileNode, "Bad file node")) return noSector;
    FileNode* fileNode = loadFileNode(volume.location, cursor.fileNode);
    OwnedBlock<void> held(fileNode);
    if (!held) return noSector;
    return searchAllocationTree(volume, cursor, allocationTreeOf(*fileNode), fileSector, held);
}

uint32_t searchAllocationTree(const VolumeRecord& volume, ReadCursor& cursor, AllocationTree tree, uint32_t fileSector,
                              OwnedBlock<void>& heldNode)
{
    DescentPath<allocationDepthLimit> path;
    AllocationBranch branch;
    while (tree.isInternal()) {
        // A branch back to a node already on the way down would never end.
        if (!branchFor(tree, fileSector, branch) || !path.enter(branch.nodeSector)) {
            reportError("Sector not found");
            return noSector;
        }
        heldNode.reset();
        AllocationNode* node = nodeOnVolume(volume, branch.nodeSector, "Bad allocation node")
                                   ? loadAllocationNode(volume.location, branch.nodeSector)
                                   : nullptr;
        if (node == nullptr) {
            reportError("Sector not found");
            return noSector;
        }
        heldNode.reset(node);
        tree = allocationTreeOf(*node);
    }
    AllocationRun run;
    if (!runFor(tree, fileSector, run)) {
        reportError("Sector not found");
        return noSector;
    }
    cursor.runFileSector = run.fileSector;
    cursor.runDiskSector = run.diskSector;
    cursor.runLength = run.length;
    return sectorOnVolume(volume, run.diskSector, fileSector - run.fileSector);
}
