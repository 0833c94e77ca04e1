// The sample disks checked from their bytes: volume blocks, bitmaps against
// the manifest's extents, every directory tree, every file's data, the
// partition tables, and that building is repeatable.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "mkhpfs/description_parser.h"
#include "mkhpfs/fat_format.h"
#include "mkhpfs/manifest_json.h"
#include "test_support.h"
#include "volume_check.h"

using probe::le16;
using probe::le32;

namespace {

// Throws for an unknown name, so a renamed volume shows up as a clear message and not as a null
// pointer. The reference points into the result sampleBuild() holds.
const mkhpfs::VolumeManifest& sampleVolume(const std::string& name)
{
    const mkhpfs::VolumeManifest* volume = sampleBuild().manifest.volume(name);
    if (!volume) throw std::runtime_error("the sample has no volume " + name);
    return *volume;
}

// Finds the position of a volume in the manifest, which probeVolume needs to pick its sectors.
size_t volumeIndex(const std::string& name)
{
    const auto& volumes = sampleBuild().manifest.volumes;
    for (size_t i = 0; i < volumes.size(); ++i)
        if (volumes[i].name == name) return i;
    throw std::runtime_error("no volume " + name);
}

// Compares the boot sector, superblock and spare block with the manifest field by field, at fixed
// offsets.
TEST(SampleDisk, VolumeBlocksCarryTheValuesAReaderChecks)
{
    for (size_t v = 0; v < sampleBuild().manifest.volumes.size(); ++v) {
        const mkhpfs::VolumeManifest& volume = sampleBuild().manifest.volumes[v];
        SCOPED_TRACE(volume.name);
        probe::Volume bytes = probeVolume(sampleBuild(), v);
        // The three blocks have fixed places, at sectors 0, 16 and 17 of the volume.
        std::vector<uint8_t> boot = bytes.read(0), super = bytes.read(16), spare = bytes.read(17);
        EXPECT_EQ(le16(boot, 11), 512);
        EXPECT_EQ(boot[38], 0x28);
        EXPECT_EQ(std::string(boot.begin() + 54, boot.begin() + 62), "HPFS    ");
        EXPECT_EQ(le16(boot, 510), 0xAA55);
        // The boot sector's label is 11 characters wide, and the manifest's label has to carry the
        // same padding, as the last check of this test shows.
        EXPECT_EQ(std::string(boot.begin() + 43, boot.begin() + 54), *volume.label);
        EXPECT_EQ(le32(super, 0), 0xF995E849u);
        EXPECT_EQ(le32(super, 12), volume.rootFileNode);
        EXPECT_EQ(le32(super, 16), volume.sectorCount);
        EXPECT_EQ(le32(super, 24), volume.bitmapList);
        for (size_t offset : {28, 36, 44}) EXPECT_EQ(le32(super, offset), 0u) << offset;
        // Everything from 64 on must be zero except the dword at 96. ASSERT stops at the first
        // wrong byte, which avoids hundreds of failures for one misplaced block.
        for (size_t offset = 64; offset < 512; ++offset) {
            if (offset < 96 || offset >= 100) {
                ASSERT_EQ(super[offset], 0) << offset;
            }
        }
        EXPECT_EQ(le32(super, 48), volume.dirBand.sectors);
        EXPECT_EQ(le32(super, 52), volume.dirBand.start);
        EXPECT_EQ(le32(super, 60), volume.dirBand.bitmap);
        EXPECT_EQ(le32(spare, 0), 0xF9911849u);
        EXPECT_EQ(le32(spare, 8), 0u);
        EXPECT_EQ(le32(spare, 12), volume.hotfixList);
        EXPECT_EQ(le32(spare, 16), 0u);
        EXPECT_EQ(le32(spare, 20), volume.hotfixSectors.size());
        // The dwords at 24 and 28 agree while no spare node has been taken; the damaged sample
        // below has a volume where they differ by one.
        EXPECT_EQ(le32(spare, 24), le32(spare, 28));
        // The count is asserted first, because the list at 108 is then read by the manifest's
        // length.
        ASSERT_EQ(le32(spare, 28), volume.spareDirNodes.size());
        for (size_t i = 0; i < volume.spareDirNodes.size(); ++i)
            EXPECT_EQ(le32(spare, 108 + 4 * i), volume.spareDirNodes[i]);
        EXPECT_EQ(le32(spare, 32), volume.codePageDirectory);
    }
    EXPECT_EQ(sampleVolume("system").label, std::string("SYSTEM     "));
}

// Every sample volume as a strict reader checks it: alignment, the
// directory band and its bitmap, the spare block's lists, the code page,
// the directory flag and the free-space bitmaps, all from the bytes.
TEST(SampleDisk, EveryVolumeHoldsTogetherFromItsBytes)
{
    for (size_t v = 0; v < sampleBuild().manifest.volumes.size(); ++v) {
        SCOPED_TRACE(sampleBuild().manifest.volumes[v].name);
        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // the problems themselves.
        EXPECT_EQ(probe::checkVolume(probeVolume(sampleBuild(), v)), std::vector<std::string>{});
    }
}

// The set bits of all bitmaps are exactly the sectors that no extent of the
// manifest covers; extents never overlap and stay inside the volume.
TEST(SampleDisk, BitmapsMarkExactlyTheSectorsNothingUses)
{
    for (size_t v = 0; v < sampleBuild().manifest.volumes.size(); ++v) {
        const mkhpfs::VolumeManifest& volume = sampleBuild().manifest.volumes[v];
        SCOPED_TRACE(volume.name);
        // One flag for each sector of the volume, set as the extents are laid over it.
        std::vector<bool> used(volume.sectorCount, false);
        for (const mkhpfs::Extent& extent : volume.extents) {
            // The sum is made in 64 bits, so a start near the 32-bit limit cannot wrap and pass.
            // The loop below relies on this check for its indexes.
            ASSERT_LE(uint64_t{extent.start} + extent.count, volume.sectorCount) << extent.what;
            for (uint32_t s = extent.start; s < extent.start + extent.count; ++s) {
                // Finding a sector already taken means that two extents overlap; the message names
                // the later one.
                ASSERT_FALSE(used[s]) << "sector " << s << " placed twice (" << extent.what << ")";
                used[s] = true;
            }
        }
        std::vector<bool> free = probe::freeBits(probeVolume(sampleBuild(), v));
        uint32_t setBits = 0;
        for (size_t s = 0; s < free.size(); ++s) {
            // The bitmaps cover whole groups of 16384 sectors, so there are usually bits beyond
            // the volume's end. Those must be clear, as if in use: a volume of 40000 sectors has
            // 9152 of them.
            bool expected = s < volume.sectorCount && !used[s];
            ASSERT_EQ(free[s], expected) << "bitmap bit " << s;
            setBits += free[s];
        }
        // The totals are checked apart from the single bits, since the manifest states its counts
        // separately from its extents.
        EXPECT_EQ(setBits, volume.freeSectors);
        EXPECT_EQ(volume.freeSectors + volume.usedSectors, volume.sectorCount);
    }
}

// Both maps are keyed by the path from the root, with parts joined by a slash. The root directory
// itself has the empty path.
struct Found {
    std::map<std::string, probe::Entry> files;
    std::map<std::string, probe::TreeReport> directories;
};

// Walks a volume from the superblock down, checking every directory tree.
Found walkVolume(const probe::Volume& volume)
{
    Found found;
    // The dword at 12 of the superblock is the root directory's FileNode, the one thing the walk
    // needs to start.
    uint32_t root = le32(volume.read(16), 12);
    // A std::function lets the lambda call itself for subdirectories. The third argument is the
    // FileNode that the directory must name as its parent.
    std::function<void(const std::string&, uint32_t, uint32_t)> visit = [&](const std::string& path, uint32_t fileNode,
                                                                            uint32_t parent) {
        probe::TreeReport report = probe::checkDirectoryTree(volume, fileNode, parent);
        for (const probe::WalkedEntry& entry : report.walk) {
            // Children of the root get no leading slash, which matches paths such as
            // DOCS/EMPTY.TXT in the manifest.
            std::string child = path.empty() ? entry.name : path + "/" + entry.name;
            // Attribute bit 10h marks a directory. It is visited with the current FileNode as its
            // parent, while anything else is recorded as a file.
            if (entry.entry.attributes & 0x10)
                visit(child, entry.entry.fileNode, fileNode);
            else
                found.files[child] = entry.entry;
        }
        // The report is kept even when it holds problems; the walk does not judge it, so callers
        // have to look at them.
        found.directories[path] = report;
    };
    // The root directory is its own parent, so its FileNode is passed for both.
    visit("", root, root);
    return found;
}

// Compares a walk made from the bytes alone with the manifest: the directories and their listings
// first, then the files' directory entries.
TEST(SampleDisk, EveryDirectoryTreeIsInOrderAndListsAsTheManifestSays)
{
    for (size_t v = 0; v < sampleBuild().manifest.volumes.size(); ++v) {
        const mkhpfs::VolumeManifest& volume = sampleBuild().manifest.volumes[v];
        SCOPED_TRACE(volume.name);
        Found found = walkVolume(probeVolume(sampleBuild(), v));
        // The counts must agree first; each manifest path is then looked up in the walk, so a
        // directory missing on either side is noticed.
        ASSERT_EQ(found.directories.size(), volume.directories.size());
        for (const mkhpfs::DirectoryRecord& directory : volume.directories) {
            SCOPED_TRACE("directory '" + directory.path + "'");
            ASSERT_TRUE(found.directories.count(directory.path));
            const probe::TreeReport& report = found.directories.at(directory.path);
            EXPECT_EQ(report.problems, std::vector<std::string>{});
            EXPECT_EQ(report.levels, directory.levels);
            ASSERT_EQ(report.walk.size(), directory.listing.size());
            for (size_t i = 0; i < report.walk.size(); ++i) {
                const mkhpfs::ListingRecord& listed = directory.listing[i];
                ASSERT_EQ(report.walk[i].name, listed.name) << "walk position " << i;
                // The digits show where an entry sits in the tree, so this fails for a tree of
                // another shape even when its names come in the same order.
                ASSERT_EQ(report.walk[i].digits, listed.digits) << listed.name;
                uint32_t position = 0;
                // The digits are read as a number in base 64, which works because a node holds at
                // most 63 entries: 2, 3 gives 2 * 64 + 3 = 131.
                for (int digit : listed.digits) position = position * 64 + static_cast<uint32_t>(digit);
                // A position exists only while the number fits in 16 bits. Digits 15, 63, 63 give
                // 65535, the last that fits, while 16, 1, 1 give 65601 and the manifest must leave
                // the position out.
                EXPECT_EQ(listed.position.has_value(), position <= 0xFFFF) << listed.name;
                if (listed.position) {
                    EXPECT_EQ(*listed.position, position) << listed.name;
                }
            }
        }
        ASSERT_EQ(found.files.size(), volume.files.size());
        for (const mkhpfs::FileRecord& file : volume.files) {
            SCOPED_TRACE(file.path);
            ASSERT_TRUE(found.files.count(file.path));
            // These values come from the copy in the directory entry, not from the file's own
            // FileNode.
            const probe::Entry& entry = found.files.at(file.path);
            EXPECT_EQ(entry.fileNode, file.fileNode);
            EXPECT_EQ(entry.size, file.size);
            EXPECT_EQ(entry.time, file.time);
            EXPECT_EQ(entry.attributes, file.attributes);
        }
    }
}

// Follows each file from its FileNode through the allocation tree to its data and compares that
// with content worked out anew from the record.
TEST(SampleDisk, EveryFileReadsBackAsItsSeedSays)
{
    for (size_t v = 0; v < sampleBuild().manifest.volumes.size(); ++v) {
        probe::Volume bytes = probeVolume(sampleBuild(), v);
        for (const mkhpfs::FileRecord& file : sampleBuild().manifest.volumes[v].files) {
            SCOPED_TRACE(file.path);
            probe::AllocationReport tree = probe::readAllocationTree(bytes, file.fileNode);
            // Nothing is read through a tree with faults, as its runs could lead to sectors of
            // something else.
            ASSERT_EQ(tree.problems, std::vector<std::string>{});
            EXPECT_EQ(tree.levels, file.treeLevels);
            ASSERT_EQ(tree.runs.size(), file.runs.size());
            for (size_t i = 0; i < tree.runs.size(); ++i) {
                EXPECT_EQ(tree.runs[i].diskSector, file.runs[i].diskSector);
                EXPECT_EQ(tree.runs[i].length, file.runs[i].length);
            }
            uint64_t sectors = 0;
            for (const probe::Run& run : tree.runs) sectors += run.length;
            // The runs hold just as many sectors as the size needs, rounded up: 700 bytes take 2
            // and an empty file takes none. The addition is done in 64 bits so that a size near 4
            // GB does not wrap.
            EXPECT_EQ(sectors, (uint64_t{file.size} + 511) / 512);
            std::vector<uint8_t> content = probe::readFileBytes(bytes, tree.runs, file.size);
            // The full comparison comes before the hash, so a hash that fails below points to the
            // manifest's value and not to the data.
            ASSERT_EQ(content, file.expectedContent());
            EXPECT_EQ(fnv1a(content), file.hash);
        }
    }
}

// The shapes the sample exists to provide, seen in the bytes.
TEST(SampleDisk, HoldsAThreeLevelDirectoryAndEveryShapeOfAllocationTree)
{
    size_t system = volumeIndex("system");
    probe::Volume bytes = probeVolume(sampleBuild(), system);
    const mkhpfs::VolumeManifest& volume = sampleVolume("system");
    Found found = walkVolume(bytes);
    EXPECT_EQ(found.directories.at("BIG").levels, 3);
    EXPECT_EQ(found.directories.at("LONGNAME").levels, 2);
    EXPECT_EQ(found.directories.at("DOCS").levels, 1);

    // The expected numbers follow from the node capacities. 100 runs at 40 to a node need 3 nodes.
    // 700 runs need 18, more than the 12 branches a FileNode holds, so one node is put above them,
    // 19 in all. 8 runs just fit in the FileNode. FORCED2.BIN has two levels although its 5 runs
    // would fit there too.
    struct Shape {
        const char* path;
        int levels;
        size_t runs;
        size_t allocationNodes;
    };
    for (const Shape& shape :
         {Shape{"DATA/FRAG.BIN", 2, 700, 19}, Shape{"DATA/ONELEVEL.BIN", 1, 100, 3}, Shape{"DATA/RUNS8.BIN", 0, 8, 0},
          Shape{"DATA/FORCED2.BIN", 2, 5, 5}, Shape{"DATA/CONTIG.BIN", 0, 1, 0}, Shape{"DOCS/EMPTY.TXT", 0, 0, 0}}) {
        SCOPED_TRACE(shape.path);
        probe::AllocationReport tree = probe::readAllocationTree(bytes, volume.file(shape.path)->fileNode);
        EXPECT_EQ(tree.levels, shape.levels);
        EXPECT_EQ(tree.runs.size(), shape.runs);
        EXPECT_EQ(tree.allocationNodes.size(), shape.allocationNodes);
    }
}

TEST(SampleDisk, RunsLieAdjacentOnlyWhereAsked)
{
    const mkhpfs::VolumeManifest& volume = sampleVolume("system");
    // Counts the runs that begin on the disk where the one before ended. Starting at index 1 makes
    // files with one run or none give 0.
    auto touching = [](const mkhpfs::FileRecord& file) {
        size_t count = 0;
        for (size_t i = 1; i < file.runs.size(); ++i)
            count += file.runs[i - 1].diskSector + file.runs[i - 1].length == file.runs[i].diskSector;
        return count;
    };
    // The files below have separate runs on purpose: joined on the disk, they would no longer
    // stand for fragmented files.
    EXPECT_EQ(touching(*volume.file("DATA/ADJACENT.BIN")), 5u);
    EXPECT_EQ(touching(*volume.file("DATA/RUNS8.BIN")), 0u);
    EXPECT_EQ(touching(*volume.file("DATA/FRAG.BIN")), 0u);
}

// Decodes the C/H/S starts from the image and compares them with the real starts, not with
// decodedStart, so every sample partition has to lie where C/H/S can reach it.
TEST(SampleDisk, PartitionStartsDecodeToTheIntendedStarts)
{
    const mkhpfs::Manifest& manifest = sampleBuild().manifest;
    for (size_t d = 0; d < manifest.disks.size(); ++d) {
        const mkhpfs::DiskManifest& disk = manifest.disks[d];
        SCOPED_TRACE(disk.name);
        std::vector<probe::TableEntry> entries =
            probe::scanPartitionTables(sampleBuild().images[d], disk.heads, disk.sectorsPerTrack);
        // The scan and the manifest list partitions in the same order, nested ones included, so
        // they can be compared by index.
        ASSERT_EQ(entries.size(), disk.partitions.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].start, disk.partitions[i].start) << disk.partitions[i].name;
            EXPECT_EQ(entries[i].type, disk.partitions[i].type) << disk.partitions[i].name;
            EXPECT_EQ(entries[i].tableSector, disk.partitions[i].tableSector) << disk.partitions[i].name;
        }
    }
    // Discovery sees the HPFS volumes in the manifest's volume order.
    std::vector<uint64_t> hpfsStarts, volumeStarts;
    // Types 07h and 17h are the ones taken as HPFS. Starts count from the beginning of their own
    // disk, so the order of the disks matters as well.
    for (size_t d = 0; d < manifest.disks.size(); ++d)
        for (const probe::TableEntry& entry : probe::scanPartitionTables(
                 sampleBuild().images[d], manifest.disks[d].heads, manifest.disks[d].sectorsPerTrack))
            if (entry.type == 0x07 || entry.type == 0x17) hpfsStarts.push_back(entry.start);
    for (const mkhpfs::VolumeManifest& volume : manifest.volumes) volumeStarts.push_back(volume.start);
    EXPECT_EQ(hpfsStarts, volumeStarts);
    // A fixed number keeps the comparison above from passing with two empty lists.
    EXPECT_EQ(volumeStarts.size(), 4u);
}

