// morvane get beyond names and bytes: permissions from the MODE attribute
// and the read-only attribute, extended attributes as user. attributes (and
// as ls --ea lists them), -n, names too long for Linux, and copies that end
// early leaving nothing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "host_name.h"
#include "test_disks.h"
#include "tool_run.h"

namespace {

using tooltest::runTool;
namespace fs = std::filesystem;

// The std::string constructor repeats a single character, while this repeats a whole text. In the
// description below that text is the four characters of an escape, \x82, which stands for one byte
// of the name; a count of 0 gives an empty string.
std::string repeated(const std::string& text, size_t count)
{
    std::string all;
    while (count-- > 0) all += text;
    return all;
}

// A name of 254 bytes in code page 850 that takes 404 in UTF-8.
const std::string attributeDisk =
    testdisks::oneVolumeDisk("    file RUN.SH size=50 content=text mode=0750 ea=AUTHOR:tester\n"
                             "    file RO.TXT size=10 content=text attr=21\n"
                             "    file PLAIN.TXT size=20 content=text\n"
                             "    file OUTSIDE.TXT size=30 content=text ea=NOTE:kept_outside eaoutside\n"
                             "    file \"" +
                             std::string(100, 'x') + repeated("\\x82", 150) + ".TXT\" size=40 content=text");

// Each test gets a fixture of its own, and with it a fresh image and scratch directory. Expected
// values come from the manifest in built_, so a change to attributeDisk carries through, except
// where a test names files or counts itself.
class GetAttributes : public ::testing::Test {
protected:
    // The umask is set for the test process and inherited by the tool it starts; without it the
    // expected modes would depend on the shell that runs the tests.
    void SetUp() override
    {
        built_ = testdisks::build(attributeDisk);
        image_ = tooltest::writeDisks(*built_, scratch_).at(0);
        ::umask(022);
    }
    const mkhpfs::VolumeManifest& volume() const { return built_->manifest.volumes.at(0); }

    std::shared_ptr<const mkhpfs::BuildResult> built_;
    tooltest::ScratchDirectory scratch_;
    std::string image_;
};

// The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits. A
// file that cannot be examined gives 0, which matches none of the modes expected below.
unsigned modeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(GetAttributes, TakesPermissionsFromModeAndReadOnlyUnlessNoPerms)
{
    // RUN.SH takes its MODE as it stands. RO.TXT loses the write bits (0644 without 0222 is 0444),
    // and PLAIN.TXT, with neither attribute, has the same mode both ways.
    const std::map<std::string, std::pair<unsigned, unsigned>> modes = {
        // name: with permissions, with --no-perms (0666 less the umask 022)
        {"RUN.SH", {0750, 0644}},
        {"RO.TXT", {0444, 0644}},
        {"PLAIN.TXT", {0644, 0644}}};
    for (bool noPerms : {false, true}) {
        // A directory for each round, so that the second copy does not meet the files of the
        // first.
        std::string out = scratch_.path(noPerms ? "plain" : "permissions");
        std::vector<std::string> arguments = {"get", "-r", image_, "/", out};
        // Put in behind the command word, giving get --no-perms -r and then the paths.
        if (noPerms) arguments.insert(arguments.begin() + 1, "--no-perms");
        tooltest::ToolRun run = runTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const auto& [name, mode] : modes)
            EXPECT_EQ(modeOf(out + "/" + name), noPerms ? mode.second : mode.first)
                << name << (noPerms ? " --no-perms" : "");
    }
}

