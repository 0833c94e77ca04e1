/*
 * Reads the boot block, superblock and spare block, decides whether there is an HPFS volume to
 * check, and reports fields that are wrong or that MORVANE.EXE objects to. checkSystemBlocks takes
 * the volume's size first, because the tests after it measure sector numbers against that size. It
 * then claims the fixed sectors and the hotfix area, and leaves the usable spare DirectoryNodes in
 * the context. checkSpareDirNodeUse picks that list up after the directory walk, to compare it
 * with the nodes directories use and to claim the rest. Most damage is reported and the check goes
 * on; only a few conditions make the volume unusable.
 */
#include <cstring>

#include "system_area_check.h"

namespace morvane::check {
namespace {

// Each block begins with two signature words. The first one alone decides whether a volume is
// recognised; a wrong second word is just reported.
constexpr uint32_t superblockSignature = 0xF995E849u, superblockSignature2 = 0xFA53E9C5u;
constexpr uint32_t spareSignature = 0xF9911849u, spareSignature2 = 0xFA5229C5u;
// The list runs from byte 108 to the end of the spare block's sector, which leaves room for 101
// sector numbers.
constexpr uint32_t maxSpareDirNodes = (512 - 108) / 4;
constexpr uint32_t maxHotfixes = 256;  // pairs in the 4-sector list

// Files a finding under the volume itself. Callers pass a lower severity for what leaves the
// volume readable.
void volumeError(CheckContext& c, const std::string& kind, const char* structure, const std::string& message,
                 Severity severity = Severity::error)
{
    c.report(severity, kind, volumeOwner(), structure, message);
}

// Looks at bytes from up to but not including to, so 64 and 96 cover bytes 64-95.
bool anyNonZero(const Bytes& b, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (b[i] != 0) return true;
    return false;
}

void checkBootBlock(CheckContext& c, const Bytes& boot)
{
    // The 16-bit count at 19 is used if it is not 0, otherwise the 32-bit one at 32. Both being 0
    // means no count is given, and nothing is compared.
    uint32_t sectors = le16(boot, 19) != 0 ? le16(boot, 19) : le32(boot, 32);
    // Only a count smaller than the view's is reported; a larger one passes. takeSectorCount must
    // have run before, or the comparison is with the wrong number.
    if (sectors != 0 && sectors < c.view.sectorCount())
        volumeError(c, "boot-sectors", "boot block",
                    "it gives the volume " + std::to_string(sectors) + " sectors, the superblock " +
                        std::to_string(c.view.sectorCount()),
                    Severity::warning);
    // All 16 sectors before the superblock are claimed, though only the first is read and tested.
    c.claim(0, 16, volumeOwner(), "boot block");
    c.checked("boot block", 0, volumeOwner());
    // This test and the three after it are independent, so a boot block with several faults gets a
    // finding for each of them.
    if (le16(boot, 510) != 0xAA55)
        volumeError(c, "boot-signature", "boot block",
                    "the word at 510 is " + hex32(le16(boot, 510)).substr(4) +
                        ", not AA55h; MORVANE.EXE refuses the volume (E01)");
    if (le16(boot, 11) != 512)
        volumeError(c, "boot-bytes-per-sector", "boot block",
                    std::to_string(le16(boot, 11)) +
                        " bytes per sector, not 512; MORVANE.EXE refuses the volume (E01)");
    if (boot[38] != 0x28)
        volumeError(c, "boot-ext-signature", "boot block",
                    "extended boot signature " + hex32(boot[38]).substr(6) +
                        ", not 28h; MORVANE.EXE refuses the volume (E01)");
    // Compares exactly 8 bytes, the padding spaces included, as the field has no terminating zero.
    if (std::memcmp(boot.data() + 54, "HPFS    ", 8) != 0)
        volumeError(c, "boot-fstype", "boot block",
                    "file-system type \"" + std::string(boot.begin() + 54, boot.begin() + 62) +
                        "\", not \"HPFS    \"; MORVANE.EXE refuses the volume (E01)");
}

// The sector count the rest of the check holds node pointers against.
void takeSectorCount(CheckContext& c, const Bytes& super)
{
    uint32_t sectors = le32(super, 16);
    if (sectors > c.view.partitionSectors()) {
        volumeError(c, "volume-size", "superblock",
                    "the volume has " + std::to_string(sectors) + " sectors, its partition only " +
                        std::to_string(c.view.partitionSectors()));
        // If the superblock says 300000 sectors and the partition has 250000, the check goes on
        // with 250000, so that nodes past the partition's end count as outside.
        sectors = c.view.partitionSectors();
    }
    c.view.setSectorCount(sectors);
}

void checkSuperblock(CheckContext& c, const Bytes& super)
{
    c.claim(16, 1, volumeOwner(), "superblock");
    c.checked("superblock", 16, volumeOwner());
    // Can fail on a volume that was accepted: checkSystemBlocks is content with the spare block's
    // signature, and looks at just the first word of each.
    if (le32(super, 0) != superblockSignature || le32(super, 4) != superblockSignature2)
        volumeError(c, "superblock-signature", "superblock",
                    "signature " + hex32(le32(super, 0)) + " " + hex32(le32(super, 4)) + ", not F995E849h FA53E9C5h");
    if (super[8] != 2 || (super[9] != 2 && super[9] != 3))
        volumeError(c, "superblock-version", "superblock",
                    "version " + std::to_string(super[8]) + ", functional version " + std::to_string(super[9]) +
                        " (2 and 2 or 3 are known)",
                    Severity::warning);
    // The two offsets belong to different mount warnings: 28 gives W03 and 36 gives W04.
    for (size_t offset : {28, 36})
        if (le32(super, offset) != 0)
            volumeError(c, "superblock-reserved", "superblock",
                        "reserved field at " + std::to_string(offset) + " holds " + hex32(le32(super, offset)) +
                            ", not 0; MORVANE.EXE warns at mount (W0" + (offset == 28 ? "3)" : "4)"),
                        Severity::warning);
    // On HPFS volumes these hold the time of the last optimization and a
    // volume name; MORVANE.EXE warns at mount all the same.
    if (le32(super, 44) != 0)
        volumeError(c, "superblock-optimized", "superblock",
                    "the field at 44 (time of the last optimization) is not 0; MORVANE.EXE warns at mount (W05)",
                    Severity::note);
    if (anyNonZero(super, 64, 96))
        volumeError(c, "superblock-name", "superblock",
                    "bytes 64-95 (a volume name) are not all zero; MORVANE.EXE warns at mount (W06)", Severity::note);
    if (anyNonZero(super, 100, 512))
        volumeError(c, "superblock-reserved", "superblock",
                    "reserved bytes 100-511 are not all zero; MORVANE.EXE warns at mount (W07)", Severity::warning);
    // Reported, not corrected: checkSystemBlocks still hands this sector number on in
    // rootFileNode.
    if (!c.view.inside(le32(super, 12)))
        volumeError(c, "root-outside", "superblock",
                    "the root FileNode's sector " + std::to_string(le32(super, 12)) + " lies outside the volume");
}

// Names the set bits from 1 up, separated by commas: 0Ch gives "hot-fix sectors used, bad sector".
// Bit 0, the dirty flag, is left out because checkSpareStatus reports it on its own.
std::string statusText(uint32_t flags)
{
    static const char* const names[8] = {"dirty",
                                         "spare DirectoryNodes used",
                                         "hot-fix sectors used",
                                         "bad sector",
                                         "bad bitmap",
                                         "fast format",
                                         "written by an older version",
                                         "written by an older version (bit 7)"};
    std::string text;
    for (int bit = 1; bit < 8; ++bit)
        if (flags & (1u << bit)) text += std::string(text.empty() ? "" : ", ") + names[bit];
    // The status is read as one 32-bit word from byte 8, so bytes 9-11 are its upper 24 bits. They
    // have no names here and are shown as a number.
    if (flags & 0xFFFFFF00u) text += std::string(text.empty() ? "" : ", ") + "bytes 9-11 " + hex32(flags >> 8);
    return text;
}

void checkSpareStatus(CheckContext& c, const Bytes& spare)
{
    uint32_t status = le32(spare, 8);
    if (status & 1)
        volumeError(c, "dirty", "spare block",
                    "the dirty flag is set: the volume was in use or not shut down cleanly; MORVANE.EXE warns at "
                    "mount (W01)",
                    Severity::warning);
    // Separate from the dirty finding: a status of 05h gives a warning for bit 0 and a note for
    // bit 2.
    if ((status & ~1u) != 0)
        volumeError(c, "spare-status", "spare block",
                    "status flags: " + statusText(status) + "; MORVANE.EXE warns at mount (W01)", Severity::note);
}

void checkHotfixes(CheckContext& c, const Bytes& spare)
{
    uint32_t list = le32(spare, 12), used = le32(spare, 16), total = le32(spare, 20);
    // The limit of 256 keeps the reads below inside the 2048 bytes of the list: the highest index
    // is 4 * (256 + 255) = 2044.
    if (total > maxHotfixes || !c.view.inside(list, 4)) {
        return volumeError(c, "hotfix-list", "hotfix list",
                           "the hotfix list at " + std::to_string(list) + " with " + std::to_string(total) +
                               " entries does not fit the volume");
    }
    c.claim(list, 4, volumeOwner(), "hotfix list");
    c.checked("hotfix list", list, volumeOwner());
    Bytes entries = c.view.read(list, 4);
    if (entries.empty()) return volumeError(c, "unreadable", "hotfix list", "cannot be read");
    for (uint32_t i = 0; i < total; ++i) {
        // The list holds total replaced sectors first and then total replacements. With 100
        // entries, pair 3 has its replaced sector at byte 12 and its replacement at byte 412.
        uint32_t spareSector = le32(entries, 4 * (total + i));
        if (!c.view.inside(spareSector))
            volumeError(c, "hotfix-list", "hotfix list",
                        "hot-fix sector " + std::to_string(i) + " lies outside the volume (" +
                            std::to_string(spareSector) + ")");
        else
            c.claim(spareSector, 1, volumeOwner(), "hot-fix sector");
    }
    // Past this point used is at most total, so the pairs quoted below are real entries of the
    // list.
    if (used > total)
        return volumeError(c, "hotfix-list", "spare block",
                           std::to_string(used) + " hot-fix sectors in use of only " + std::to_string(total));
    if (used == 0) return;
    std::string replaced;
    // Quotes the first eight pairs at most; the finding still gives the full number in use.
    for (uint32_t i = 0; i < used && i < 8; ++i)
        replaced += (i ? ", sector " : "sector ") + std::to_string(le32(entries, 4 * i)) + " by " +
                    std::to_string(le32(entries, 4 * (total + i)));
    volumeError(c, "hotfix-in-use", "spare block",
                std::to_string(used) + " hot-fix sector(s) in use (" + replaced +
                    "): OS/2's CHKDSK moves them back; MORVANE.EXE refuses the volume (E02)");
}

void checkSpareDirNodeList(CheckContext& c, const Bytes& spare, SystemArea& area)
{
    uint32_t free = le32(spare, 24), count = le32(spare, 28);
    // Stored before the count is tested, so checkSpareDirNodeUse has it even when the list is
    // rejected.
    area.spareDirNodesFree = free;
    // At the limit of 101 the last entry lies at 508-511; one more would be read from beyond the
    // sector.
    if (count > maxSpareDirNodes)
        return volumeError(c, "spare-dnodes", "spare block",
                           std::to_string(count) + " spare DirectoryNodes, more than the spare block can list");
    if (free > count)
        volumeError(c, "spare-dnodes", "spare block",
                    std::to_string(free) + " spare DirectoryNodes free of only " + std::to_string(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t sector = le32(spare, 108 + 4 * i);
        if (!c.view.inside(sector, 4) || sector % 4 != 0) {
            volumeError(c, "spare-dnodes", "spare block",
                        "spare DirectoryNode " + std::to_string(i) + " at " + std::to_string(sector) +
                            " is not 4 sectors on a multiple of 4 inside the volume");
            continue;
        }
        // Not claimed yet, because a directory may be using this node. checkSpareDirNodeUse
        // decides that once the directories are walked.
        c.spareDirNodes.push_back(sector);
    }
}

}  // namespace

SystemArea checkSystemBlocks(CheckContext& c)
{
    SystemArea area;
    Bytes boot = c.view.read(0), super = c.view.read(16), spare = c.view.read(17);
    // An empty result means the read failed. All three blocks are indexed without further tests
    // from here on.
    if (boot.empty() || super.empty() || spare.empty()) {
        area.whyNot = "the partition is too small or lies beyond the end of the image";
        return area;
    }
    bool superFound = le32(super, 0) == superblockSignature, spareFound = le32(spare, 0) == spareSignature;
    // One of the two signatures is enough, so a volume with a damaged superblock or spare block is
    // still checked and the damage reported.
    if (!superFound && !spareFound) {
        area.whyNot = "neither an HPFS superblock nor a spare block signature";
        // Only consulted when neither signature was found; the name at byte 3 of the boot block
        // then tells which other file system may be here.
        if (std::memcmp(boot.data() + 3, "NTFS    ", 8) == 0) area.otherFileSystem = "NTFS";
        if (std::memcmp(boot.data() + 3, "EXFAT   ", 8) == 0) area.otherFileSystem = "exFAT";
        return area;
    }
    if (le32(super, 16) < 64) {
        area.whyNot = "the superblock gives the volume " + std::to_string(le32(super, 16)) + " sectors";
        return area;
    }
    area.usable = true;
    // Has to come before the other checks: they ask the view whether sectors are inside the
    // volume, and checkBootBlock compares counts with it.
    takeSectorCount(c, super);
    checkBootBlock(c, boot);
    checkSuperblock(c, super);
    c.claim(17, 1, volumeOwner(), "spare block");
    c.claim(18, 2, volumeOwner(), "reserved");
    c.checked("spare block", 17, volumeOwner());
    if (le32(spare, 0) != spareSignature || le32(spare, 4) != spareSignature2)
        volumeError(c, "spare-signature", "spare block",
                    "signature " + hex32(le32(spare, 0)) + " " + hex32(le32(spare, 4)) + ", not F9911849h FA5229C5h");
    checkSpareStatus(c, spare);
    checkHotfixes(c, spare);
    checkSpareDirNodeList(c, spare, area);
    area.rootFileNode = le32(super, 12);
    return area;
}

// Must run before checkSpace sorts the claims, since it may still add some.
void checkSpareDirNodeUse(CheckContext& c, const SystemArea& area)
{
    uint32_t used = 0;
    for (uint32_t sector : c.spareDirNodes) {
        // A spare node that a directory uses gets no claim here, as a second one in the volume's
        // name would show up as a cross-link. The unused ones are claimed so that they do not
        // count as lost space.
        if (c.directoryNodesSeen.count(sector))
            ++used;
        else
            c.claim(sector, 4, volumeOwner(), "spare DirectoryNode");
    }
    uint32_t listed = static_cast<uint32_t>(c.spareDirNodes.size());
    // With 20 listed and 18 free, 2 are taken. A free count above the number listed gives 0, where
    // the unsigned subtraction would wrap to a huge number.
    uint32_t taken = area.spareDirNodesFree <= listed ? listed - area.spareDirNodesFree : 0;
    // Agreement is worth a note at most, and nothing when both are 0. If 2 are counted as taken
    // but directories use 3, the warning below is given.
    if (taken == used) {
        if (used > 0)
            volumeError(c, "spare-dnodes-used", "spare block",
                        std::to_string(used) + " spare DirectoryNode(s) taken by directories; MORVANE.EXE warns at "
                                               "mount (W02)",
                        Severity::note);
        return;
    }
    volumeError(c, "spare-dnodes", "spare block",
                "the spare block counts " + std::to_string(taken) + " of its " + std::to_string(listed) +
                    " spare DirectoryNodes as taken, directories use " + std::to_string(used) +
                    "; MORVANE.EXE warns at mount (W02)",
                Severity::warning);
}

}  // namespace morvane::check
