/*
 * Compares the sectors claimed during the walk with the free-space bitmaps and the directory
 * band's bitmap, and turns each kind of disagreement into findings. checkSpace sorts the claims
 * first, since the passes after it read them in start order. The lost-space pass collects ranges
 * marked used that no claim covers, the band pass appends its own unclaimed nodes to the same
 * vector, and the last pass searches those ranges for nodes cut off from the tree. All state
 * between the passes lives in the CheckContext and in that vector of ranges.
 */
#include "space_check.h"
#include "hpfs/records.h"

#include <map>

namespace morvane::check {
namespace {

// A badly damaged volume can produce huge numbers of overlaps. With 250 of them, 200 are listed
// and one closing finding says 50 more.
constexpr size_t maxCrossLinks = 200;
// 4194304 sectors, 2 GiB at 512 bytes each: the budget of reportUnreachable over all lost ranges
// together, not for each one.
constexpr uint64_t maxScannedSectors = uint64_t{1} << 22;

// A run of sectors nothing claims; count is at least 1 wherever one is made here.
struct Range {
    uint32_t start;
    uint32_t count;
};

// Gives "data of /docs/a.txt" for an owner with a path, and "the bitmap" for one without.
std::string ownerText(const Owner& owner, const char* what)
{
    if (owner.place == Place::path) return std::string(what) + " of " + owner.path;
    return std::string("the ") + what;
}

// The end is inclusive in the text: start 100 with count 4 reads "sectors 100-103".
std::string rangeText(uint32_t start, uint32_t count)
{
    return count == 1 ? "sector " + std::to_string(start)
                      : "sectors " + std::to_string(start) + "-" + std::to_string(start + count - 1);
}

void reportCrossLinks(CheckContext& c)
{
    std::vector<Overlap> overlaps = c.claims.overlaps();
    for (size_t i = 0; i < overlaps.size() && i < maxCrossLinks; ++i) {
        const Overlap& o = overlaps[i];
        const Owner& a = c.claims.owner(o.first->owner);
        const Owner& b = c.claims.owner(o.second->owner);
        // The finding is filed under a unless only b has a path, so a file sharing sectors with a
        // volume structure is listed under the file's path. The message text keeps the order a, b
        // either way.
        bool aFirst = a.place == Place::path || b.place != Place::path;
        const Owner& shown = aFirst ? a : b;
        const Owner& other = aFirst ? b : a;
        Finding f{Severity::error,
                  "cross-link",
                  shown.place,
                  shown.path,
                  rangeText(o.start, o.count),
                  "held both by " + ownerText(a, o.first->what) + " and by " + ownerText(b, o.second->what),
                  other.place == Place::path ? other.path : ""};
        c.findings.add(f);
    }
    if (overlaps.size() > maxCrossLinks)
        c.report(Severity::error, "cross-link", volumeOwner(), "volume",
                 std::to_string(overlaps.size() - maxCrossLinks) + " more cross-links not listed");
}

// Sectors in use that the bitmaps mark free, gathered per owner.
void reportMarkedFree(CheckContext& c)
{
    struct Free {
        uint64_t count = 0;
        uint32_t first = 0;
        const char* what = nullptr;
    };
    // Keyed by owner index, so a file with many fragments gets one finding with a total. A new
    // entry starts with count 0, which is how the loop below knows its first sector.
    std::map<uint32_t, Free> byOwner;
    for (const Claim& claim : c.claims.sorted()) {
        // checkSystemBlocks claims sectors 18-19 under this name; their state in the bitmaps is
        // not held against them. The comparison is on the text, so a change to the name there must
        // be made here too.
        if (std::string(claim.what) == "reserved") continue;
        for (uint32_t s = claim.start; s < claim.start + claim.count; ++s) {
            // Sectors whose bitmap could not be loaded are passed over: without the bitmap there
            // is no saying whether they are marked free.
            if (!c.freeSpace.known(s) || !c.freeSpace.isFree(s)) continue;
            Free& f = byOwner[claim.owner];
            // Claims come sorted by start sector, so the first hit for an owner is also its lowest
            // sector marked free.
            if (f.count++ == 0) {
                f.first = s;
                f.what = claim.what;
            }
        }
    }
    for (const auto& [owner, f] : byOwner) {
        const Owner& o = c.claims.owner(owner);
        c.report(Severity::error, "marked-free", o, rangeText(f.first, 1) + " (" + f.what + ")",
                 std::to_string(f.count) +
                     " sector(s) in use are marked free in the free-space bitmaps, "
                     "first sector " +
                     std::to_string(f.first) + ": a write could hand them out again");
    }
}

// Marked used in the bitmaps (bit clear) in [from, to).
uint64_t countMarkedUsed(const CheckContext& c, uint32_t from, uint32_t to, std::vector<Range>& lost)
{
    uint64_t used = 0;
    // 64 bits wide, because skipping past the last possible bitmap gives 2^32, which would wrap to
    // 0 in 32 bits and never end the loop.
    uint64_t s = from;
    while (s < to) {
        if (!c.freeSpace.known(static_cast<uint32_t>(s))) {
            // Each bitmap covers 16384 sectors, so this goes to the start of the next one: from
            // sector 20000 (bitmap 1) to 32768.
            s = ((s >> 14) + 1) << 14;
            continue;
        }
        const Bytes& bitmap = c.freeSpace.bitmaps[s >> 14];
        uint32_t bit = s & 0x3FFF;
        // A set bit means free, so a byte of FFh is eight free sectors and can be skipped whole.
        // That holds only on a byte boundary and with at least eight sectors left before the end;
        // otherwise the sectors are tested singly.
        if ((bit & 7) == 0 && to - s >= 8 && bitmap[bit >> 3] == 0xFF) {
            s += 8;
            continue;
        }
        if (!c.freeSpace.isFree(static_cast<uint32_t>(s))) {
            ++used;
            // Extends the last range when this sector follows it directly, so a long lost run
            // stays one Range instead of one per sector.
            if (!lost.empty() && uint64_t{lost.back().start} + lost.back().count == s)
                ++lost.back().count;
            else
                lost.push_back(Range{static_cast<uint32_t>(s), 1});
        }
        ++s;
    }
    return used;
}

// Walks the gaps between sorted claims and counts what the bitmaps mark used in them. The returned
// ranges add up to the count reported here.
std::vector<Range> reportLostSpace(CheckContext& c)
{
    std::vector<Range> lost;
    uint64_t count = 0;
    uint32_t next = 0;  // the first sector no claim so far covers
    for (const Claim& claim : c.claims.sorted()) {
        if (claim.start > next) count += countMarkedUsed(c, next, claim.start, lost);
        uint64_t end = uint64_t{claim.start} + claim.count;
        // Only ever moves forward, as claims may overlap or nest: after 100-149, a claim on
        // 110-113 leaves next at 150, and sectors 114-149 are not taken for a gap.
        if (end > next) next = static_cast<uint32_t>(end);
    }
    // The stretch after the last claim, up to the volume's end, is a gap as well.
    if (next < c.view.sectorCount()) count += countMarkedUsed(c, next, c.view.sectorCount(), lost);
    c.counts.lostSectors = count;
    if (count > 0)
        c.report(Severity::note, "lost-space", volumeOwner(), "free-space bitmaps",
                 std::to_string(count) + " sector(s) (" + std::to_string(count / 2) +
                     " KiB) are marked used that nothing holds, the first at " + std::to_string(lost.front().start));
    return lost;
}

// The last bitmap's bits for sectors past the volume's end: a free-space
// count over whole bitmaps, as MORVANE.EXE makes, counts any set one.
void checkBitsBeyondTheEnd(CheckContext& c)
{
    uint32_t sectors = c.view.sectorCount();
    // A volume of a whole number of 16384 sectors leaves no bits over. Otherwise the last bitmap
    // must have been loaded, or there would be no bytes to index below.
    if (sectors % 16384 == 0 || !c.freeSpace.known(sectors - 1)) return;
    const Bytes& last = c.freeSpace.bitmaps.back();
    uint32_t set = 0;
    // For 40000 sectors the third bitmap is used up to bit 7231, so bits 7232 to 16383 are
    // examined, beginning at byte 904.
    for (uint32_t bit = sectors % 16384; bit < 16384; ++bit) set += (last[bit >> 3] >> (bit & 7)) & 1;
    if (set > 0)
        c.report(Severity::warning, "bitmap-beyond", volumeOwner(),
                 structureName("bitmap", static_cast<uint32_t>(c.freeSpace.bitmaps.size() - 1)),
                 std::to_string(set) + " bit(s) for sectors beyond the volume's end are marked free; MORVANE.EXE "
                                       "counts them as free space");
}

void checkBandBitmap(CheckContext& c, std::vector<Range>& lost)
{
    // checkDirBand clears this when the band's bounds or its bitmap's place are wrong, and then
    // the sectors computed below would mean nothing.
    if (!c.band.valid) return;
    Bytes bits = c.view.read(c.band.bitmap, 4);
    if (bits.empty())
        return c.report(Severity::error, "unreadable", volumeOwner(), "directory band bitmap", "it cannot be read");
    c.checked("directory band bitmap", c.band.bitmap, volumeOwner());
    uint32_t lostNodes = 0;
    // One bit stands for a node of 4 sectors. In a band starting at 8000, node 10 is sector 8040
    // and its bit is bit 2 of byte 1.
    for (uint32_t node = 0; node < c.band.sectors / 4; ++node) {
        uint32_t sector = c.band.start + 4 * node;
        bool free = (bits[node / 8] >> (node % 8)) & 1;
        auto seen = c.directoryNodesSeen.find(sector);
        if (seen != c.directoryNodesSeen.end() && free) {
            c.report(Severity::error, "dirband-marked-free", c.claims.owner(seen->second),
                     structureName("DirectoryNode", sector), "in use, and marked free in the directory band's bitmap");
        } else if (seen == c.directoryNodesSeen.end() && !free) {
            ++lostNodes;
            // checkDirBand claims the band as a whole, so reportLostSpace sees no gap inside it.
            // Adding the node here lets reportUnreachable look at it; it is not part of
            // counts.lostSectors.
            lost.push_back(Range{sector, 4});
        }
    }
    if (lostNodes > 0)
        c.report(Severity::note, "dirband-lost", volumeOwner(), "directory band bitmap",
                 std::to_string(lostNodes) + " DirectoryNode(s) of the directory band are marked used that no "
                                             "directory uses");
}

// Where a FileNode nothing reaches belongs, by its own name (the first 15
// bytes of it) and its directory's path when the walk reached that.
std::string lostNodePath(const CheckContext& c, const uint8_t* fileNode)
{
    // Byte 12 is the name's length, which can exceed what is stored: a length of 40 still takes
    // just the 15 bytes from 13 to 27, before the directory's sector at 28.
    uint8_t length = fileNode[12] < 15 ? fileNode[12] : 15;
    std::string name(fileNode + 13, fileNode + 13 + length);
    auto directory = c.directoryPaths.find(le32(fileNode, 28));
    if (directory == c.directoryPaths.end()) return name;
    // The root's path already ends in a slash: "/" and "a.txt" give "/a.txt", while "/docs" gives
    // "/docs/a.txt".
    return (directory->second == "/" ? "/" : directory->second + "/") + name;
}

// Nodes in the lost sectors: what damage cut off from the tree.
void reportUnreachable(CheckContext& c, const std::vector<Range>& lost)
{
    uint64_t scanned = 0;
    for (const Range& r : lost) {
        for (uint32_t s = r.start; s < r.start + r.count && scanned < maxScannedSectors; ++s, ++scanned) {
            const uint8_t* sector = c.view.peek(s);
            if (sector == nullptr) continue;
            uint32_t signature = le32(sector, 0);
            // Only the signature is compared for a FileNode, while the two other kinds must also
            // name the sector they lie in. That keeps copies of such nodes, in old data for
            // instance, from being reported.
            if (signature == fileNodeSignature) {
                Finding f{Severity::warning,
                          "unreachable-fnode",
                          Place::unreachable,
                          lostNodePath(c, sector),
                          structureName("FileNode", s),
                          std::string("a ") + ((sector[55] & 1) ? "directory's" : "file's") +
                              " FileNode that no directory entry leads to (its directory's FileNode is " +
                              std::to_string(le32(sector, 28)) + ")",
                          ""};
                c.findings.add(f);
            } else if (signature == allocationNodeSignature && le32(sector, 4) == s) {
                c.report(Severity::warning, "unreachable-anode", unreachableOwner(), structureName("AllocationNode", s),
                         "an AllocationNode that no file's tree leads to (its parent is " +
                             std::to_string(le32(sector, 8)) + ")");
            } else if (signature == directoryNodeSignature && le32(sector, 16) == s) {
                c.report(Severity::warning, "unreachable-dnode", unreachableOwner(), structureName("DirectoryNode", s),
                         "a DirectoryNode that no directory's B-tree leads to (its parent is " +
                             std::to_string(le32(sector, 12)) + ")");
            }
        }
    }
}

}  // namespace

// Needs every claim in place, including those checkSpareDirNodeUse makes, and the directory walk
// done, as directoryNodesSeen and directoryPaths are read here.
void checkSpace(CheckContext& c)
{
    c.claims.finish();
    reportCrossLinks(c);
    reportMarkedFree(c);
    std::vector<Range> lost = reportLostSpace(c);
    checkBitsBeyondTheEnd(c);
    // Must come between reportLostSpace, which creates the list, and reportUnreachable, which
    // scans it, because it adds the band's lost nodes.
    checkBandBitmap(c, lost);
    reportUnreachable(c, lost);
}

}  // namespace morvane::check
