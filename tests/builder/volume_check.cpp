/*
 * Checks a volume by giving every sector at most one owner. run() first claims the fixed areas and
 * the structures named in the superblock and spare block, then walks the directory tree from the
 * root, claiming FileNodes, nodes and file data. The two bitmap checks come last, because they
 * compare the bitmaps with the claims and the used band nodes gathered until then. Faults are
 * collected as text, and most checks carry on after one.
 */
#include "volume_check.h"

#include <algorithm>

namespace probe {
namespace {

// Sectors covered by one bitmap: 4 sectors of 512 bytes hold 16384 bits.
constexpr uint32_t bandSectors = 16384;
constexpr size_t maxProblems = 40;
// Ends the recursion when a damaged entry leads back to a directory above it.
constexpr int maxDirectoryDepth = 64;

class VolumeChecker {
public:
    // The superblock's sector count sizes owner_, so super_ must stay declared before
    // sectorCount_, and that before owner_.
    explicit VolumeChecker(const Volume& volume)
        : volume_(volume),
          super_(volume.read(16)),
          spare_(volume.read(17)),
          sectorCount_(le32(super_, 16)),
          owner_(sectorCount_, nullptr)
    {}

    std::vector<std::string> run()
    {
        claim(0, 16, "boot area");
        claim(16, 1, "superblock");
        claim(17, 1, "spare block");
        claim(18, 2, "reserved sectors");
        checkBitmapList();
        claimAligned(le32(super_, 32), 4, "bad-block list");
        // Sets the band's start, size and used flags, which visitDirectory and checkDirBandBitmap
        // need.
        checkDirBand();
        checkHotfixes();
        checkSpareDirNodes();
        checkCodePage();
        uint32_t root = le32(super_, 12);
        // The root is passed as its own parent.
        visitDirectory("/", root, root, 0);
        checkDirBandBitmap();
        checkFreeSpace();
        return problems_;
    }

private:
    void problem(const std::string& text)
    {
        if (problems_.size() < maxProblems) problems_.push_back(text);
    }

    // Records that sectors [start, start + count) hold what; each sector
    // may be claimed once.
    void claim(uint32_t start, uint32_t count, const char* what)
    {
        // The sum is taken in 64 bits so that a huge start from a damaged field cannot wrap round
        // and pass. A range that runs past the end claims nothing.
        if (uint64_t{start} + count > sectorCount_)
            return problem(std::string(what) + " beyond the volume at " + std::to_string(start));
        for (uint32_t s = start; s < start + count; ++s) {
            // The earlier claim is named first, so the order of the calls in run() decides the
            // wording.
            if (owner_[s])
                problem("sector " + std::to_string(s) + " holds both " + owner_[s] + " and " + what);
            else
                owner_[s] = what;
        }
    }
    void claimAligned(uint32_t start, uint32_t count, const char* what)
    {
        // A misaligned structure is still claimed, so its overlaps are reported too.
        if (start % 4 != 0) problem(std::string(what) + " at " + std::to_string(start) + ", not a multiple of 4");
        claim(start, count, what);
    }

    void checkBitmapList()
    {
        // Rounded up, as a last partial band needs its own bitmap: 32768 sectors give 2, 32769
        // give 3.
        uint32_t bitmaps = (sectorCount_ + bandSectors - 1) / bandSectors;
        // The list takes 4 bytes a bitmap in units of 4 sectors (2048 bytes): 512 bitmaps fit in 4
        // sectors, 513 need 8.
        uint32_t listSectors = std::max<uint32_t>(4, (bitmaps * 4 + 2047) / 2048 * 4);
        uint32_t list = le32(super_, 24);
        claimAligned(list, listSectors, "bitmap list");
        std::vector<uint8_t> entries = volume_.read(list, listSectors);
        for (uint32_t i = 0; i < bitmaps; ++i) claimAligned(le32(entries, 4 * i), 4, "bitmap");
    }

    void checkDirBand()
    {
        bandSectors_ = le32(super_, 48);
        bandStart_ = le32(super_, 52);
        uint32_t last = le32(super_, 56);
        if (bandSectors_ == 0 || bandSectors_ > 0x4000 || bandSectors_ % 4 != 0)
            problem("directory band of " + std::to_string(bandSectors_) + " sectors");
        // The field holds the last sector itself, not the one after it: a band of 32 sectors at
        // 100 ends at 131.
        if (last != bandStart_ + bandSectors_ - 1) problem("directory band's last sector does not match its size");
        claimAligned(bandStart_, bandSectors_, "directory band");
        claimAligned(le32(super_, 60), 4, "directory band bitmap");
        // One flag for each DirectoryNode of 4 sectors, set by visitDirectory.
        bandNodeUsed_.assign(bandSectors_ / 4, false);
    }

