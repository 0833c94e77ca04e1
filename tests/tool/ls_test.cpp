// morvane ls: every entry of a directory once, with its full name, in the
// directory's sorted order, at any depth of its tree; -l, -R and --json
// against the manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include <nlohmann/json.hpp>

#include "mkhpfs/names.h"
#include "test_disks.h"
#include "tool_run.h"

namespace {

using tooltest::linesOf;
using tooltest::runTool;
using tooltest::utf8FromCodePage850;

// The names of a directory in the order its B-tree sorts them, as UTF-8,
// directories with a trailing slash.
std::vector<std::string> sortedNames(const mkhpfs::DirectoryRecord& directory)
{
    // Sorts a copy, because the manifest is const and shared.
    std::vector<mkhpfs::ListingRecord> listing = directory.listing;
    // Sorting comes before the conversion to UTF-8, since compareNames is given the raw names as
    // the volume stores them.
    std::sort(listing.begin(), listing.end(),
              [](const auto& a, const auto& b) { return mkhpfs::compareNames(a.name, b.name) < 0; });
    std::vector<std::string> names;
    for (const mkhpfs::ListingRecord& e : listing)
        names.push_back(utf8FromCodePage850(e.name) + (e.isDirectory ? "/" : ""));
    return names;
}

// Counts the entries for which the manifest holds no walk position. The deep tree test uses it to
// prove that its fixture really passes the driver's limit.
size_t unreachableByPosition(const mkhpfs::DirectoryRecord& directory)
{
    return static_cast<size_t>(std::count_if(directory.listing.begin(), directory.listing.end(),
                                             [](const mkhpfs::ListingRecord& e) { return !e.position; }));
}

// Each test gets its own scratch directory with a freshly written image of the sample disk, and
// compares the tool's output with the manifest of the same build.
class Ls : public ::testing::Test {
protected:
    void SetUp() override
    {
        built_ = testdisks::sample();
        image_ = tooltest::writeDisks(*built_, scratch_).at(0);
    }
    // The reference points into built_ and is valid as long as the fixture holds it.
    const mkhpfs::VolumeManifest& volume() const { return built_->manifest.volumes.at(0); }

