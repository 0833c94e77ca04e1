// Path lookups that start from the directory the last lookup passed through:
// the same entries as from the root, for paths in that directory, in one
// whose name begins like it, for the directory itself and on another volume
// of the same shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory_names.h"
#include "disk/sector_cache.h"
#include "hpfs/lookup.h"
#include "mounted_volume.h"
#include "platform/heap.h"

namespace {

using testdisks::MountedVolume;

std::shared_ptr<const mkhpfs::BuildResult> twoLookAlikeVolumes()
{
    std::string text = "disk d size=16M heads=16 spt=63 {\n";
    for (int v = 1; v <= 2; ++v) {
        std::string size = std::to_string(v * 100);
        text += "  partition hpfs name=v" + std::to_string(v) + " size=4M {\n" + "    file A/B/F1.TXT size=" + size +
                "\n    file A/B/F2.TXT size=" + size + "1\n" + "    file A/BX/G.TXT size=" + size +
                "2\n    file A/H.TXT size=" + size + "3\n  }\n";
    }
    return testdisks::build(text + "}\n");
}

struct Found {
    bool found = false;
    uint32_t fileNode = 0, size = 0, time = 0;
    bool directory = false;
};

Found resolve(MountedVolume& disks, size_t volume, const std::string& path, bool leaveLast = false)
{
    EntryBuffer buffer;
    DirEntry* entry = resolvePath(disks.volume(volume), path.c_str(),
                                  leaveLast ? PathRule::stopBeforeLast : PathRule::anyEntry, buffer);
    Found f;
    if (entry != nullptr) f = Found{true, entry->fileNode, entry->fileSize, entry->writeTime, entry->isDirectory()};
    buffer.reset();
    EXPECT_EQ(heap::liveBlockCount(), 0);
    return f;
}

const mkhpfs::FileRecord& fileOf(MountedVolume& disks, size_t volume, const std::string& path)
{
    for (const mkhpfs::FileRecord& file : disks.manifest(volume).files)
        if (file.path == path) return file;
    throw std::runtime_error("no file " + path);
}

TEST(PathMemo, LookupsFromTheLastDirectoryFindWhatLookupsFromTheRootFind)
{
    MountedVolume disks(twoLookAlikeVolumes(), MountedVolume::allVolumes);
    ASSERT_TRUE(resolve(disks, 0, "A\\B\\F1.TXT").found);

    // With the sector cache empty, only B's own nodes are read: A and the
    // root are passed over.
    emptySectorCache();
    disks.resetReads();
    const mkhpfs::DirectoryRecord& b = disks.directory("A/B");
    Found f2 = resolve(disks, 0, "A\\B\\F2.TXT");
    EXPECT_EQ(f2.size, fileOf(disks, 0, "A/B/F2.TXT").size);
    const uint32_t start = disks.volume(0).location.startSector;
    EXPECT_EQ(disks.pc().disks().reads(),
              (std::vector<sim::DiskCall>{sim::DiskCall::read(0x80, start + b.fileNode, 1),
                                          sim::DiskCall::read(0x80, start + b.rootNode, 4)}));

    struct Case {
        size_t volume;
        std::string path, manifestPath;
    } cases[] = {
        {0, "A\\BX\\G.TXT", "A/BX/G.TXT"},  // begins like A\B
        {0, "A\\B\\F1.TXT", "A/B/F1.TXT"}, {0, "A\\H.TXT", "A/H.TXT"},
        {0, "A\\B\\F2.TXT", "A/B/F2.TXT"}, {1, "A\\B\\F2.TXT", "A/B/F2.TXT"},  // the same path on the other volume
        {0, "A\\B\\F1.TXT", "A/B/F1.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.volume) + " " + c.path);
        Found f = resolve(disks, c.volume, c.path);
        ASSERT_TRUE(f.found);
        EXPECT_EQ(f.size, fileOf(disks, c.volume, c.manifestPath).size);
    }

    // The directory itself, and the directory a pattern lies in.
    ASSERT_TRUE(resolve(disks, 0, "A\\B\\F1.TXT").found);
    for (const std::string& path : {std::string("A\\B"), std::string("A\\B\\*.*")}) {
        SCOPED_TRACE(path);
        Found directory = resolve(disks, 0, path, path.back() == '*');
        EXPECT_TRUE(directory.directory);
        EXPECT_EQ(directory.fileNode, b.fileNode);
        EXPECT_EQ(directory.time, b.time);
    }
    EXPECT_FALSE(resolve(disks, 0, "A\\B\\NONE.TXT").found);
    EXPECT_TRUE(disks.pc().console().lines().empty());
    // A file is never remembered as a directory to go on from.
    EXPECT_FALSE(resolve(disks, 0, "A\\B\\F1.TXT\\X").found);
    EXPECT_FALSE(resolve(disks, 0, "A\\B\\F1.TXT\\X").found);
}

}  // namespace
