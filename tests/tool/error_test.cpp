// morvane's errors: each one clear line on standard error, nothing on
// standard output, and a non-zero exit status; never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "test_disks.h"
#include "tool_run.h"

namespace {

using tooltest::runTool;

// One row of the table below: a run of the tool and its expected outcome. The test replaces the
// placeholder words in the arguments and in the message, runs the tool once and compares. The
// message is stored without its newline, which the test adds.
struct ErrorCase {
    const char* name;
    // With ".img" added this is a file name in the scratch directory, so a new value needs a file
    // written by SetUpTestSuite. The value "missing" has none, for the case of an image that
    // cannot be opened.
    const char* disk;                    // key of the disk the arguments name as IMAGE
    // The words are replaced wherever they occur inside an argument, not just as whole arguments,
    // and NOWHERE and MNT are replaced as well.
    std::vector<std::string> arguments;  // "IMAGE" and "OUT" are replaced by paths
    std::string message;                 // the line on standard error, "IMAGE" replaced
    // In the rows below 2 goes with a command line that is itself wrong (BadGeometry,
    // MountWithAStrayArgument), and 1 with a failure met while carrying a command out.
    int exitCode;
    bool outputFull = false;  // standard output is /dev/full
};

// The key becomes the image's file name, and the rows rely on what these disks hold: "small"
// supplies README.TXT, the directory SUB and the label SMALL, and the 200K of "badfile" are the
// 204800 bytes (200 * 1024) in its messages. The InfoErrors test looks up "refused" too.
const std::map<std::string, std::string> descriptions = {
    {"small", testdisks::oneVolumeDisk("    file README.TXT size=700 content=text\n    dir SUB\n"
                                       "    file SUB/DATA.BIN size=3000",
                                       "label=SMALL")},
    {"rawonly", "disk d size=16M { partition raw type=83 size=8M }\n"},
    {"refused", testdisks::oneVolumeDisk("    damage boot-fstype-lowercase")},
    {"baddir", testdisks::oneVolumeDisk("    file SUB/A.TXT size=10\n    damage dnode-signature path=SUB")},
    {"badfile",
     testdisks::oneVolumeDisk("    file FRAG.BIN size=200K runs=100\n    damage anode-signature path=FRAG.BIN")},
};

// A full standard output fails every command that writes to it with the
// same line.
ErrorCase toAFullDisk(const char* name, std::vector<std::string> arguments)
{
    // /dev/full refuses writes with ENOSPC, whose text ends the message. The disk is one without
    // damage, so that no error of the image comes before the failing write.
    return ErrorCase{name, "small", std::move(arguments), "morvane: standard output: No space left on device", 1, true};
}

// The cases share one directory of images, built once. They must leave it as they found it: an
// "out" left behind by one case would fail the later ones too.
class Errors : public ::testing::TestWithParam<ErrorCase> {
protected:
    // GoogleTest calls this once, before the first case and without a fixture object, so what it
    // makes has to be kept in static members. The directory comes first, as the later steps ask it
    // for paths.
    static void SetUpTestSuite()
    {
        scratch_ = new tooltest::ScratchDirectory;
        for (const auto& [key, text] : descriptions)
            testdisks::build(text)->images.at(0).writeFile(scratch_->path(key + ".img"));
        // 1 << 20 zero bytes are 2048 sectors of 512 bytes, with neither a partition table nor a
        // volume in them.
        std::ofstream(scratch_->path("zero.img"), std::ios::binary) << std::string(1 << 20, '\0');
        // Containers by their first bytes; a compressed file may be shorter
        // than a sector.
        const std::pair<const char*, std::string> containers[] = {
            {"xz", std::string("\xFD"
                               "7zXZ\0\0\4",
                               8) +
                       std::string(80, 'x')},
            {"gzip", std::string("\x1F\x8B\x08\0", 4) + std::string(1 << 20, '\0')},
            {"qcow2", std::string("QFI\xFB\0\0\0\3", 8) + std::string(1 << 20, '\0')},
            {"vhd", "conectix" + std::string(1 << 20, '\0')},
            {"vmdk", "KDMV" + std::string(1 << 20, '\0')}};
        // The byte counts given to std::string above keep the zero bytes, at which a plain C
        // string would end. The literal is split after FDh because the 7 behind it would otherwise
        // be read as part of the hex escape. The xz file comes to 8 + 80 = 88 bytes.
        for (const auto& [name, bytes] : containers)
            std::ofstream(scratch_->path(std::string(name) + ".img"), std::ios::binary) << bytes;
        // With -C mkfs.fat makes the file itself, here of 1440 blocks of 1024 bytes, or 1474560
        // bytes. The FatFloppy case needs that program on the machine that runs the tests.
        tooltest::runProgram("mkfs.fat", {"-C", scratch_->path("floppy.img"), "1440"});
        std::filesystem::create_directory(scratch_->path("mnt"));
    }
    static void TearDownTestSuite() { delete scratch_; }