TEST(SampleDisk, FatPartitionIsFormattedForItsPlace)
{
    // The partition is formatted by an outside tool, so without it there is nothing to check and
    // the test is skipped, not failed.
    if (mkhpfs::findMkfsFat().empty()) GTEST_SKIP() << "mkfs.fat (dosfstools) is not installed";
    const mkhpfs::DiskManifest& disk = sampleBuild().manifest.disks[0];
    const mkhpfs::PartitionRecord* fat = nullptr;
    for (const mkhpfs::PartitionRecord& p : disk.partitions)
        if (p.kind == "fat") fat = &p;
    // Has to be an ASSERT, since the pointer is used on the next line.
    ASSERT_NE(fat, nullptr);
    std::vector<uint8_t> boot = sampleBuild().images[0].sector(fat->start);
    EXPECT_EQ(le16(boot, 510), 0xAA55);
    EXPECT_EQ(le16(boot, 11), 512);
    // This field must equal the partition's place on the disk; a file system formatted as if it
    // stood alone would hold another value here.
    EXPECT_EQ(le32(boot, 28), fat->start);  // hidden sectors
    EXPECT_EQ(std::string(boot.begin() + 54, boot.begin() + 62), "FAT16   ");
    EXPECT_EQ(std::string(boot.begin() + 43, boot.begin() + 54), "DOSDATA    ");
}