TEST_F(GetAttributes, XattrsWritesTheExtendedAttributesAsUserAttributes)
{
    std::string probe = scratch_.path("probe");
    std::ofstream(probe) << "x";
    // Some file systems take no user. attributes. There the test is skipped, since the tool could
    // not write them either.
    if (::setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "the scratch directory takes no user. extended attributes";
    std::string out = scratch_.path("out");
    tooltest::ToolRun run = runTool({"get", "-r", "--xattrs", image_, "/", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    size_t checked = 0;
    for (const mkhpfs::FileRecord& f : volume().files) {
        // The manifest holds names in code page 850. They are converted to UTF-8 and then to the
        // form the tool writes, which matters for the file whose name is shortened.
        std::string path = out + "/" + morvane::hostName(tooltest::utf8FromCodePage850(f.name));
        char names[1024];
        ssize_t length = ::listxattr(path.c_str(), names, sizeof names);
        ASSERT_GE(length, 0) << path;
        size_t count = 0;
        // listxattr puts the names one behind another, each ended by a zero byte. For RUN.SH,
        // user.MODE and user.AUTHOR take 10 + 12 bytes, and two steps of strlen + 1 reach the end.
        // Files without attributes must give 0.
        for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) ++count;
        EXPECT_EQ(count, f.eas.size()) << f.path;
        for (const mkhpfs::ExtendedAttribute& a : f.eas) {
            char value[256];
            ssize_t got = ::getxattr(path.c_str(), ("user." + a.name).c_str(), value, sizeof value);
            ASSERT_GE(got, 0) << f.path << " " << a.name;
            // getxattr adds no zero byte at the end, so the string is made with the length it
            // returned.
            EXPECT_EQ(std::string(value, static_cast<size_t>(got)), a.value) << f.path << " " << a.name;
            ++checked;
        }
    }
    // Without this total the loops would pass even if the manifest listed no attributes.
    EXPECT_EQ(checked, 3u) << "MODE and AUTHOR in a FileNode, NOTE outside it";
}

TEST_F(GetAttributes, NoClobberLeavesExistingFilesAndCopiesTheRest)
{
    std::string out = scratch_.path("out");
    fs::create_directory(out);
    std::ofstream(out + "/PLAIN.TXT") << "mine";
    tooltest::ToolRun run = runTool({"get", "-n", image_, "PLAIN.TXT", "RO.TXT", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(tooltest::fileBytes(out + "/PLAIN.TXT"), "mine");
    EXPECT_TRUE(tooltest::fileBytes(out + "/RO.TXT") == tooltest::contentOf(*volume().file("RO.TXT")));

    // The same destination without -n: the file must now change, which shows that it was the
    // option that kept it before.
    run = runTool({"get", image_, "PLAIN.TXT", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(tooltest::fileBytes(out + "/PLAIN.TXT") == tooltest::contentOf(*volume().file("PLAIN.TXT")))
        << "without -n the copy replaces it";
}

TEST_F(GetAttributes, ShortensANameTooLongForLinuxWithAWarningAndGoesOn)
{
    const mkhpfs::FileRecord* longOne = nullptr;
    for (const mkhpfs::FileRecord& f : volume().files)
        if (tooltest::utf8FromCodePage850(f.name).size() > 255) longOne = &f;
    ASSERT_NE(longOne, nullptr);
    std::string full = tooltest::utf8FromCodePage850(longOne->name);
    // The tool's own function gives the expected name, so the checks that follow pin its form
    // separately: at most 255 bytes, with the mark ten bytes before the end.
    std::string shortName = morvane::hostName(full);
    EXPECT_LE(shortName.size(), 255u);
    EXPECT_EQ(shortName.substr(shortName.size() - 10, 2), "%~");
    // The other name is also 404 bytes long and shares the first 399, so cutting alone would give
    // both the same result.
    EXPECT_NE(morvane::hostName(full.substr(0, full.size() - 5) + "X.TXT"), shortName)
        << "names with one beginning stay apart";

    std::string out = scratch_.path("out");
    tooltest::ToolRun run = runTool({"get", "-r", image_, "/", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Compared whole, so the other files must cause no warning. The shortening is reported but
    // leaves the exit status at 0.
    EXPECT_EQ(run.err, "morvane: " + image_ + ": " + full +
                           ": the name takes more than 255 bytes in UTF-8; written as " + shortName + "\n");
    EXPECT_TRUE(tooltest::fileBytes(out + "/" + shortName) == tooltest::contentOf(*longOne));
    // The short name is typed back to reach the file.
    run = runTool({"cat", image_, shortName});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out == tooltest::contentOf(*longOne));
}

TEST_F(GetAttributes, LsEaListsEachAttributeWithItsSizeAsTextAndJson)
{
    for (const mkhpfs::FileRecord& f : volume().files) {
        std::string name = morvane::hostName(tooltest::utf8FromCodePage850(f.name));
        tooltest::ToolRun text = runTool({"ls", "--ea", image_, name});
        ASSERT_EQ(text.exitCode, 0) << text.err;
        // The file is asked for by its host name but listed under its stored name, unshortened. An
        // attribute whose value is "tester" gives the line "    AUTHOR  6 bytes".
        std::string expected = tooltest::utf8FromCodePage850(f.name) + "\n";
        // Made as an array from the start, because a default json value is null and a file without
        // attributes must show [].
        nlohmann::json expectedJson = nlohmann::json::array();
        for (const mkhpfs::ExtendedAttribute& a : f.eas) {
            expected += "    " + a.name + "  " + std::to_string(a.value.size()) + " bytes\n";
            expectedJson.push_back({{"name", a.name}, {"size", a.value.size()}, {"needed", false}});
        }
        EXPECT_EQ(text.out, expected) << f.path;
        tooltest::ToolRun json = runTool({"ls", "--ea", "--json", image_, name});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        EXPECT_EQ(nlohmann::json::parse(json.out)["entries"][0]["eas"], expectedJson) << f.path;
    }
}

// A directory that cannot be opened gives an empty list, the same as an empty one. The names come
// in the order readdir gives them.
std::vector<std::string> namesIn(const std::string& directory)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(directory.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// The signal is sent while the temporary file is there (the copy stopped
// with SIGSTOP the moment it appears, so that the test does not race it).
TEST(GetInterrupted, LeavesNoFileBehindOnSigintOrSigterm)
{
    auto built =
        testdisks::build("disk d size=64M heads=16 spt=63 {\n  partition hpfs {\n    file BIG.BIN size=40M\n  }\n}\n");
    tooltest::ScratchDirectory scratch;
    std::string image = tooltest::writeDisks(*built, scratch).at(0);
    for (int number : {SIGINT, SIGTERM}) {
        std::string out = scratch.path("out" + std::to_string(number));
        fs::create_directory(out);
        // Started without waiting for its end, unlike runTool, so that signals can reach it while
        // it copies.
        tooltest::ToolProcess get(MORVANE_TOOL, {"get", "-q", image, "BIG.BIN", out});
        bool caught = false;
        // Polls without a pause to see the file early, and the bound ends the loop if no file
        // appears. Any other first name means the copy is already finished, and the assertion
        // below then fails.
        for (int i = 0; i < 2000000 && !caught; ++i) {
            std::vector<std::string> names = namesIn(out);
            caught = !names.empty() && names[0].rfind(".morvane-", 0) == 0;
            if (caught) get.signal(SIGSTOP);
            if (!names.empty() && !caught) break;
        }
        ASSERT_TRUE(caught) << "the copy was over before the test saw its temporary file";
        // The signal stays pending while the process is stopped and takes effect once SIGCONT
        // wakes it. In the other order the copy could run to its end first.
        get.signal(number);
        get.signal(SIGCONT);
        tooltest::ToolRun run = get.finish();
        // An exit status lies between 0 and 255, so -1 cannot come from an ordinary exit.
        EXPECT_EQ(run.exitCode, -1) << strsignal(number) << " ends the copy";
        EXPECT_EQ(namesIn(out), std::vector<std::string>{}) << strsignal(number);
    }
}

}  // namespace