    // Arguments and expected message go through the same replacement, so that a path the tool
    // repeats in its error agrees with the path it was given.
    static std::string substituted(std::string text, const std::string& image)
    {
        // The first pair is typed in full to fix the element type for the others. The words are
        // replaced one after another, so a later word is also looked for in paths already put in,
        // and the scratch path must contain none of them. The search goes on behind the inserted
        // value; otherwise a value holding its own word would be replaced without end.
        for (const auto& [word, value] : {std::pair<std::string, std::string>{"IMAGE", image},
                                          {"OUT", scratch_->path("out")},
                                          {"NOWHERE", scratch_->path("nowhere")},
                                          {"MNT", scratch_->path("mnt")}})
            for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + value.size()))
                text.replace(at, word.size(), value);
        return text;
    }

    static tooltest::ScratchDirectory* scratch_;
};
tooltest::ScratchDirectory* Errors::scratch_ = nullptr;

TEST_P(Errors, GiveOneLineAndAFailingStatus)
{
    const ErrorCase& c = GetParam();
    std::string image =
        std::string(c.disk) == "missing" ? scratch_->path("missing.img") : scratch_->path(std::string(c.disk) + ".img");
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments) arguments.push_back(substituted(a, image));
    tooltest::ToolRun run = tooltest::ToolProcess(MORVANE_TOOL, arguments, c.outputFull ? "/dev/full" : "").finish();
    EXPECT_EQ(run.exitCode, c.exitCode);
    // The whole text is compared, so a second line or a missing newline fails as well.
    EXPECT_EQ(run.err, substituted(c.message, image) + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(scratch_->path("out"))) << "nothing is left where a copy failed";
    // Searching with rfind at position 0 tests just the start of the name. OUT lies directly in
    // the scratch directory, so a temporary file beside it is seen without descending.
    for (const auto& e : std::filesystem::directory_iterator(scratch_->path()))
        EXPECT_NE(e.path().filename().string().rfind(".morvane-", 0), 0u) << "a temporary file is left: " << e.path();
}

