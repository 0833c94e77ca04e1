// What every command takes: several images with the volume numbers and
// drive letters info gives, several paths, and * and ? in a path's last
// component, matched case-blind. Checked against the sample's manifest.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "mkhpfs/names.h"
#include "test_disks.h"
#include "tool_run.h"

namespace {

using tooltest::runTool;
using tooltest::utf8FromCodePage850;

// Each test gets its own scratch directory with the sample's disks written as image files. The
// tool runs on those files, while expected names and contents come from the manifest the builder
// made along with them.
class Arguments : public ::testing::Test {
protected:
    void SetUp() override
    {
        built_ = testdisks::sample();
        images_ = tooltest::writeDisks(*built_, scratch_);
    }
    // Precondition: the sample has a volume named "system", since the lookup's result is
    // dereferenced without a check.
    const mkhpfs::VolumeManifest& system() const { return *built_->manifest.volume("system"); }

    // The files of a directory whose UTF-8 names match a pattern
    // case-blind, in the directory's order.
    std::vector<const mkhpfs::FileRecord*> matching(const std::string& directory, const char* pattern) const
    {
        // Copied because the manifest is const and shared by every user of the sample, while the
        // next step reorders the list.
        std::vector<mkhpfs::ListingRecord> listing = system().directory(directory)->listing;
        // The tests compare whole outputs, so the expected files must stand in directory order and
        // not in the order the manifest happens to list them.
        std::sort(listing.begin(), listing.end(),
                  [](const auto& a, const auto& b) { return mkhpfs::compareNames(a.name, b.name) < 0; });
        std::vector<const mkhpfs::FileRecord*> files;
        // The name is turned into UTF-8 for the match, as the patterns are, but the manifest
        // lookup takes the raw code page 850 name.
        for (const mkhpfs::ListingRecord& e : listing)
            if (!e.isDirectory && fnmatch(pattern, utf8FromCodePage850(e.name).c_str(), FNM_CASEFOLD) == 0)
                files.push_back(system().file(directory + "/" + e.name));
        return files;
    }

    std::shared_ptr<const mkhpfs::BuildResult> built_;
    tooltest::ScratchDirectory scratch_;
    std::vector<std::string> images_;
};

TEST_F(Arguments, SeveralImagesGiveEachVolumeTheNumberAndLetterOfInfo)
{
    ASSERT_EQ(images_.size(), 2u);
    tooltest::ToolRun info = runTool({"info", "--json", images_[0], images_[1]});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    nlohmann::json volumes = nlohmann::json::parse(info.out)["volumes"];
    // A short or empty list would let the loop below pass with volumes left untried.
    ASSERT_EQ(volumes.size(), built_->manifest.volumes.size());
    for (const nlohmann::json& v : volumes) {
        std::string drive = v["drive"].get<std::string>();
        // Each volume is asked for twice, by the drive text info printed and by its number with a
        // colon, such as "2:"; both must lead ls to the same volume.
        for (const std::string& name : {drive, std::to_string(v["number"].get<int>()) + ":"}) {
            tooltest::ToolRun ls = runTool({"ls", "--json", images_[0], images_[1], name});
            ASSERT_EQ(ls.exitCode, 0) << name << ": " << ls.err;
            nlohmann::json shown = nlohmann::json::parse(ls.out)["volume"];
            EXPECT_EQ(shown["number"], v["number"]) << name;
            EXPECT_EQ(shown["drive"], v["drive"]) << name;
        }
    }
}

TEST_F(Arguments, WildcardsInTheLastComponentMatchCaseBlindForLsCatAndGet)
{
    struct Case {
        const char* pattern;
        // Fewest manifest files the pattern must match, so that a changed sample cannot quietly
        // empty a case.
        size_t atLeast;
    };
    // Gives each pattern its own target, get0 to get3, so files copied for an earlier one do not
    // enter the count.
    int round = 0;
    for (const Case& c : {Case{"*.txt", 4}, Case{"?ixed.CASE", 1}, Case{"S*.bin", 1}, Case{"*", 10}}) {
        std::vector<const mkhpfs::FileRecord*> expected = matching("DOCS", c.pattern);
        ASSERT_GE(expected.size(), c.atLeast) << c.pattern;
        // The directory is in lower case though the manifest has DOCS, so the part before the
        // pattern is matched case-blind too.
        std::string argument = std::string("docs/") + c.pattern;

        tooltest::ToolRun ls = runTool({"ls", images_[0], argument});
        ASSERT_EQ(ls.exitCode, 0) << c.pattern << ": " << ls.err;
        // cat must join the contents with nothing between them, in the same order in which ls
        // prints the names.
        std::string names, bytes;
        for (const mkhpfs::FileRecord* f : expected) {
            names += utf8FromCodePage850(f->name) + "\n";
            bytes += tooltest::contentOf(*f);
        }
        EXPECT_EQ(ls.out, names) << c.pattern;

        tooltest::ToolRun cat = runTool({"cat", images_[0], argument});
        ASSERT_EQ(cat.exitCode, 0) << c.pattern << ": " << cat.err;
        // Comparing inside EXPECT_TRUE keeps binary content out of the failure message.
        EXPECT_TRUE(cat.out == bytes) << c.pattern;

        std::string out = scratch_.path("get" + std::to_string(round++));
        tooltest::ToolRun get = runTool({"get", images_[0], argument, out});
        ASSERT_EQ(get.exitCode, 0) << c.pattern << ": " << get.err;
        // The count shows that nothing extra was copied; the loop after it shows that each
        // expected file is there with the right bytes.
        size_t copied = 0;
        for (const auto& e : std::filesystem::directory_iterator(out)) copied += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(copied, expected.size()) << c.pattern;
        for (const mkhpfs::FileRecord* f : expected)
            EXPECT_TRUE(tooltest::fileBytes(out + "/" + utf8FromCodePage850(f->name)) == tooltest::contentOf(*f))
                << f->path;
    }
}

TEST_F(Arguments, SeveralPathsForLsAndCatComeInTheirOrder)
{
    const mkhpfs::FileRecord* readme = system().file("README.TXT");
    const mkhpfs::FileRecord* deep = system().file("TREE/LEVEL1/LEVEL2/LEVEL3/LEVEL4/DEEP.TXT");
    ASSERT_TRUE(readme && deep);
    // README.TXT is given last though it sorts before TREE, so a tool that put its arguments in
    // name order would fail.
    tooltest::ToolRun cat = runTool({"cat", images_[0], "tree/level1/level2/level3/level4/deep.txt", "README.TXT"});
    ASSERT_EQ(cat.exitCode, 0) << cat.err;
    EXPECT_TRUE(cat.out == tooltest::contentOf(*deep) + tooltest::contentOf(*readme));

    tooltest::ToolRun ls = runTool({"ls", images_[0], "EMPTY", "TREE/LEVEL1", "README.TXT"});
    ASSERT_EQ(ls.exitCode, 0) << ls.err;
    // EMPTY gives a heading with nothing under it, then a blank line before the next heading.
    // LEVEL2 ends in a slash as a directory, and the file argument follows without a heading.
    EXPECT_EQ(ls.out, "EMPTY:\n\nTREE/LEVEL1:\nLEVEL2/\nREADME.TXT\n");
}

}  // namespace