// Builds a second description, whose volumes carry deliberate faults, and checks both the
// manifest's record of them and some of the bytes they change.
TEST(SampleDisk, DamagedSampleCarriesItsFlags)
{
    mkhpfs::BuildResult result = mkhpfs::build(mkhpfs::loadDescription(MORVANE_SAMPLES_DIR "/damaged.hpfs"));
    expectSoundVolumes(result);
    // Flags are gathered by volume in the order the manifest records them, and the comparisons
    // below depend on that order.
    std::map<std::string, std::vector<std::string>> flags;
    for (const mkhpfs::VolumeManifest& volume : result.manifest.volumes)
        for (const mkhpfs::DamageRecord& damage : volume.damage) flags[volume.name].push_back(damage.flag);
    // Uses count, because indexing the map would add an entry for a volume without damage.
    EXPECT_EQ(flags.count("healthy"), 0u);
    EXPECT_EQ(flags["lowercase"], std::vector<std::string>{"boot-fstype-lowercase"});
    EXPECT_EQ(flags["hotfix"], (std::vector<std::string>{"hotfix-in-use", "dirty"}));
    EXPECT_EQ(flags["warned"], (std::vector<std::string>{"dirty", "superblock-nonzero", "fnode-signature",
                                                         "dnode-signature", "anode-signature"}));
    EXPECT_EQ(flags["allwarnings"].size(), 6u);
    // The spare block's counts are those of its real lists, damage aside.
    const mkhpfs::VolumeManifest& hotfix = *result.manifest.volume("hotfix");
    std::vector<uint8_t> spare = result.images[0].sector(hotfix.start + 17);
    // One hotfix is in use, while the dword at 20 still gives the full length of the list.
    EXPECT_EQ(le32(spare, 16), 1u);
    EXPECT_EQ(le32(spare, 20), hotfix.hotfixSectors.size());
    EXPECT_GT(hotfix.hotfixSectors.size(), 1u);
    const mkhpfs::VolumeManifest& warnings = *result.manifest.volume("allwarnings");
    spare = result.images[0].sector(warnings.start + 17);
    EXPECT_EQ(le32(spare, 28), warnings.spareDirNodes.size());
    // One spare node fewer is free than the list holds, where the volumes of the undamaged sample
    // have equal counts.
    EXPECT_EQ(le32(spare, 24), warnings.spareDirNodes.size() - 1);
    // The second disk's partition table has lost its signature; the first disk's is intact, which
    // shows that the damage stays on its own disk.
    EXPECT_EQ(le16(result.images[1].sector(0), 0x1FE), 0);
    EXPECT_EQ(le16(result.images[0].sector(0), 0x1FE), 0xAA55);
}

TEST(SampleDisk, BuildingAgainGivesTheSameBytesAndManifest)
{
    // A fresh build from the same description, set against the shared one. A time of day or a
    // random value finding its way into the output would make the two differ.
    mkhpfs::BuildResult again = mkhpfs::build(sampleDescription());
    ASSERT_EQ(again.images.size(), sampleBuild().images.size());
    for (size_t i = 0; i < again.images.size(); ++i)
        EXPECT_EQ(again.images[i].contentHash(), sampleBuild().images[i].contentHash());
    // The manifests are compared as JSON text, which covers every field that is written without
    // listing them here.
    EXPECT_EQ(mkhpfs::manifestToJson(again.manifest), mkhpfs::manifestToJson(sampleBuild().manifest));
}

}  // namespace