    // Subtracting after the first comparison avoids the overflow that start plus size could give.
    bool inDirBand(uint32_t sector) const { return sector >= bandStart_ && sector - bandStart_ < bandSectors_; }

    void checkHotfixes()
    {
        uint32_t list = le32(spare_, 12), used = le32(spare_, 16), total = le32(spare_, 20);
        // The list holds two arrays of total 4-byte numbers, and 2 * 256 * 4 bytes just fill its 4
        // sectors.
        if (total == 0 || total > 256) return problem("hotfix list of " + std::to_string(total) + " entries");
        if (used != 0) problem("hot-fix sectors in use on a sound volume");
        claimAligned(list, 4, "hotfix list");
        std::vector<uint8_t> entries = volume_.read(list, 4);
        for (uint32_t i = 0; i < total; ++i) {
            if (le32(entries, 4 * i) != 0)
                problem("hotfix list replaces sector " + std::to_string(le32(entries, 4 * i)));
            // The spare sectors follow the replaced ones: with a total of 100, entry 3 has its
            // spare at index 103.
            uint32_t spareSector = le32(entries, 4 * (total + i));
            if (spareSector == 0)
                problem("hotfix list entry " + std::to_string(i) + " without its spare sector");
            else
                claim(spareSector, 1, "hot-fix spare sector");
        }
    }

    void checkSpareDirNodes()
    {
        uint32_t free = le32(spare_, 24), count = le32(spare_, 28);
        if (free != count) problem("spare DirectoryNodes free differ from their count");
        if (count > 100) return problem("more spare DirectoryNodes than the spare block lists");
        // All 100 slots are read, since those past the count must be zero. They end at byte 508,
        // inside the sector.
        for (uint32_t i = 0; i < 100; ++i) {
            uint32_t sector = le32(spare_, 108 + 4 * i);
            if (i < count)
                claimAligned(sector, 4, "spare DirectoryNode");
            else if (sector != 0)
                problem("spare DirectoryNode list goes on past its count");
        }
    }

    void checkCodePage()
    {
        uint32_t directorySector = le32(spare_, 32);
        claim(directorySector, 1, "code page directory");
        std::vector<uint8_t> directory = volume_.read(directorySector);
        if (le32(directory, 0) != 0x494521F7u) return problem("code page directory signature");
        if (le32(directory, 4) == 0 || le32(directory, 4) != le32(spare_, 36)) problem("code page counts");
        uint32_t dataSector = le32(directory, 24);
        uint16_t index = le16(directory, 28);
        claim(dataSector, 1, "code page");
        std::vector<uint8_t> data = volume_.read(dataSector);
        if (le32(data, 0) != 0x894521F7u) return problem("code page signature");
        // The table has a 6-byte header and 128 mappings, so one starting at 178h (376) ends at
        // 510, still inside the 512 bytes.
        if (index >= 3 || le16(data, 20 + 2 * index) > 0x178) return problem("code page table outside its sector");
        size_t table = le16(data, 20 + 2 * index);
        if (le16(data, table + 2) != le16(directory, 18)) problem("code page number differs from the directory's");
        // An upper-case table for bytes 80h-FFh: capitals stay capitals.
        for (size_t i = 0; i < 128; ++i) {
            // Each result must itself map to itself: if 82h gives 90h, the entry for 90h must hold
            // 90h.
            uint8_t upper = data[table + 6 + i];
            if (upper < 0x80 || data[table + 6 + (upper - 0x80)] != upper)
                return problem("code page table is no upper-case table at " + std::to_string(0x80 + i));
        }
        if (le16(directory, 18) == 850 && data[table + 6 + 0x02] != 0x90)
            problem("code page 850 does not upper-case 82h to 90h");
    }

