#include "hpfs/file_read.h"

#include "hpfs/descent_path.h"
#include "hpfs/volume_bounds.h"
#include "platform/platform.h"

namespace {

// Deeper than any sound allocation tree: four levels of AllocationNodes map
// more sectors than a 32-bit file size can need.
constexpr uint8_t allocationDepthLimit = 16;

// A file sector that no volume sector holds: the line, and none().
VolumeSector sectorNotFound()
{
    reportError("Sector not found");
    return VolumeSector::none();
}

// The volume sector at distance d into a run starting at first, or none()
// when it lies past the end of the volume: a damaged run never makes the
// driver read outside its partition (where another volume's data may lie).
VolumeSector sectorOnVolume(const VolumeRecord& volume, VolumeSector first, SectorCount d)
{
    const VolumeSector end = volumeEnd(volume);
    if (first >= end || d >= end - first) return sectorNotFound();
    return first + d;
}

// The branch of an internal node that holds the file sector: the first
// whose bound lies above it. False when none does.
bool branchFor(const AllocationTree& tree, FileSector fileSector, AllocationBranch& branch)
{
    for (uint8_t i = 0; i < tree.entryCount(); ++i) {
        branch = tree.branch(i);
        if (branch.bound > fileSector) return true;
    }
    return false;
}

// The run of a leaf that holds the file sector. False when none does.
bool runFor(const AllocationTree& tree, FileSector fileSector, AllocationRun& run)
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
    const VolumeSector sector = mapFileSector(volume, cursor, sectorOf(cursor.position));
    OwnedBlock<uint8_t> loaded(static_cast<uint8_t*>(loadSectors(volume.location, sector, sectors(1))));
    if (!loaded) return false;
    platform::farCopyOut(destination, loaded.get() + offsetInSector(cursor.position), bytes);
    cursor.position = cursor.position + bytes;
    return true;
}

// Moves a read's position, destination and bytes left past sectors just read.
void advance(ReadCursor& cursor, FarPtr& destination, uint16_t& left, uint8_t sectors)
{
    uint16_t bytes = static_cast<uint16_t>(sectors * sectorBytes);
    cursor.position = cursor.position + bytes;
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
    FileSector fileSector = sectorOf(cursor.position);
    VolumeSector next = mapFileSector(volume, cursor, fileSector);
    while (left >= sectorBytes) {
        const VolumeSector start = next;
        if (start.isNone()) return false;
        uint8_t count = 1;
        // Grow the read while the next wanted sector lies right after the
        // previous one on the volume; a sector that does not is kept in
        // next to start the following read.
        for (uint16_t room = left; room >= 2 * sectorBytes; room = static_cast<uint16_t>(room - sectorBytes)) {
            next = mapFileSector(volume, cursor, fileSector + sectors(count));
            if (next != start + sectors(count)) break;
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
        fileSector = fileSector + sectors(count);
        firstCall = false;
    }
    return true;
}

}  // namespace

uint16_t readFile(const VolumeRecord& volume, ReadCursor& cursor, FarPtr destination, uint16_t count)
{
    if (cursor.fileNode == nullNode() || cursor.position.value >= cursor.fileSize) return 0;
    if (count > cursor.fileSize - cursor.position.value)
        count = static_cast<uint16_t>(cursor.fileSize - cursor.position.value);
    if (count == 0) return 0;
    const BytePosition start = cursor.position;
    // A normalised destination keeps a read of up to 127 whole sectors
    // inside its segment. Whole sectors go straight into it; only a piece
    // that starts inside a sector, or a request shorter than a sector, goes
    // through the temporary sector.
    destination = normalizeFarPtr(destination);
    uint16_t left = count;
    bool aligned = offsetInSector(cursor.position) == 0;
    if (!aligned || count < sectorBytes) {
        uint16_t room = static_cast<uint16_t>(sectorBytes - offsetInSector(cursor.position));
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

VolumeSector mapFileSector(const VolumeRecord& volume, ReadCursor& cursor, FileSector fileSector)
{
    const SectorCount d = fileSector - cursor.runFileSector;
    if (d < cursor.runLength) return sectorOnVolume(volume, cursor.runDiskSector, d);
    if (!nodeOnVolume(volume, cursor.fileNode, "Bad file node")) return VolumeSector::none();
    FileNode* fileNode = loadFileNode(volume.location, cursor.fileNode);
    OwnedBlock<void> held(fileNode);
    if (!held) return VolumeSector::none();
    return searchAllocationTree(volume, cursor, allocationTreeOf(*fileNode), fileSector, held);
}

VolumeSector searchAllocationTree(const VolumeRecord& volume, ReadCursor& cursor, AllocationTree tree,
                                  FileSector fileSector, OwnedBlock<void>& heldNode)
{
    DescentPath<allocationDepthLimit> path;
    AllocationBranch branch;
    while (tree.isInternal()) {
        // A branch back to a node already on the way down would never end.
        if (!branchFor(tree, fileSector, branch) || !path.enter(branch.nodeSector)) return sectorNotFound();
        heldNode.reset();
        AllocationNode* node = nodeOnVolume(volume, branch.nodeSector, "Bad allocation node")
                                   ? loadAllocationNode(volume.location, branch.nodeSector)
                                   : nullptr;
        if (node == nullptr) return sectorNotFound();
        heldNode.reset(node);
        tree = allocationTreeOf(*node);
    }
    AllocationRun run;
    if (!runFor(tree, fileSector, run)) return sectorNotFound();
    cursor.runFileSector = run.fileSector;
    cursor.runDiskSector = run.diskSector;
    cursor.runLength = run.length;
    return sectorOnVolume(volume, run.diskSector, fileSector - run.fileSector);
}
