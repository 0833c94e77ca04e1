// One DOS session over the sample disks, under FreeDOS and under MS-DOS 7.1:
// what the user sees on the screen for DIR of every directory (against the
// manifest), VOL, CD in and out and CD that fails, TYPE, COPY of fragmented
// files to a local drive, a program loaded from the HPFS drive, and the
// refused MD and DEL; every command writing nothing of DOS's memory but the
// fields its calls own, and the heap balanced. Then the calls each shell's
// commands make, as docs/dos-and-bios-facts.md lists them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "dir_screen.h"
#include "dos_session_fixture.h"
#include "expected_listing.h"

namespace {

using sessions::SessionPc;
using sim::DosSystem;

// One command line with what it must do. An absent screen is not compared at all, while an empty
// vector demands that the command print nothing. Lines are compared only for the DOS the test runs
// under.
struct Case {
    std::string line;
    // The screen under FreeDOS and under MS-DOS, when the case says it line by line.
    std::optional<std::vector<std::string>> freeDos, msDos;
    // Runs after the screen comparison, and null where the screen says enough. The closures hold
    // references to manifest records and to the fixture, so a Case must not outlive the test that
    // built it.
    std::function<void(const sim::CommandResult&)> check;
};

// Keeps zero bytes and the full length, so comparing the result with a screen also catches output
// that stops early.
std::string asText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The test framework builds a new fixture for each test and each DOS, so current directories and
// copied files from one test never reach another. Within one test the commands share a single
// session and its state.
class DosSessions : public testing::TestWithParam<DosSystem> {
protected:
    DosSessions() : env(GetParam()) {}

    bool msDos() const { return GetParam() == DosSystem::msDos71; }

    // DIR drive:\path of a directory in the manifest.
    Case dirCase(char drive, const mkhpfs::VolumeManifest& volume, const std::string& path)
    {
        // The volume is captured by reference and must outlive the case, while path and drive are
        // copied. Drive D with path DOCS gives the line DIR D:\DOCS.
        return Case{std::string("DIR ") + drive + ":\\" + testdisks::dosPath(path), std::nullopt, std::nullopt,
                    [&volume, path, drive](const sim::CommandResult& r) {
                        testdisks::expectDirScreen(r.screen, volume, path, sim::dirAttributes, std::string(1, drive));
                    }};
    }

    // The file's bytes on the screen and in the result.
    Case typeCase(const std::string& line, const mkhpfs::FileRecord& file)
    {
        return Case{line, std::nullopt, std::nullopt, [&file](const sim::CommandResult& r) {
                        EXPECT_FALSE(r.failed) << r.screen;
                        // The screen shows what was printed and the bytes what was read. Both must
                        // equal the whole content, so a file holding ^Z would not fit this helper
                        // if TYPE stops there.
                        EXPECT_EQ(r.screen, asText(file.expectedContent()));
                        EXPECT_TRUE(r.bytes == file.expectedContent());
                    }};
    }

    // The copy on the local drive holds the file's bytes.
    Case copyCase(const std::string& line, const std::string& copyName, const mkhpfs::FileRecord& file)
    {
        // Both shells must print the same line. The content is checked afterwards on the simulated
        // local drive, because the message alone would not reveal a wrong or shortened copy.
        return Case{line, std::vector<std::string>{"        1 file(s) copied"},
                    std::vector<std::string>{"        1 file(s) copied"},
                    [this, copyName, &file](const sim::CommandResult&) {
                        const sim::LocalFiles& local = env.session().localFiles();
                        // Leaves the closure when the copy is missing, since at() below would
                        // throw. The command loop still goes on to its remaining checks.
                        ASSERT_EQ(local.count(copyName), 1u);
                        EXPECT_TRUE(local.at(copyName) == file.expectedContent())
                            << local.at(copyName).size() << " of " << file.size << " bytes";
                    }};
    }

