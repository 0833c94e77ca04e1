// morvane get: files and whole trees copied out of an image with their
// names in UTF-8 and their modification times, checked against the
// builder's manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <filesystem>

#include "mkhpfs/names.h"
#include "test_disks.h"
#include "tool_run.h"

namespace {

using tooltest::fileBytes;
using tooltest::runTool;
using tooltest::utf8FromCodePage850;
namespace fs = std::filesystem;

// Whole seconds, as the manifest is compared; -1 if the file cannot be examined.
time_t modificationTime(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mtime : -1;
}

// Returns nothing because the ASSERT macros need a void function. A missing file ends this helper
// but not the test that called it, which goes on to its next file.
void expectFileAsManifestSays(const mkhpfs::FileRecord& file, const std::string& hostPath)
{
    ASSERT_TRUE(fs::is_regular_file(hostPath)) << hostPath;
    // The comparison is made inside EXPECT_TRUE so that a failure names the path and does not
    // print the contents of both files.
    EXPECT_TRUE(fileBytes(hostPath) == tooltest::contentOf(file)) << hostPath;
    EXPECT_EQ(modificationTime(hostPath), static_cast<time_t>(file.time)) << hostPath;
}

TEST(Get, CopiesAWholeVolumeWithItsNamesTimesAndBytes)
{
    auto built = testdisks::sample();
    tooltest::ScratchDirectory scratch;
    std::string image = tooltest::writeDisks(*built, scratch).at(0);
    // Bytes and time are taken before the tool runs, for the comparison at the end that shows the
    // source unchanged.
    std::string imageBefore = fileBytes(image);
    time_t imageTimeBefore = modificationTime(image);
    std::string out = scratch.path("out");

    tooltest::ToolRun run = runTool({"get", "-r", image, "/", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");

    const mkhpfs::VolumeManifest& volume = built->manifest.volumes.at(0);
    bool highBytes = false;
    for (const mkhpfs::FileRecord& file : volume.files) {
        // ASCII is the same in both encodings, so the conversion changes a path just when it holds
        // a byte of 80h or above. The flag shows that such names were really among those checked.
        highBytes = highBytes || utf8FromCodePage850(file.path) != file.path;
        expectFileAsManifestSays(file, out + "/" + utf8FromCodePage850(file.path));
    }
    EXPECT_TRUE(highBytes) << "the sample has names with bytes of 80h and above";
    for (const mkhpfs::DirectoryRecord& directory : volume.directories) {
        // The root has an empty path and corresponds to the output directory itself. The count
        // below takes 1 off for the same reason, as the iterator does not return the directory it
        // starts from.
        if (directory.path.empty()) continue;
        std::string hostPath = out + "/" + utf8FromCodePage850(directory.path);
        ASSERT_TRUE(fs::is_directory(hostPath)) << hostPath;
        // Creating a file in a directory changes the directory's time, so this holds only if the
        // tool sets that time after the contents are written.
        EXPECT_EQ(modificationTime(hostPath), static_cast<time_t>(directory.time)) << hostPath;
    }
    size_t files = 0, directories = 0;
    // Counting what is on the host finds extra files, which the loops over the manifest would
    // miss.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(out))
        (e.is_directory() ? directories : files)++;
    EXPECT_EQ(files, volume.files.size());
    EXPECT_EQ(directories, volume.directories.size() - 1);

    EXPECT_TRUE(fileBytes(image) == imageBefore) << "the image is never written";
    EXPECT_EQ(modificationTime(image), imageTimeBefore);
}

// A destination ending in a slash is a directory, made if need be; without the slash, a path that
// does not exist yet becomes the new name of a single source. LOGICAL1: and 2: reach the same
// volume, by label and by number.
TEST(Get, CopiesSourcesFromSeveralVolumesIntoADirectoryOrOneFileToANewName)
{
    auto built = testdisks::sample();
    tooltest::ScratchDirectory scratch;
    std::string image = tooltest::writeDisks(*built, scratch).at(0);
    const mkhpfs::FileRecord* odd = built->manifest.volumes.at(0).file("DOCS/\x80\x81\xfe.BIN");
    const mkhpfs::FileRecord* welcome = built->manifest.volume("logical1")->file("WELCOME.TXT");
    ASSERT_TRUE(odd && welcome);

    // Typed in another case, and in UTF-8; written with the stored names.
    tooltest::ToolRun run = runTool(
        {"get", image, "docs/" + utf8FromCodePage850(odd->name), "LOGICAL1:welcome.txt", scratch.path("two") + "/"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    expectFileAsManifestSays(*odd, scratch.path("two/" + utf8FromCodePage850(odd->name)));
    expectFileAsManifestSays(*welcome, scratch.path("two/WELCOME.TXT"));

    run = runTool({"get", image, "2:WELCOME.TXT", scratch.path("renamed.txt")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    expectFileAsManifestSays(*welcome, scratch.path("renamed.txt"));
}

// Accented names are found by path as DOS finds them: typed as stored or in
// capitals, compared through the volume's code page, in a directory of
// several DirectoryNodes.
TEST(Cat, FindsAccentedNamesTypedAsStoredAndInCapitals)
{
    auto built = testdisks::sample();
    tooltest::ScratchDirectory scratch;
    std::string image = tooltest::writeDisks(*built, scratch).at(0);
    const mkhpfs::VolumeManifest& volume = built->manifest.volumes.at(0);
    // With a single level the search would not have to go from one node to another.
    ASSERT_GE(volume.directory("ACCENTS")->levels, 2);
    size_t accented = 0;
    for (const mkhpfs::ListingRecord& entry : volume.directory("ACCENTS")->listing) {
        // Names in pure ASCII are passed over. The cast is needed where char is signed: 82h would
        // be negative there and count as below 80h.
        if (std::all_of(entry.name.begin(), entry.name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            continue;
        ++accented;
        const std::string content = tooltest::contentOf(*volume.file(entry.path));
        // The folded form is computed with the builder's function, not the tool's. A name stored
        // in capitals is simply tried twice.
        for (const std::string& typed : {entry.name, mkhpfs::foldCase(entry.name)}) {
            SCOPED_TRACE(utf8FromCodePage850(typed));
            tooltest::ToolRun run = runTool({"cat", image, "accents/" + utf8FromCodePage850(typed)});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_TRUE(run.out == content);
        }
    }
    // Guards against a sample without accented names, with which the loop would check nothing.
    EXPECT_GE(accented, 6u);
}

// Names no Linux file name can hold as they are: a control byte, a slash
// and "..", put into the directory entries after the build.
TEST(Get, WritesNamesThatCannotStandAsTheyAreWithEscapes)
{
    auto original = testdisks::build(
        testdisks::oneVolumeDisk("    file A.TXT size=10 content=text\n    file AB size=20 content=text\n"
                                 "    file B.TXT size=30 content=text\n    file C.TXT size=40 content=text"));
    // The built result is const, so the patches go into a copy.
    auto built = testdisks::copyOf(*original);
    const mkhpfs::VolumeManifest& volume = built->manifest.volumes.at(0);
    const mkhpfs::DirNodeRecord& root = volume.directory("")->nodes.at(0);
    // Each replacement is as long as the name it replaces (2, 5 and 5 bytes), because the name
    // bytes alone are rewritten and the rest of the entry stays as built.
    const std::map<std::string, std::string> patches = {{"AB", ".."}, {"B.TXT", "\x01.TXT"}, {"C.TXT", "C/TXT"}};
    for (const mkhpfs::NodeEntryRecord& entry : root.entries) {
        auto patch = patches.find(entry.name);
        if (patch == patches.end()) continue;
        // Sectors count from the start of the volume, and the name begins 31 bytes into its entry.
        // With a volume at sector 63, a node at sector 100 and an entry at offset 64 this is (63 +
        // 100) * 512 + 64 + 31 = 83551.
        uint64_t nameOffset = (volume.start + root.sector) * 512 + entry.offset + 31;
        built->images[0].writeBytes(nameOffset, reinterpret_cast<const uint8_t*>(patch->second.data()),
                                    patch->second.size());
    }
    tooltest::ScratchDirectory scratch;
    std::string image = tooltest::writeDisks(*built, scratch).at(0);

    tooltest::ToolRun run = runTool({"get", "-r", image, "/", scratch.path("out")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A byte that cannot stand becomes % and two hex digits: 2F for the slash, 01 for the control
    // byte. The dots are escaped in the name "..", while the one in A.TXT stays.
    const std::map<std::string, std::string> written = {
        {"A.TXT", "A.TXT"}, {"AB", "%2E%2E"}, {"B.TXT", "%01.TXT"}, {"C.TXT", "C%2FTXT"}};
    // The manifest still has the names from before the patches, so the contents and time expected
    // for %2E%2E are found under AB.
    for (const auto& [name, hostName] : written)
        expectFileAsManifestSays(*volume.file(name), scratch.path("out/" + hostName));
    // Four entries and no more: the patched names must not also appear in another form.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path("out")), fs::directory_iterator()), 4);

    // The escaped form is typed back to reach the entry.
    run = runTool({"cat", image, "C%2FTXT"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out == tooltest::contentOf(*volume.file("C.TXT")));
}

}  // namespace

namespace {

// A disk past 8.4 GB: a volume whose files lie past cylinder 1023 and a
// second one that starts there (C/H/S FE FF FF) are found and copied whole.
TEST(Get, CopiesVolumesPastCylinder1023Whole)
{
    // Cylinder 1024 starts at sector 1024 * 255 * 63 = 16450560, about 8.4 GB into the disk. The
    // from= value is 63 less, as it counts from the start of the first volume.
    auto built = testdisks::build(R"(
disk big size=10G heads=255 spt=63 {
  partition hpfs name=low label=LOW size=8600M {
    file NEAR.TXT size=3000 content=text
    file FAR/ONE.BIN size=200K runs=3 from=16450497
    file FAR/TWO.TXT size=5000 content=text
  }
  partition hpfs name=high label=HIGH {
    file HIGH.BIN size=100K
    dir EMPTY
  }
}
)");
    // Both assertions check the layout before the tool runs: if the builder put these sectors
    // lower, the copies would succeed without testing what the test is for. Adding 63 turns a
    // sector of the volume into one of the disk.
    ASSERT_GT(built->manifest.volume("low")->file("FAR/ONE.BIN")->runs[0].diskSector + 63, 16450560u);
    ASSERT_GT(built->manifest.volume("high")->start, 16450560u);
    tooltest::ScratchDirectory scratch;
    std::string image = tooltest::writeDisks(*built, scratch).at(0);
    for (const char* name : {"low", "high"}) {
        SCOPED_TRACE(name);
        const mkhpfs::VolumeManifest& volume = *built->manifest.volume(name);
        std::string out = scratch.path(name);
        // Keeps the label up to its first space, or whole if it has none. With ":/" added, LOW:/
        // names the root of that volume.
        std::string label = volume.label->substr(0, volume.label->find(' '));
        tooltest::ToolRun run = runTool({"get", "-r", image, label + ":/", out});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The names on this disk are plain ASCII, so the manifest's paths serve as host paths
        // without conversion.
        for (const mkhpfs::FileRecord& file : volume.files) expectFileAsManifestSays(file, out + "/" + file.path);
        size_t files = 0, directories = 0;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(out))
            (e.is_directory() ? directories : files)++;
        EXPECT_EQ(files, volume.files.size());
        // Takes in EMPTY on the second volume, which no file path in the loop above would show to
        // be missing.
        EXPECT_EQ(directories, volume.directories.size() - 1);
    }
}

}  // namespace
