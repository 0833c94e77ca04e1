// Where a file's bytes lie in the image file, as the mount hands them to the
// kernel: the builder's runs (merged where they touch) for ranges at any
// offset, holding the file's bytes; nothing for a range that reaches past
// the end of an image cut short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "image_extents.h"
#include "test_disks.h"
#include "tool_run.h"
#include "volume_session.h"

namespace {

using morvane::ImageExtent;

const std::string description = testdisks::oneVolumeDisk("    file RUNS.BIN size=300001 runs=40\n"
                                                         "    file TREE.BIN size=2M runs=500\n"
                                                         "    file SMALL.TXT size=700 content=text\n"
                                                         "    file TAIL.BIN size=20000 runs=2\n");

// The extents the builder's runs give for count bytes from offset.
std::vector<ImageExtent> expectedExtents(const mkhpfs::VolumeManifest& volume, const mkhpfs::FileRecord& file,
                                         uint64_t offset, size_t count)
{
    std::vector<ImageExtent> extents;
    const uint64_t end = offset + count;
    for (const mkhpfs::Run& run : file.runs) {
        uint64_t runStart = uint64_t{run.fileSector} * 512, runEnd = runStart + uint64_t{run.length} * 512;
        uint64_t from = std::max(offset, runStart), to = std::min(end, runEnd);
        if (from >= to) continue;
        uint64_t at = (volume.start + run.diskSector) * 512 + (from - runStart);
        if (!extents.empty() && extents.back().offset + extents.back().size == at)
            extents.back().size += static_cast<size_t>(to - from);
        else
            extents.push_back(ImageExtent{at, static_cast<size_t>(to - from)});
    }
    return extents;
}

// As (image offset, size) pairs, which gtest shows when they differ.
std::vector<std::pair<uint64_t, size_t>> pairs(const std::vector<ImageExtent>& extents)
{
    std::vector<std::pair<uint64_t, size_t>> result;
    for (const ImageExtent& e : extents) result.emplace_back(e.offset, e.size);
    return result;
}

std::string bytesAt(const std::string& image, const std::vector<ImageExtent>& extents)
{
    int fd = ::open(image.c_str(), O_RDONLY);
    std::string bytes;
    for (const ImageExtent& e : extents) {
        std::string piece(e.size, '\0');
        if (::pread(fd, piece.data(), e.size, static_cast<off_t>(e.offset)) != static_cast<ssize_t>(e.size)) break;
        bytes += piece;
    }
    ::close(fd);
    return bytes;
}

class ImageExtents : public ::testing::Test {
protected:
    static void SetUpTestSuite() { built_ = testdisks::build(description); }
    static void TearDownTestSuite() { built_.reset(); }

    const mkhpfs::VolumeManifest& volume() const { return built_->manifest.volumes.at(0); }
    const mkhpfs::FileRecord& file(const std::string& path) const
    {
        for (const mkhpfs::FileRecord& f : volume().files)
            if (f.path == path) return f;
        throw std::runtime_error("no " + path + " in the manifest");
    }

    // The image written whole, or only its first sectors.
    std::string writeImage(uint64_t sectors = 0)
    {
        std::string path = scratch_.path("disk.img");
        built_->images.at(0).writeFile(path);
        if (sectors != 0 && ::truncate(path.c_str(), static_cast<off_t>(sectors * 512)) != 0) return "";
        return path;
    }

    static std::shared_ptr<const mkhpfs::BuildResult> built_;
    tooltest::ScratchDirectory scratch_;
};
std::shared_ptr<const mkhpfs::BuildResult> ImageExtents::built_;

TEST_F(ImageExtents, AreTheBuildersRunsAndHoldTheFilesBytesForRangesAtAnyOffset)
{
    std::string image = writeImage();
    morvane::VolumeSession session;
    ASSERT_TRUE(session.open({}, image));
    const morvane::MappedImage& mapped = *session.machine().disks().at(0).image;
    for (const char* path : {"RUNS.BIN", "TREE.BIN", "SMALL.TXT"}) {
        const mkhpfs::FileRecord& f = file(path);
        const std::string content = tooltest::contentOf(f);
        morvane::Entry entry{};
        ASSERT_TRUE(session.locate(path, entry));
        // One cursor for all the ranges: its cached run carries over, as the
        // mount's does from one read of an open file to the next.
        ReadCursor cursor = morvane::VolumeReader::cursorFor(entry);
        const uint64_t secondRun = f.runs.size() > 1 ? uint64_t{f.runs[1].fileSector} * 512 : 512;
        const struct {
            uint64_t offset, count;
        } ranges[] = {
            {0, f.size},                   // the whole file, its tail not a multiple of 512 bytes
            {1, 1000},                     // inside sectors at both ends
            {511, 2},                      // across a sector boundary
            {secondRun - 3, 10},           // across the first run's end
            {f.size / 3 + 7, f.size / 2},  // forward again, unaligned
            {f.size - 1, 1},               // the last byte
            {0, 300},                      // back to the start
        };
        for (const auto& r : ranges) {
            uint64_t count = std::min(r.count, f.size - std::min<uint64_t>(r.offset, f.size));
            if (count == 0) continue;
            SCOPED_TRACE(std::string(path) + ": " + std::to_string(count) + " bytes at " + std::to_string(r.offset));
            std::vector<ImageExtent> extents;
            ASSERT_TRUE(morvane::locateInImage(session.volume(), mapped, cursor, r.offset, count, extents));
            EXPECT_EQ(pairs(extents), pairs(expectedExtents(volume(), f, r.offset, count)));
            EXPECT_TRUE(bytesAt(image, extents) == content.substr(r.offset, count));
        }
    }
}

TEST_F(ImageExtents, AreNotGivenForARangeThatReachesPastTheEndOfAnImageCutShort)
{
    const mkhpfs::FileRecord& f = file("TAIL.BIN");
    const mkhpfs::Run& last = f.runs.back();
    ASSERT_GE(last.length, 2u);
    // The image ends in the middle of the file's last run.
    const uint64_t cutAt = volume().start + last.diskSector + last.length / 2;
    std::string image = writeImage(cutAt);
    ASSERT_FALSE(image.empty());
    morvane::VolumeSession session;
    ASSERT_TRUE(session.open({}, image));
    morvane::Entry entry{};
    ASSERT_TRUE(session.locate("TAIL.BIN", entry));
    ReadCursor cursor = morvane::VolumeReader::cursorFor(entry);
    const morvane::MappedImage& mapped = *session.machine().disks().at(0).image;
    const uint64_t lastRunStart = uint64_t{last.fileSector} * 512;
    const uint64_t inside = (last.length / 2) * 512;  // the bytes of the run the image still holds
    std::vector<ImageExtent> extents;
    EXPECT_TRUE(morvane::locateInImage(session.volume(), mapped, cursor, lastRunStart, inside, extents));
    EXPECT_EQ(pairs(extents), pairs(expectedExtents(volume(), f, lastRunStart, inside)));
    EXPECT_FALSE(morvane::locateInImage(session.volume(), mapped, cursor, lastRunStart, inside + 1, extents));
    EXPECT_FALSE(morvane::locateInImage(session.volume(), mapped, cursor, 0, f.size, extents));
}

}  // namespace