    // Prints nothing and leaves the drive's current directory at path.
    Case cdCase(const std::string& line, const std::string& current)
    {
        // Empty vectors rather than absent ones: any printed line is a failure. The expected path
        // must be a full one, because its first character selects the drive, as D does in D:\DOCS.
        return Case{line, std::vector<std::string>{}, std::vector<std::string>{},
                    [this, current](const sim::CommandResult&) {
                        EXPECT_EQ(sim::shell::currentPathOf(env.kernel(), current[0]), current);
                    }};
    }

    SessionPc env;
};

TEST_P(DosSessions, WhatTheUserSeesOfEachCommand)
{
    const mkhpfs::VolumeManifest& system = env.system();
    // file() gives null for a path the manifest lacks, so the names dereferenced here and in the
    // cases below must stay in the sample description.
    const mkhpfs::FileRecord& oneLevel = *system.file("DATA/ONELEVEL.BIN");
    const mkhpfs::FileRecord& twoLevels = *system.file("DATA/FRAG.BIN");
    // Without these two checks a changed sample disk could let the COPY cases pass without ever
    // going through AllocationNodes.
    ASSERT_EQ(oneLevel.treeLevels, 1) << "a fragmented file with one level of AllocationNodes";
    ASSERT_EQ(twoLevels.treeLevels, 2) << "and one with two";
    const mkhpfs::FileRecord& program = *env.programs().file("HELLO.COM");

    std::vector<Case> cases = {
        {"VOL D:", std::vector<std::string>{}, std::vector<std::string>{"", " Volume in drive D is SYSTEM"}, nullptr},
        {"VOL H:", std::vector<std::string>{}, std::vector<std::string>{"", " Volume in drive H has no label"},
         nullptr},
    };
    // The letters follow the order in which the fixture attached the volumes: D to G are volumes 0
    // to 3 of the sample, and H is the program disk. The loop bound must change together with this
    // array.
    const char letters[] = {'D', 'E', 'F', 'G'};
    for (size_t v = 0; v < 4; ++v)
        for (const mkhpfs::DirectoryRecord& directory : env.sample().volumes[v].directories)
            cases.push_back(dirCase(letters[v], env.sample().volumes[v], directory.path));
    for (const mkhpfs::DirectoryRecord& directory : env.programs().directories)
        cases.push_back(dirCase('H', env.programs(), directory.path));
    cases.push_back(
        Case{"DIR D:\\DOCS\\*.TXT", std::nullopt, std::nullopt, [&](const sim::CommandResult& r) {
                 std::vector<std::string> expected;
                 // Picks the .TXT names out of the full listing. An entry starts with its name and
                 // a space: for README.TXT the space is at 10, so the four characters from 6 are
                 // compared. Names of four characters or fewer are passed over first, which also
                 // keeps the subtraction from going below zero.
                 for (const std::string& entry : testdisks::expectedDir(system, "DOCS", sim::dirAttributes).entries)
                     if (entry.substr(0, entry.find(' ')).size() > 4 && entry.substr(entry.find(' ') - 4, 4) == ".TXT")
                         expected.push_back(entry);
                 // An empty expectation would match an empty screen and prove nothing about the
                 // pattern.
                 ASSERT_FALSE(expected.empty());
                 EXPECT_EQ(testdisks::parseDirScreen(r.screen).entries, expected);
                 EXPECT_EQ(testdisks::parseDirScreen(r.screen).directoryOf, "D:\\DOCS");
             }});
    // The order matters, as each CD sets the directory that later lines start from. DIR D: lists
    // DOCS only because of the CD before it, and CD D:..\.. climbs from LEVEL4 to LEVEL2. The two
    // failing CDs must leave the root current, which the CD D: after them shows.
    const std::vector<Case> more = {
        cdCase("CD D:\\DOCS", "D:\\DOCS"),
        {"CD D:", std::vector<std::string>{"D:\\DOCS"}, std::vector<std::string>{"D:\\DOCS"}, nullptr},
        {"DIR D:", std::nullopt, std::nullopt,
         [&](const sim::CommandResult& r) {
             testdisks::expectDirScreen(r.screen, system, "DOCS", sim::dirAttributes, "D");
         }},
        cdCase("CD D:\\TREE\\LEVEL1\\LEVEL2\\LEVEL3\\LEVEL4", "D:\\TREE\\LEVEL1\\LEVEL2\\LEVEL3\\LEVEL4"),
        {"VOL D:", std::vector<std::string>{}, std::vector<std::string>{"", " Volume in drive D is SYSTEM"}, nullptr},
        {"DIR D:\\", std::nullopt, std::nullopt,
         [&](const sim::CommandResult& r) {
             testdisks::expectDirScreen(r.screen, system, "", sim::dirAttributes, "D");
             // Listing the root may move the current directory for a while, so the deep path set
             // before must be back once DIR has ended.
             EXPECT_EQ(sim::shell::currentPathOf(env.kernel(), 'D'), "D:\\TREE\\LEVEL1\\LEVEL2\\LEVEL3\\LEVEL4")
                 << "DIR went back to the current directory";
         }},
        cdCase("CD D:..\\..", "D:\\TREE\\LEVEL1\\LEVEL2"),
        {"CD D:", std::vector<std::string>{"D:\\TREE\\LEVEL1\\LEVEL2"},
         std::vector<std::string>{"D:\\TREE\\LEVEL1\\LEVEL2"}, nullptr},
        cdCase("CD D:\\", "D:\\"),
        {"CD D:\\README.TXT", std::vector<std::string>{"CHDIR failed for 'D:\\README.TXT'."},
         std::vector<std::string>{"Invalid directory"}, nullptr},
        {"CD D:\\NOSUCH", std::vector<std::string>{"CHDIR failed for 'D:\\NOSUCH'."},
         std::vector<std::string>{"Invalid directory"}, nullptr},
        {"CD D:", std::vector<std::string>{"D:\\"}, std::vector<std::string>{"D:\\"}, nullptr},
        typeCase("TYPE D:\\README.TXT", *system.file("README.TXT")),
        typeCase("TYPE H:\\NOTES.TXT", *env.programs().file("NOTES.TXT")),
        copyCase("COPY D:\\DATA\\ONELEVEL.BIN A:\\", "A:\\ONELEVEL.BIN", oneLevel),
        copyCase("COPY D:\\DATA\\FRAG.BIN A:\\", "A:\\FRAG.BIN", twoLevels),
        copyCase("COPY D:\\DATA\\FORCED2.BIN A:\\TWO.BIN", "A:\\TWO.BIN", *system.file("DATA/FORCED2.BIN")),
        {"H:\\HELLO.COM", std::vector<std::string>{}, std::vector<std::string>{},
         [&](const sim::CommandResult& r) { EXPECT_TRUE(r.bytes == program.expectedContent()) << r.bytes.size(); }},
        {"H:\\NOSUCH.COM", std::vector<std::string>{"Bad command or filename"},
         std::vector<std::string>{"Bad command or file name"}, nullptr},
        {"MD D:\\NEWDIR", std::vector<std::string>{"MKDIR failed for 'D:\\NEWDIR'."},
         std::vector<std::string>{"Unable to create directory"}, nullptr},
        {"DEL D:\\README.TXT", std::vector<std::string>{"D:\\README.TXT: Permission denied"},
         std::vector<std::string>{"Access denied"}, nullptr},
        typeCase("TYPE D:\\README.TXT", *system.file("README.TXT")),
    };
    // Appended last, so the listings of all directories run before the first CD.
    cases.insert(cases.end(), more.begin(), more.end());

    // Switched on before the first command, because expectClean judges a call by the writes
    // recorded for it.
    env.kernel().setRecordWrites(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        sim::CommandResult result = env.session().run(c.line);
        const std::optional<std::vector<std::string>>& screen = msDos() ? c.msDos : c.freeDos;
        if (screen) {
            EXPECT_EQ(result.screenLines(), *screen);
        }
        if (c.check) c.check(result);
        // Checked after each command rather than once at the end, so the first failing trace names
        // the command that left a buffer behind or wrote elsewhere.
        sessions::expectClean(result);
    }
}

// The calls of each command, as docs/dos-and-bios-facts.md lists them for
// FreeCOM and for MS-DOS 7.1's COMMAND.COM (23h left out; each 1Ch run ends with 18).
TEST_P(DosSessions, CommandsMakeTheCallsTheirShellMakes)
{
    // Each expression must match the whole sequence, so an extra call fails as well as a missing
    // one. An empty expression means that the shell makes no call at all, as for VOL under
    // FreeDOS.
    struct Sequence {
        std::string line;
        std::string freeDos, msDos;  // regular expressions over sessions::sequenceOf
    };
    // Any number of successful find nexts, possibly none, then the one that ends the search with
    // error 18. The number of files in a directory therefore does not matter.
    const std::string finds = R"((1Ch )*1Ch=18)";
    // These lines share one session too: after CD D:\DOCS, the same DIR D: makes MS-DOS send
    // 05h[DOCS] where it sent 05h[] before. The brackets hold the path without its first three
    // characters, so the root shows as empty.
    const std::vector<Sequence> sequences = {
        {"DIR D:", R"(1Bh\(08h\) 1Bh\(31h\) )" + finds + " 0Ch",
         R"(1Bh\(08h\) 05h\[\] 1Bh\(16h\) 1Bh\(16h\) )" + finds + " 0Ch"},
        {"DIR D:\\DOCS", R"(1Bh\(08h\) 0Fh 1Bh\(31h\) )" + finds + " 0Ch",
         R"(1Bh\(08h\) 1Bh\(00h\)=18 05h\[DOCS\] 05h\[\] 1Bh\(16h\) 1Bh\(16h\) )" + finds + " 0Ch"},
        {"DIR D:\\DOCS\\*.TXT", R"(1Bh\(08h\) 1Bh\(31h\) )" + finds + " 0Ch",
         R"(1Bh\(08h\) 1Bh\(00h\) 1Bh\(16h\) 1Bh\(16h\) )" + finds + " 0Ch"},
        {"CD D:\\DOCS", R"(05h\[DOCS\])", R"(05h\[DOCS\])"},
        {"DIR D:", R"(1Bh\(08h\) 1Bh\(31h\) )" + finds + " 0Ch",
         R"(1Bh\(08h\) 05h\[DOCS\] 1Bh\(16h\) 1Bh\(16h\) )" + finds + " 0Ch"},
        {"VOL D:", "", R"(1Bh\(08h\))"},
        {"CD D:\\", R"(05h\[\])", R"(05h\[\])"},
        {"TYPE D:\\CONFIG.SYS", R"(16h\(00h\) (08h\(0200h\) )+06h)", R"(2Eh\(0040h\) 21h 08h\(0078h\) 06h)"},
        {"COPY D:\\DATA\\RUNS8.BIN A:\\", R"(0Fh 16h\(00h\) (08h\(F000h\) )+06h)",
         R"(2Eh\(0040h\) 06h 0Fh 1Bh\(25h\) 2Eh\(1040h\) (08h\(F000h\) )+06h 1Ch=18)"},
        {"H:\\HELLO.COM", R"(0Fh 16h\(00h\) 08h\(001Ch\) 08h\(FF00h\) 06h)",
         R"(1Bh\(13h\) 16h\(20h,CX=1000h\) 08h\(001Ah\) 08h\(FF00h\) 06h)"},
        {"MD D:\\NEWDIR", "03h=5", R"(03h=5 1Bh\(10h\)=18)"},
        {"DEL D:\\README.TXT", R"(0Fh 1Bh\(00h\) 13h=5 1Ch=18)",
         R"(05h\[README.TXT\]=3 05h\[\] 05h\[\] 1Bh\(21h\) 13h=5 1Ch=18 05h\[\])"},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.line);
        const std::string calls = sessions::sequenceOf(env.session().run(s.line).calls);
        EXPECT_TRUE(std::regex_match(calls, std::regex(msDos() ? s.msDos : s.freeDos))) << calls;
    }
}

// The names returned here become the last part of the test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothDoses, DosSessions, testing::Values(DosSystem::freeDos, DosSystem::msDos71),
                         [](const testing::TestParamInfo<DosSystem>& info) { return sessions::nameOf(info.param); });

}  // namespace
