// Image files on disk: a large disk is written sparse, only the sectors
// that hold a nonzero byte, with the file at the disk's full size, and
// reads back byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "test_support.h"

namespace {

std::vector<uint8_t> readFileBytes(const std::string& path, uint64_t offset, size_t count)
{
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    std::vector<uint8_t> bytes(count);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    return bytes;
}

TEST(ImageFile, LargeDiskIsWrittenSparseAndReadsBack)
{
    mkhpfs::BuildResult result =
        buildText("disk d size=12G heads=255 {\n partition hpfs {\n file A.TXT size=1000 content=text\n"
                  " file FAR.BIN size=200K from=20000000\n }\n}\n");
    char directory[] = "/tmp/mkhpfs-image-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string path = std::string(directory) + "/d.img";
    result.images[0].writeFile(path);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), 12ull << 30);
    // 1536 bitmaps of 2 KB and a few files: a few MB, not gigabytes.
    EXPECT_LT(static_cast<uint64_t>(info.st_blocks) * 512, 16ull << 20);
    const mkhpfs::VolumeManifest& volume = result.manifest.volumes[0];
    for (uint64_t sector :
         {uint64_t{0}, volume.start, volume.start + 16, volume.start + volume.bitmaps.back().sector,
          volume.start + volume.file("FAR.BIN")->runs[0].diskSector, result.images[0].sectorCount() - 1})
        EXPECT_EQ(readFileBytes(path, sector * 512, 512), result.images[0].sector(sector)) << "sector " << sector;
    std::remove(path.c_str());
    rmdir(directory);
}

}  // namespace
