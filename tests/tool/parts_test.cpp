// Parts of morvane in process: names between code page 850 and UTF-8, the
// progress line, geometries from partition entries the builder does not
// write, and an image file that shrinks while it is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "geometry.h"
#include "mapped_image.h"
#include "name_codec.h"
#include "progress.h"
#include "tool_run.h"

namespace {

using morvane::NameCodec;

TEST(NameCodec, ShowsNamesAsUtf8AndTakesThemBack)
{
    NameCodec codec(850);
    ASSERT_TRUE(codec.converts());
    const struct {
        std::string raw, shown;
    } cases[] = {
        {"README.TXT", "README.TXT"},
        {"caf\x82.txt", "caf\u00E9.txt"},
        {"\x80\x81\xFE.BIN", "\u00C7\u00FC\u25A0.BIN"},
        {"\x01name\x7F", "%01name%7F"},
        {"a/b", "a%2Fb"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {"50% off", "50% off"},
        {"%41", "%41"},  // a literal percent sign followed by hex digits stays literal
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codec.toUtf8(c.raw), c.shown) << c.raw;
        EXPECT_EQ(codec.fromUtf8(c.shown), c.raw) << c.shown;
    }
    EXPECT_EQ(codec.fromUtf8("%2e"), std::optional<std::string>("%2e")) << "only the form shown is taken back";
    EXPECT_EQ(codec.fromUtf8("\u4E2D.txt"), std::nullopt) << "a character code page 850 does not have";
}

TEST(NameCodec, MapsEveryByteOfCodePage850BothWays)
{
    NameCodec codec(850);
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        std::string raw(1, static_cast<char>(byte));
        std::string shown = codec.toUtf8(raw);
        EXPECT_EQ(codec.fromUtf8(shown), raw) << byte;
    }
}

TEST(NameCodec, EscapesHighBytesWhenIconvDoesNotKnowTheCodePage)
{
    NameCodec codec(65000);
    EXPECT_FALSE(codec.converts());
    EXPECT_EQ(codec.toUtf8("A\x82"
                           "B"),
              "A%82B");
    EXPECT_EQ(codec.fromUtf8("A%82B"), std::optional<std::string>("A\x82"
                                                                  "B"));
}

TEST(ProgressLine, ShowsShareBytesRateAndTimeLeftWithinTheWidth)
{
    std::string line = morvane::progressLine(512ull << 20, 1024ull << 20, 2.0, 100);
    EXPECT_EQ(line.size(), 100u);
    EXPECT_EQ(line.front(), '[');
    EXPECT_NE(line.find(" 50%  512.0 MiB of 1.0 GiB  256.0 MiB/s  0:02 left"), std::string::npos) << line;
    std::string bar = line.substr(1, line.find(']') - 1);
    EXPECT_EQ(static_cast<size_t>(std::count(bar.begin(), bar.end(), '#')), bar.size() / 2) << bar;
    EXPECT_LE(morvane::progressLine(1, 3, 0.5, 40).size(), 40u);
}

morvane::PartitionEntry entry(uint64_t start, uint32_t sectors, morvane::ChsField first, morvane::ChsField last)
{
    morvane::PartitionEntry e{};
    e.type = 0x07;
    e.start = start;
    e.sectorCount = sectors;
    e.chsStart = first;
    e.chsEnd = last;
    return e;
}

TEST(GeometryFromTable, FindsTheGeometryOrNoneWhenNothingFits)
{
    // 2048 sectors from the start and 2 MiB long, fields as fdisk writes
    // them for 255 heads and 63 sectors per track.
    auto fdisk = entry(2048, 4096, {0, 32, 33}, {0, 97, 33});
    EXPECT_EQ(morvane::geometryFromTable({fdisk})->heads, 255);
    // The same start with the end on a later cylinder settles the heads.
    auto tall = entry(63, 16 * 63 * 3 - 63, {0, 1, 1}, {2, 15, 63});
    std::optional<morvane::Geometry> g = morvane::geometryFromTable({tall});
    ASSERT_TRUE(g);
    EXPECT_EQ(g->heads, 16);
    EXPECT_EQ(g->sectorsPerTrack, 63);
    // Empty C/H/S fields (tables written for LBA only) decide nothing.
    EXPECT_FALSE(morvane::geometryFromTable({entry(2048, 4096, {0, 0, 0}, {0, 0, 0})}));
    // Fields that no geometry makes agree with the start.
    EXPECT_FALSE(morvane::geometryFromTable({entry(100, 50, {0, 0, 7}, {0, 0, 9})}));
}

TEST(GeometryOption, TakesHeadsAndSectorsWithinTheBiosLimits)
{
    EXPECT_EQ(morvane::parseGeometry("255/63")->heads, 255);
    EXPECT_EQ(morvane::parseGeometry("16/32")->sectorsPerTrack, 32);
    for (const char* bad : {"", "16", "/63", "16/", "0/63", "256/63", "16/64", "16/0", "x/63", "16/63x"})
        EXPECT_FALSE(morvane::parseGeometry(bad)) << bad;
}

}  // namespace

namespace {

// An image cut shorter after it was opened reads zeros past its new end and
// says so, where a mapping of it would have ended the program with SIGBUS.
TEST(ImageFile, ReadsZerosPastTheEndOfAFileThatShrank)
{
    tooltest::ScratchDirectory scratch;
    std::string path = scratch.path("shrinking.img");
    std::string bytes(64 * 512, '\x5A');
    std::ofstream(path, std::ios::binary) << bytes;
    std::string error;
    std::unique_ptr<morvane::MappedImage> image = morvane::MappedImage::open(path, error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->sectorCount(), 64u);
    ASSERT_EQ(::truncate(path.c_str(), 10 * 512 + 100), 0);

    std::vector<uint8_t> read(4 * 512, 0xFF);
    image->readSectors(8, 4, read.data());
    EXPECT_TRUE(image->shrank());
    for (size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i], i < 2 * 512 + 100 ? 0x5A : 0) << "byte " << i;
    image->readSector(63, read.data());
    EXPECT_EQ(std::count(read.begin(), read.begin() + 512, 0), 512);
}

}  // namespace