    std::shared_ptr<const mkhpfs::BuildResult> built_;
    tooltest::ScratchDirectory scratch_;
    std::string image_;
};

TEST_F(Ls, ListsEveryEntryOfAThreeLevelDirectoryOnceInSortedOrder)
{
    const mkhpfs::DirectoryRecord* big = volume().directory("BIG");
    ASSERT_TRUE(big);
    // Guards the fixture: with a shallower tree the listing could pass without the walk ever going
    // down to a third level.
    ASSERT_EQ(big->levels, 3);
    // The directory is stored as BIG and asked for as big, so the lookup has to ignore case.
    tooltest::ToolRun run = runTool({"ls", image_, "big"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Comparing whole vectors catches a missing, a repeated and a misplaced entry at once.
    EXPECT_EQ(linesOf(run.out), sortedNames(*big));
    EXPECT_EQ(run.err, "");
}

// Long names fill nodes with few entries, so the tree grows deep; the
// driver's 16-bit walk position does not reach its lower nodes.
TEST(LsDeepTree, ListsEntriesBeyondTheReachOfTheDriversWalkPosition)
{
    // Each name has 5 + 200 + 4 = 209 characters, so a 2 KB directory block holds fewer than ten
    // entries and 700 files need many blocks.
    auto built = testdisks::build(
        testdisks::oneVolumeDisk("    files DEEP/%04d-" + std::string(200, 'n') + ".txt count=700 size=1"));
    const mkhpfs::DirectoryRecord* deep = built->manifest.volumes.at(0).directory("DEEP");
    ASSERT_TRUE(deep);
    ASSERT_GT(unreachableByPosition(*deep), 0u) << "the fixture must go beyond the 16-bit position";
    tooltest::ScratchDirectory scratch;
    std::string image = tooltest::writeDisks(*built, scratch).at(0);
    tooltest::ToolRun run = runTool({"ls", image, "DEEP"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(linesOf(run.out), sortedNames(*deep));
}

// Uses gmtime, so the text does not depend on the time zone of the machine: 0 gives "1970-01-01
// 00:00:00". The 19 characters and the terminator fit the buffer.
std::string utcText(uint32_t seconds)
{
    std::time_t t = seconds;
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::gmtime(&t));
    return text;
}

TEST_F(Ls, LongFormatGivesAttributesSizeTimeAndFullName)
{
    tooltest::ToolRun run = runTool({"ls", "-l", image_, "/"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines = linesOf(run.out);
    const mkhpfs::FileRecord* config = volume().file("CONFIG.SYS");  // attr=21
    const mkhpfs::FileRecord* ibmbio = volume().file("IBMBIO.COM");  // attr=27
    const mkhpfs::DirectoryRecord* empty = volume().directory("EMPTY");
    ASSERT_TRUE(config && ibmbio && empty);
    // Builds a line exactly as ls -l prints it. The size is right-aligned in ten columns, so 300
    // is preceded by seven blanks of padding besides the separating one.
    auto line = [](const std::string& attributes, uint32_t size, uint32_t time, const std::string& name) {
        char text[512];
        std::snprintf(text, sizeof text, "%s %10u  %s  %s", attributes.c_str(), size, utcText(time).c_str(),
                      name.c_str());
        return std::string(text);
    };
    // The attributes are hexadecimal DOS bits: 0x21 is archive (0x20) and read-only (0x01), shown
    // as "-ar--".
    EXPECT_NE(std::find(lines.begin(), lines.end(), line("-ar--", config->size, config->time, "CONFIG.SYS")),
              lines.end())
        << run.out;
    // 0x27 adds hidden (0x02) and system (0x04) to these, which fills all four letters.
    EXPECT_NE(std::find(lines.begin(), lines.end(), line("-arhs", ibmbio->size, ibmbio->time, "IBMBIO.COM")),
              lines.end())
        << run.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), line("d----", 0, empty->time, "EMPTY/")), lines.end()) << run.out;
    // The empty path names the root directory. Equal counts mean that the listing has no heading
    // or total line and leaves no entry out.
    EXPECT_EQ(lines.size(), volume().directory("")->listing.size());
}

TEST_F(Ls, RecursiveListingHeadsEachDirectoryWithItsPath)
{
    tooltest::ToolRun run = runTool({"ls", "-R", image_, "SYSTEM:TREE"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> expected;
    std::string path = "TREE";
    // Each level holds one subdirectory, so each round adds a heading, that name and a blank line,
    // then steps down: "TREE:", "LEVEL1/", "", then "TREE/LEVEL1:" and so on. The headings leave
    // out the label given in the argument.
    for (const char* next : {"LEVEL1", "LEVEL2", "LEVEL3", "LEVEL4"}) {
        expected.insert(expected.end(), {path + ":", std::string(next) + "/", ""});
        path += std::string("/") + next;
    }
    // The last directory is not followed by a blank line.
    expected.insert(expected.end(), {path + ":", "DEEP.TXT"});
    EXPECT_EQ(linesOf(run.out), expected);
}

TEST_F(Ls, JsonListsEveryEntryOfATreeWithItsPathSizeAndTime)
{
    tooltest::ToolRun run = runTool({"ls", "-R", "--json", image_, "/DOCS"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    nlohmann::json listing = nlohmann::json::parse(run.out);
    EXPECT_EQ(listing["volume"]["label"], "SYSTEM");
    size_t files = 0;
    for (const nlohmann::json& e : listing["entries"]) {
        // DOCS is expected to hold files alone; so the size of its own listing is the right total
        // for the recursive one below.
        ASSERT_FALSE(e["directory"].get<bool>());
        std::string path = e["path"];
        const mkhpfs::FileRecord* match = nullptr;
        // The JSON paths are UTF-8 while the manifest keeps code page 850, so each manifest path
        // is converted before comparing.
        for (const mkhpfs::FileRecord& f : volume().files)
            if (utf8FromCodePage850(f.path) == path) match = &f;
        ASSERT_TRUE(match) << path;
        EXPECT_EQ(e["size"], match->size) << path;
        EXPECT_EQ(e["mtime"], match->time) << path;
        EXPECT_EQ(e["attributes"], match->attributes) << path;
        ++files;
    }
    // The checks in the loop cannot notice an entry that is absent; the count does.
    EXPECT_EQ(files, volume().directory("DOCS")->listing.size());
}

}  // namespace
