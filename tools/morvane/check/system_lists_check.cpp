/*
 * Follows the pointers in the superblock and spare block to the lists that describe the volume,
 * checking, claiming and loading each. The free-space bitmaps and the directory band's bounds go
 * into the context, where the space check later compares them with the claims. The first code
 * page's table goes into the order used for names. A list that cannot be used is reported and
 * left, and the remaining ones are still tried. checkSystemBlocks must have found the volume
 * usable before, because the sector count it sets decides how many bitmaps there are and what
 * counts as inside.
 */
#include <set>

#include "system_area_check.h"

namespace morvane::check {
namespace {

constexpr uint32_t codePageDirectorySignature = 0x494521F7u, codePageDataSignature = 0x894521F7u;
constexpr uint32_t maxCodePages = 31;  // directory entries of 16 bytes from offset 16
// A table is a 6-byte header, with the code page's number at byte 2, followed by 128 bytes of its
// own.
constexpr uint32_t codePageTableBytes = 6 + 128;
// A block is 2048 bytes, or 512 words, and the first word is the link to the next block.
constexpr uint32_t badSectorsPerBlock = 511;
// Also ends the walk when a damaged chain leads back to a block already visited.
constexpr uint32_t maxBadBlockBlocks = 4096;  // more bad sectors than any volume can hold

void volumeFinding(CheckContext& c, Severity severity, const std::string& kind, const std::string& structure,
                   const std::string& message)
{
    c.report(severity, kind, volumeOwner(), structure, message);
}

void checkBitmaps(CheckContext& c, const Bytes& super)
{
    // Rounds up, so a partly used last bitmap counts: 40000 sectors need 3. The sum is made in 64
    // bits because adding 3FFFh to a count near 2^32 would wrap.
    uint32_t count = static_cast<uint32_t>((uint64_t{c.view.sectorCount()} + 0x3FFF) >> 14);
    // The list takes whole units of 4 sectors with 512 pointers each: 3 bitmaps need 4 sectors,
    // 600 need 8.
    uint32_t listSectors = (count * 4 + 2047) / 2048 * 4;
    uint32_t list = le32(super, 24);
    // Starts with an empty entry for each bitmap. One that cannot be loaded stays empty instead of
    // being dropped, so index i keeps standing for the sectors from i * 16384 on.
    c.freeSpace.bitmaps.assign(count, Bytes{});
    // A list outside the volume and one that cannot be read both end up empty, and share the
    // finding below.
    Bytes entries = c.view.inside(list, listSectors) ? c.view.read(list, listSectors) : Bytes{};
    if (entries.empty())
        return volumeFinding(c, Severity::error, "bitmap-list", "bitmap list",
                             "the bitmap list at " + std::to_string(list) + " lies outside the volume");
    c.claim(list, listSectors, volumeOwner(), "bitmap list");
    c.checked("bitmap list", list, volumeOwner());
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t bitmap = le32(entries, 4 * i);
        std::string name = "bitmap " + std::to_string(i);
        // Sector 0 lies inside the volume but holds the boot block, so a pointer of 0 is taken as
        // no bitmap at all.
        if (bitmap == 0 || !c.view.inside(bitmap, 4)) {
            volumeFinding(c, Severity::error, "bitmap-pointer", name,
                          "the bitmap list gives sector " + std::to_string(bitmap) +
                              (bitmap == 0 ? "; MORVANE.EXE counts no free space in it (bad bit map pointer)"
                                           : ", outside the volume") +
                              "; the sectors it covers are not compared");
            continue;
        }
        c.claim(bitmap, 4, volumeOwner(), "bitmap");
        c.checked("bitmap", bitmap, volumeOwner());
        c.freeSpace.bitmaps[i] = c.view.read(bitmap, 4);
    }
}

void checkBadBlocks(CheckContext& c, const Bytes& super)
{
    // A chain of 4-sector blocks: the next block's sector, then 511 bad
    // sectors each.
    uint32_t bad = le32(super, 20), list = le32(super, 32);
    // Rounds up: 600 bad sectors take 2 blocks. With none listed the count is still 1, so that the
    // first block is checked and claimed even though it holds no entries.
    uint32_t blocks = bad == 0 ? 1 : (bad + badSectorsPerBlock - 1) / badSectorsPerBlock;
    for (uint32_t block = 0; block < blocks && block < maxBadBlockBlocks; ++block) {
        if (!c.view.inside(list, 4))
            return volumeFinding(c, Severity::error, "bad-block-list", "bad-block list",
                                 "a block of the bad-block list lies outside the volume (" + std::to_string(list) +
                                     ")");
        c.claim(list, 4, volumeOwner(), "bad-block list");
        c.checked("bad-block list", list, volumeOwner());
        Bytes entries = c.view.read(list, 4);
        if (entries.empty())
            return volumeFinding(c, Severity::error, "unreadable", "bad-block list", "it cannot be read");
        // The second condition stops in a partly filled last block: of 600 bad sectors, block 1
        // gives 89.
        for (uint32_t i = 0; i < badSectorsPerBlock && block * badSectorsPerBlock + i < bad; ++i) {
            uint32_t sector = le32(entries, 4 + 4 * i);
            // The claim keeps a bad sector from counting as lost space, and makes a file that lies
            // on one show up as a cross-link.
            if (c.view.inside(sector)) c.claim(sector, 1, volumeOwner(), "bad sector");
        }
        // Followed only if the count calls for another block, so the last block's link does not
        // matter.
        list = le32(entries, 0);
    }
    if (bad > 0)
        volumeFinding(c, Severity::note, "bad-sectors", "bad-block list",
                      std::to_string(bad) + " bad sector(s) listed, kept out of use");
}

void checkDirBand(CheckContext& c, const Bytes& super)
{
    DirBand& band = c.band;
    // The values are stored before they are tested, so the context holds them even for a bad band;
    // users must look at valid first.
    band.sectors = le32(super, 48);
    band.start = le32(super, 52);
    band.bitmap = le32(super, 60);
    uint32_t last = le32(super, 56);
    // Nodes are 4 sectors, hence the tests for multiples of 4. The limit of 4000h sectors is 4096
    // nodes, well within the bits of the 4-sector bitmap. The last sector is stored as well and
    // must agree: 800 sectors from 8000 end at 8799.
    band.valid = band.sectors > 0 && band.sectors <= 0x4000 && band.sectors % 4 == 0 && band.start % 4 == 0 &&
                 c.view.inside(band.start, band.sectors) && last == band.start + band.sectors - 1;
    if (!band.valid)
        volumeFinding(c, Severity::error, "dirband-bounds", "directory band",
                      "the directory band (" + std::to_string(band.sectors) + " sectors, " +
                          std::to_string(band.start) + " to " + std::to_string(last) +
                          ") is not whole DirectoryNodes inside the volume");
    else
        c.claim(band.start, band.sectors, volumeOwner(), "directory band");
    if (!c.view.inside(band.bitmap, 4)) {
        // Without its bitmap the band cannot be compared, so checkBandBitmap is kept from running.
        // The claim on the band's sectors, if made, stays.
        band.valid = false;
        return volumeFinding(c, Severity::error, "dirband-bounds", "directory band bitmap",
                             "the directory band's bitmap at " + std::to_string(band.bitmap) +
                                 " lies outside the volume");
    }
    c.claim(band.bitmap, 4, volumeOwner(), "directory band bitmap");
    c.checked("directory band", band.start, volumeOwner());
}

// One code page of the directory: its data sector, the table in it, and for
// the first code page the order names sort in.
void checkCodePageEntry(CheckContext& c, const Bytes& directory, uint32_t i, std::set<uint32_t>& dataSectors)
{
    // Entries follow a 16-byte header. The highest index allowed, 30, is at 496 and ends exactly
    // with the sector.
    size_t at = 16 + 16 * i;
    uint16_t number = le16(directory, at + 2);
    uint32_t dataSector = le32(directory, at + 8);
    uint16_t index = le16(directory, at + 12);
    std::string name = "code page " + std::to_string(number);
    if (!c.view.inside(dataSector))
        return volumeFinding(c, Severity::error, "codepage-bounds", name,
                             "its data sector " + std::to_string(dataSector) + " lies outside the volume");
    // Several code pages can share a data sector. Claiming it once per sector, not per code page,
    // keeps it from being reported as cross-linked with itself.
    if (dataSectors.insert(dataSector).second) c.claim(dataSector, 1, volumeOwner(), "code page data");
    Bytes data = c.view.read(dataSector);
    if (data.empty()) return volumeFinding(c, Severity::error, "unreadable", name, "its data sector cannot be read");
    if (le32(data, 0) != codePageDataSignature)
        return volumeFinding(c, Severity::error, "codepage-signature", structureName("code page data", dataSector),
                             "signature " + hex32(le32(data, 0)) + ", not 894521F7h");
    // The data sector has three table offsets, at 20, 22 and 24. A higher index is not looked up,
    // and fails the next test.
    uint16_t table = index < 3 ? le16(data, 20 + 2 * index) : 0;
    // A table can begin at 26, right after the offsets, and at 378 at the latest, so that its 134
    // bytes end within the sector.
    if (index >= 3 || table < 26 || table + codePageTableBytes > 512)
        return volumeFinding(c, Severity::error, "codepage-bounds", name,
                             "its table (index " + std::to_string(index) + ") lies outside its data sector");
    if (le16(data, table + 2) != number)
        volumeFinding(c, Severity::error, "codepage-number", name,
                      "its table is that of code page " + std::to_string(le16(data, table + 2)));
    // The first entry alone sets the order for names. If it fails one of the tests above, the
    // order stays as it was; a wrong number in the table is reported but does not stop it.
    if (i == 0) {
        c.order.setCodePageTable(data.data() + table + 6);
        c.order.setCodePage(number);
    }
}

void checkCodePages(CheckContext& c, const Bytes& spare)
{
    uint32_t directorySector = le32(spare, 32), count = le32(spare, 36);
    if (!c.view.inside(directorySector))
        return volumeFinding(c, Severity::error, "codepage-bounds", "code page directory",
                             "its sector " + std::to_string(directorySector) + " lies outside the volume");
    c.claim(directorySector, 1, volumeOwner(), "code page directory");
    c.checked("code page directory", directorySector, volumeOwner());
    Bytes directory = c.view.read(directorySector);
    if (directory.empty())
        return volumeFinding(c, Severity::error, "unreadable", "code page directory", "it cannot be read");
    if (le32(directory, 0) != codePageDirectorySignature)
        return volumeFinding(
            c, Severity::error, "codepage-signature", structureName("code page directory", directorySector),
            "signature " + hex32(le32(directory, 0)) + ", not 494521F7h; names are checked in a-z order");
    uint32_t listed = le32(directory, 4);
    // The two counts must agree, but a mismatch does not end the check: the directory's own count
    // is followed below.
    if (listed == 0 || listed > maxCodePages || listed != count)
        volumeFinding(c, Severity::error, "codepage-count", "code page directory",
                      "it lists " + std::to_string(listed) + " code pages, the spare block counts " +
                          std::to_string(count));
    std::set<uint32_t> dataSectors;
    // A damaged count of 40 still reads 31 entries, as many as the sector holds.
    for (uint32_t i = 0; i < listed && i < maxCodePages; ++i) checkCodePageEntry(c, directory, i, dataSectors);
}

}  // namespace

// The two blocks are read again and used without a test for empty, which relies on
// checkSystemBlocks having read them and returned usable.
void checkSystemLists(CheckContext& c)
{
    Bytes super = c.view.read(16), spare = c.view.read(17);
    checkBitmaps(c, super);
    checkBadBlocks(c, super);
    checkDirBand(c, super);
    checkCodePages(c, spare);
}

}  // namespace morvane::check
