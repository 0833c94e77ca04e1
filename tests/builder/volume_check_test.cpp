// The whole-volume check against faults put into sound volumes by hand:
// each patch of a few bytes is found, and named.
#include <gtest/gtest.h>

#include <functional>

#include "mkhpfs/description_parser.h"
#include "test_support.h"
#include "volume_check.h"

using probe::le32;

namespace {

// smallVolumeLines is initialised from a literal at compile time, so it is already set when this
// copy is made, whatever the order of the source files.
const char* const volumeLines = smallVolumeLines;

// One patch: bytes written at a volume sector and offset.
struct Patch {
    // Counted from the start of the volume, not of the disk.
    uint32_t sector;
    uint32_t offset;
    std::vector<uint8_t> bytes;
};

// Lowest byte first, as le32 reads it: 12345678h becomes 78h 56h 34h 12h.
std::vector<uint8_t> le32Bytes(uint32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

struct FaultCase {
    const char* what;
    // Works out the patch from the manifest and the bytes before the change, so no case depends on
    // fixed sector numbers.
    std::function<Patch(const mkhpfs::VolumeManifest&, const probe::Volume&)> patch;
    const char* found;  // part of the problem line it must give
};

std::vector<FaultCase> faultCases()
{
    using V = const mkhpfs::VolumeManifest&;
    using B = const probe::Volume&;
    // A sector holds 4096 bits, so bit 5000 is in the next sector, byte 113, bit 0. The XOR lets
    // one helper both set and clear, and leaves the byte's other bits alone.
    auto bitFlipped = [](B bytes, uint32_t sector, uint32_t bit) {
        uint8_t old = bytes.read(sector + bit / 4096)[bit % 4096 / 8];
        return Patch{sector + bit / 4096, bit % 4096 / 8, {static_cast<uint8_t>(old ^ (1u << (bit % 8)))}};
    };
    // Sector 20000 is bit 3616 of bitmap 1. The helpers are captured by value here and in the
    // cases, as the returned functions outlive this one.
    auto sectorBitFlipped = [=](V v, B bytes, uint32_t sector) {
        return bitFlipped(bytes, v.bitmaps.at(sector / 16384).sector, sector % 16384);
    };
    return {
        {"directory flag cleared",
         [](V v, B) {
             return Patch{v.directory("FLAT")->fileNode, 55, {0}};
         },
         "without the directory flag"},
        {"root's directory flag cleared",
         [](V v, B) {
             return Patch{v.rootFileNode, 55, {0}};
         },
         "without the directory flag"},
        {"directory flag on a file",
         [](V v, B) {
             return Patch{v.file("P.TXT")->fileNode, 55, {1}};
         },
         "a file's FileNode with the directory flag"},
        {"special entry leading to the parent",
         [](V v, B) {
             const mkhpfs::DirNodeRecord& root = v.directory("FLAT")->nodes.front();
             // Points FLAT's special entry at the root's FileNode. That is an existing FileNode,
             // so the fault shows only against the directory's own number.
             return Patch{root.sector, root.entries.front().offset + 4u, le32Bytes(v.rootFileNode)};
         },
         "special entry does not point at its own"},
        {"used band node marked free", [=](V v, B b) { return bitFlipped(b, v.dirBand.bitmap, 1); },
         "directory band bitmap bit 1 set"},
        {"free band node marked used",
         [=](V v, B b) { return bitFlipped(b, v.dirBand.bitmap, v.dirBand.sectors / 4 - 1); },
         "directory band bitmap bit"},
        {"bit beyond the band set", [=](V v, B b) { return bitFlipped(b, v.dirBand.bitmap, v.dirBand.sectors / 4); },
         "directory band bitmap bit"},
        {"data sector marked free",
         [=](V v, B b) { return sectorBitFlipped(v, b, v.file("P.TXT")->runs[0].diskSector); },
         "free, it holds file data"},
        {"free sector marked used", [=](V v, B b) { return sectorBitFlipped(v, b, v.sectorCount - 1); },
         "used, nothing is there"},
        {"band end off by one",
         [](V v, B) {
             // This is the first sector after the band, one more than the field should hold.
             return Patch{16, 56, le32Bytes(v.dirBand.start + v.dirBand.sectors)};
         },
         "last sector does not match"},
        {"band bitmap unaligned",
         [](V v, B) {
             return Patch{16, 60, le32Bytes(v.dirBand.bitmap + 1)};
         },
         "not a multiple of 4"},
        {"bitmap unaligned",
         [](V v, B) {
             return Patch{v.bitmapList, 0, le32Bytes(v.bitmaps[0].sector + 2)};
         },
         "bitmap at"},
        {"hot-fix spare on a FileNode",
         [](V v, B) {
             // The spare sectors start after as many replaced ones, so this overwrites the first.
             // Hot-fix spares are claimed before the directories are walked, hence the order of
             // the two names in the expected text.
             return Patch{v.hotfixList, 4 * static_cast<uint32_t>(v.hotfixSectors.size()), le32Bytes(v.rootFileNode)};
         },
         "holds both hot-fix spare sector and FileNode"},
        {"hot-fix spare missing",
         [](V v, B) {
             return Patch{v.hotfixList, 4 * static_cast<uint32_t>(v.hotfixSectors.size()), le32Bytes(0)};
         },
         "without its spare sector"},
        {"spare DirectoryNode inside the band",
         [](V v, B) {
             // The band's second node is on a multiple of 4, so the alignment check passes and the
             // double claim is what shows.
             return Patch{17, 108, le32Bytes(v.dirBand.start + 4)};
         },
         "holds both directory band and spare DirectoryNode"},
        {"spare DirectoryNodes counted short",
         [](V v, B) {
             // Only the count at 28 changes; the free count at 24 keeps its value, and the two no
             // longer agree.
             return Patch{17, 28, le32Bytes(static_cast<uint32_t>(v.spareDirNodes.size() - 1))};
         },
         "free differ"},
        {"code page table broken",
         [](V v, B) {
             // With the table at offset 26, byte 32 is the mapping of 80h. Giving 81h there is a
             // fault unless 81h maps to itself, and code page 850 turns it into 9Ah.
             return Patch{v.codePageData, 32, {0x81}};
         },
         "no upper-case table"},
        {"code page directory signature",
         [](V v, B) {
             return Patch{v.codePageDirectory, 0, {0}};
         },
         "code page directory signature"},
    };
}

TEST(VolumeCheck, SoundVolumeShowsNoFault)
{
    mkhpfs::BuildResult clean = buildText(volumeText(volumeLines));
    // Compared with an empty list rather than tested with empty(), so that a failure prints the
    // problems.
    EXPECT_EQ(probe::checkVolume(probeVolume(clean, 0)), std::vector<std::string>{});
}

TEST(VolumeCheck, FindsEachFaultPutIn)
{
    // Built once for all cases; each then patches its own copy of the image, so faults do not add
    // up.
    mkhpfs::BuildResult clean = buildText(volumeText(volumeLines));
    const mkhpfs::VolumeManifest& volume = clean.manifest.volumes[0];
    // The case that marks a free band node used flips the bit of the last node, which needs to be
    // free.
    ASSERT_GT(volume.dirBand.freeNodes, 0u);
    for (const FaultCase& c : faultCases()) {
        SCOPED_TRACE(c.what);
        mkhpfs::DiskImage image = clean.images[0];
        probe::Volume bytes{image, volume.start};
        Patch patch = c.patch(volume, bytes);
        // Written after bytes was set up over the image: the patch is worked out from the old
        // contents, and the check below must see the new ones.
        image.writeBytes((volume.start + patch.sector) * 512 + patch.offset, patch.bytes.data(), patch.bytes.size());
        std::vector<std::string> problems = probe::checkVolume(bytes);
        // One patch can upset several checks, so it is enough that some problem line contains the
        // expected text.
        bool named = std::any_of(problems.begin(), problems.end(),
                                 [&](const std::string& p) { return p.find(c.found) != std::string::npos; });
        EXPECT_TRUE(named) << ::testing::PrintToString(problems);
    }
}

}  // namespace