    // Claims the directory's FileNode, has its tree checked against its own and its parent's
    // FileNode, records the nodes, then descends into the entries.
    void visitDirectory(const std::string& path, uint32_t fileNode, uint32_t parent, int depth)
    {
        if (depth > maxDirectoryDepth) return problem(path + ": directories nested without end");
        claim(fileNode, 1, "FileNode");
        TreeReport tree = checkDirectoryTree(volume_, fileNode, parent);
        for (const std::string& text : tree.problems) problem(path + ": " + text);
        if (depth == 0 && (tree.nodeSectors.empty() || tree.nodeSectors.front() != bandStart_))
            problem("the root's DirectoryNode is not the directory band's first node");
        for (uint32_t sector : tree.nodeSectors) {
            // Nodes in the band are already claimed as "directory band", and a second claim would
            // report an overlap. Their flags catch double use instead: in a band at 1000, sector
            // 1008 is node 2.
            if (!inDirBand(sector)) {
                claim(sector, 4, "DirectoryNode");
            } else if (bandNodeUsed_[(sector - bandStart_) / 4]) {
                problem(path + ": DirectoryNode " + std::to_string(sector) + " used twice");
            } else {
                bandNodeUsed_[(sector - bandStart_) / 4] = true;
            }
        }
        for (const WalkedEntry& entry : tree.walk) {
            std::string child = path + entry.name + "/";
            // Attribute 10h marks a directory; this directory's FileNode becomes the parent its
            // child must name.
            if (entry.entry.attributes & 0x10)
                visitDirectory(child, entry.entry.fileNode, fileNode, depth + 1);
            else
                visitFile(path + entry.name, entry.entry);
        }
    }

    void visitFile(const std::string& path, const Entry& entry)
    {
        claim(entry.fileNode, 1, "FileNode");
        // Bit 0 of byte 55 is the directory flag, which a file must not have.
        if (volume_.read(entry.fileNode)[55] & 0x01) problem(path + ": a file's FileNode with the directory flag");
        AllocationReport tree = readAllocationTree(volume_, entry.fileNode);
        for (const std::string& text : tree.problems) problem(path + ": " + text);
        for (uint32_t node : tree.allocationNodes) claim(node, 1, "AllocationNode");
        uint64_t sectors = 0;
        for (const Run& run : tree.runs) {
            claim(run.diskSector, run.length, "file data");
            sectors += run.length;
        }
        // The size is rounded up to whole sectors: 1000 bytes need 2, an empty file none. The
        // 64-bit sum keeps sizes close to 4 GB from wrapping.
        if (sectors != (uint64_t{entry.size} + 511) / 512) problem(path + ": runs do not hold the file's size");
    }

    void checkDirBandBitmap()
    {
        std::vector<uint8_t> bits = volume_.read(le32(super_, 60), 4);
        // Runs over all bits of the 4 sectors, not just the band's nodes, because bits past the
        // band's end must be clear. A set bit means free, lowest bit first: node 10 is bit 2 of
        // byte 1.
        for (uint32_t node = 0; node < 16384; ++node) {
            bool free = (bits[node / 8] >> (node % 8)) & 1;
            bool expected = node < bandNodeUsed_.size() && !bandNodeUsed_[node];
            if (free != expected)
                problem("directory band bitmap bit " + std::to_string(node) + (free ? " set" : " clear"));
        }
    }

    void checkFreeSpace()
    {
        std::vector<bool> free = freeBits(volume_);
        for (size_t s = 0; s < free.size(); ++s) {
            // The bitmaps can cover more sectors than the volume has. Those beyond its end count
            // as not unused, so their bits must be clear, and the bound is tested before owner_ is
            // indexed.
            bool unused = s < sectorCount_ && owner_[s] == nullptr;
            if (free[s] == unused) continue;
            // A free bit that gets here inside the volume has an owner, so owner_[s] is not null
            // below.
            if (free[s])
                problem("bitmap marks sector " + std::to_string(s) + " free" +
                        (s < sectorCount_ ? std::string(", it holds ") + owner_[s] : ", beyond the volume"));
            else
                problem("bitmap marks sector " + std::to_string(s) + " used, nothing is there");
        }
    }

    // Held by reference: the volume must outlive the checker, which checkVolume ensures by
    // finishing within one call.
    const Volume& volume_;
    std::vector<uint8_t> super_, spare_;
    uint32_t sectorCount_;
    std::vector<const char*> owner_;  // what each sector holds, null when nothing
    uint32_t bandStart_ = 0, bandSectors_ = 0;
    std::vector<bool> bandNodeUsed_;
    std::vector<std::string> problems_;
};

}  // namespace

std::vector<std::string> checkVolume(const Volume& volume) { return VolumeChecker(volume).run(); }

}  // namespace probe