// The function at the end turns the row's name into the test's, as in
// Cases/Errors.GiveOneLineAndAFailingStatus/XzFile, so names must be unique and made of letters,
// digits and underscores. Messages repeat a path as typed: CatOfADirectory asks for sub, stored as
// SUB, and expects sub.
INSTANTIATE_TEST_SUITE_P(
    Cases, Errors,
    ::testing::Values(
        ErrorCase{
            "MissingImage", "missing", {"ls", "IMAGE"}, "morvane: IMAGE: cannot open: No such file or directory", 1},
        ErrorCase{
            "NoTableNoVolume", "zero", {"ls", "IMAGE"}, "morvane: IMAGE: no partition table, and no HPFS volume", 1},
        ErrorCase{"NoHpfsPartition",
                  "rawonly",
                  {"cat", "IMAGE", "X"},
                  "morvane: IMAGE: no HPFS partition in the partition table",
                  1},
        ErrorCase{"RefusedVolume",
                  "refused",
                  {"ls", "IMAGE"},
                  "morvane: IMAGE: the HPFS partition at sector 63 cannot be mounted: Boot block is not HPFS! [E01]",
                  1},
        ErrorCase{
            "DamagedDirectory", "baddir", {"ls", "IMAGE", "SUB"}, "morvane: IMAGE: MORVANE: Bad directory node!", 1},
        ErrorCase{"DamagedFileCat",
                  "badfile",
                  {"cat", "IMAGE", "FRAG.BIN"},
                  "morvane: IMAGE: FRAG.BIN: cannot read past byte 0 of 204800; MORVANE: Bad allocation node!; "
                  "MORVANE: Sector not found!",
                  1},
        ErrorCase{"DamagedFileGet",
                  "badfile",
                  {"get", "IMAGE", "FRAG.BIN", "OUT"},
                  "morvane: IMAGE: FRAG.BIN: cannot read past byte 0 of 204800; MORVANE: Bad allocation node!; "
                  "MORVANE: Sector not found!; nothing written",
                  1},
        ErrorCase{"MissingPath",
                  "small",
                  {"cat", "IMAGE", "SUB/NOPE.TXT"},
                  "morvane: IMAGE: SUB/NOPE.TXT: no such file or directory",
                  1},
        ErrorCase{"PathThroughAFile",
                  "small",
                  {"ls", "IMAGE", "README.TXT/X"},
                  "morvane: IMAGE: README.TXT: not a directory",
                  1},
        ErrorCase{"CatOfADirectory", "small", {"cat", "IMAGE", "sub"}, "morvane: IMAGE: sub: is a directory", 1},
        ErrorCase{"GetOfADirectoryWithoutR",
                  "small",
                  {"get", "IMAGE", "SUB", "OUT"},
                  "morvane: IMAGE: SUB: is a directory (use -r to copy it)",
                  1},
        ErrorCase{"UnknownVolume",
                  "small",
                  {"ls", "IMAGE", "NOSUCH:"},
                  "morvane: IMAGE: no volume NOSUCH (the volumes: 1 C: SMALL)",
                  1},
        ErrorCase{"BadGeometry",
                  "small",
                  {"info", "--geometry", "0/63", "IMAGE"},
                  "morvane: --geometry: 0/63 is not HEADS/SECTORS with 1-255 heads and 1-63 sectors",
                  2},
        ErrorCase{
            "XzFile", "xz", {"ls", "IMAGE"}, "morvane: IMAGE: an xz-compressed file: unpack it with `xz -d` first", 1},
        ErrorCase{"GzipFile",
                  "gzip",
                  {"cat", "IMAGE", "X"},
                  "morvane: IMAGE: a gzip-compressed file: unpack it with `gzip -d` first",
                  1},
        ErrorCase{
            "Qcow2Image",
            "qcow2",
            {"ls", "IMAGE"},
            "morvane: IMAGE: a qcow2 image, not a raw disk image: convert it with `qemu-img convert -O raw` first",
            1},
        ErrorCase{
            "DynamicVhdImage",
            "vhd",
            {"get", "IMAGE", "X", "OUT"},
            "morvane: IMAGE: a dynamic VHD image, not a raw disk image: convert it with `qemu-img convert -O raw` "
            "first",
            1},
        ErrorCase{"VmdkImage",
                  "vmdk",
                  {"mount", "IMAGE", "MNT"},
                  "morvane: IMAGE: a VMDK image, not a raw disk image: convert it with `qemu-img convert -O raw` first",
                  1},
        ErrorCase{"FatFloppy",
                  "floppy",
                  {"ls", "IMAGE"},
                  "morvane: IMAGE: a FAT file system without a partition table (a floppy image?), which holds no HPFS "
                  "volume; mtools reads it",
                  1},
        ErrorCase{"NothingMatches",
                  "small",
                  {"cat", "IMAGE", "sub/*.none"},
                  "morvane: IMAGE: sub/*.none: no name matches",
                  1},
        toAFullDisk("LsToAFullDisk", {"ls", "-l", "IMAGE"}), toAFullDisk("InfoToAFullDisk", {"info", "IMAGE"}),
        toAFullDisk("CatToAFullDisk", {"cat", "IMAGE", "README.TXT"}),
        ErrorCase{"MountOnNothing",
                  "small",
                  {"mount", "IMAGE", "NOWHERE"},
                  "morvane: mount: NOWHERE: no such directory to mount on",
                  1},
        ErrorCase{"MountOfNoSuchVolume",
                  "small",
                  {"mount", "IMAGE", "NOSUCH:", "MNT"},
                  "morvane: IMAGE: no volume NOSUCH (the volumes: 1 C: SMALL)",
                  1},
        ErrorCase{"MountWithAStrayArgument",
                  "small",
                  {"mount", "IMAGE", "stray", "MNT"},
                  "morvane: mount: stray: neither an image nor a VOLUME: (a number, label or letter and a colon)",
                  2}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// info still shows what it found, and fails all the same.
TEST(InfoErrors, ARefusedVolumeIsShownAndTheStatusFails)
{
    tooltest::ScratchDirectory scratch;
    std::string image = scratch.path("refused.img");
    testdisks::build(descriptions.at("refused"))->images.at(0).writeFile(image);
    tooltest::ToolRun run = runTool({"info", image});
    EXPECT_EQ(run.exitCode, 1);
    // Searched for, not compared whole, so the rest of the report is left open. The Errors cases
    // cannot hold this run, because they demand an empty standard output.
    EXPECT_NE(run.out.find("Error: Boot block is not HPFS! [E01]"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "morvane: " + image +
                           ": the HPFS partition at sector 63 cannot be mounted: Boot block is not HPFS! [E01]\n");
}

TEST(Usage, WithoutArgumentsShowsTheCommandsAndFails)
{
    tooltest::ToolRun run = runTool({});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // Looks for the words alone, so that the wording around them can change without this test.
    for (const char* command : {"Usage:", "info", "ls", "cat", "get", "mount", "--version"})
        EXPECT_NE(run.err.find(command), std::string::npos) << command << " in\n" << run.err;
}

TEST(Usage, VersionIsOneLineAndSucceeds)
{
    tooltest::ToolRun run = runTool({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(tooltest::linesOf(run.out).size(), 1u) << run.out;
    EXPECT_EQ(run.out.rfind("morvane ", 0), 0u) << run.out;
}

}  // namespace
