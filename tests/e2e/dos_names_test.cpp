// What DOS programs see of names and FCBs on MORVANE's drives under FreeDOS
// in QEMU, beside a FAT drive of the same session: accented names of the
// volume's code page 850 listed, opened as stored (which FreeDOS upper-cases
// with its own table: é becomes E) and as the listing shows them, COPY *.*
// taking every listed file; an FCB open, sequential reads and close, and an
// FCB find; "." and ".." against "*", "*.*" and "?.*" as the FAT drive
// answers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dos_test_support.h"
#include "mkhpfs/fat_format.h"
#include "mkhpfs/names.h"
#include "test_disks.h"

namespace {

// The FAT partition first, so that it is C: and the HPFS volume D:. The
// accented names lie among fillers in a directory of several DirectoryNodes.
const std::string namesDisk = std::string(R"(
disk accents size=64M heads=16 spt=63 {
  partition fat name=dosdata size=16M label=DOSDATA
  partition hpfs name=accented size=24M label=NAMES {
    file README.TXT size=700 content=text
    file SUB/A.TXT size=10 content=text
)") + testdisks::accentedNames +
                              R"(
  }
}
)";

std::shared_ptr<const mkhpfs::BuildResult> namesBuild()
{
    static auto built = testdisks::build(namesDisk);
    return built;
}

const mkhpfs::VolumeManifest& volume() { return namesBuild()->manifest.volumes.at(0); }

bool hasHighByte(const std::string& name)
{
    for (unsigned char c : name)
        if (c >= 0x80) return true;
    return false;
}

// The accented files of ACCENTS, as the manifest lists them.
std::vector<const mkhpfs::FileRecord*> accentedFiles()
{
    std::vector<const mkhpfs::FileRecord*> files;
    for (const mkhpfs::ListingRecord& entry : volume().directory("ACCENTS")->listing)
        if (!entry.isDirectory && hasHighByte(entry.name)) files.push_back(volume().file(entry.path));
    return files;
}

std::string nameOf(const mkhpfs::FileRecord& f) { return f.path.substr(f.path.rfind('/') + 1); }

// The names PROBE FIND printed ("F name attr size date time" lines).
std::vector<std::string> foundNames(const std::string& output)
{
    std::vector<std::string> names;
    for (const std::string& line : linesOf(output))
        if (line.rfind("F ", 0) == 0) names.push_back(line.substr(2, line.find(' ', 2) - 2));
    return names;
}

std::set<std::string> dotNames(const std::vector<std::string>& names)
{
    std::set<std::string> dots;
    for (const std::string& name : names)
        if (name == "." || name == "..") dots.insert(name);
    return dots;
}

dosrun::Session namesSession(std::vector<std::string> commands)
{
    dosrun::Session session;
    session.files.push_back({morvaneExePath(), "MORVANE.EXE"});
    session.disks.push_back(hardDiskOf(*namesBuild(), 0));
    session.commands = {"A:\\MORVANE.EXE > A:\\INSTALL.TXT"};
    session.commands.insert(session.commands.end(), commands.begin(), commands.end());
    session.timeoutSeconds = 150;
    return session;
}

}  // namespace

TEST(NamesUnderFreeDos, AccentedNamesListOpenAsStoredAndAsShownAndCopyWhole)
{
    SKIP_WITHOUT_DOS_OR_FAT();
    const std::vector<const mkhpfs::FileRecord*> files = accentedFiles();
    ASSERT_GE(files.size(), 6u);
    ASSERT_GE(volume().directory("ACCENTS")->levels, 2) << "a directory of several DirectoryNodes";
    std::vector<std::string> commands = {"A:\\PROBE.COM FIND 00 D:\\ACCENTS\\*.* > A:\\LIST.TXT"};
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string name = nameOf(*files[i]), size = std::to_string(files[i]->size);
        char sizeHex[16];
        std::snprintf(sizeHex, sizeof sizeHex, "%X", static_cast<unsigned>(files[i]->size));
        commands.push_back("A:\\PROBE.COM FILE O:0:D:\\ACCENTS\\" + name + " R:0:" + sizeHex +
                           " C:0 O:0:D:\\ACCENTS\\" + mkhpfs::foldCase(name) + " R:1:" + sizeHex + " C:1 > A:\\OPEN" +
                           std::to_string(i) + ".TXT");
    }
    commands.push_back("MD C:\\ACC");
    commands.push_back("COPY D:\\ACCENTS\\*.* C:\\ACC > NUL");
    commands.push_back("A:\\PROBE.COM FIND 00 C:\\ACC\\*.* > A:\\COPIED.TXT");
    dosrun::Outcome run = dosrun::runSession(namesSession(commands));
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    // Listed as the volume's code page upper-cases them.
    const std::vector<std::string> listed = foundNames(run.floppyFile("LIST.TXT"));
    for (const mkhpfs::FileRecord* f : files)
        EXPECT_NE(std::find(listed.begin(), listed.end(), mkhpfs::foldCase(nameOf(*f))), listed.end()) << f->path;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]->path);
        const std::vector<std::string> lines = linesOf(run.floppyFile("OPEN" + std::to_string(i) + ".TXT"));
        ASSERT_EQ(lines.size(), 6u) << run.floppyFile("OPEN" + std::to_string(i) + ".TXT");
        const uint32_t sum = fnv1a(contentOf(*files[i]));
        for (size_t open : {0u, 3u}) {
            EXPECT_EQ(parseProbeRegisters(lines[open])["CF"], 0u) << lines[open];
            EXPECT_EQ(parseProbeRegisters(lines[open + 1])["AX"], files[i]->size);
            EXPECT_EQ(parseProbeRegisters(lines[open + 1])["SUM"], sum);
        }
    }
    EXPECT_EQ(foundNames(run.floppyFile("COPIED.TXT")).size(), listed.size()) << "COPY *.* took every listed file";
}

TEST(NamesUnderFreeDos, FcbOpenReadCloseAndFindAndDotEntriesAsOnFat)
{
    SKIP_WITHOUT_DOS_OR_FAT();
    const mkhpfs::FileRecord& readme = *volume().file("README.TXT");
    const mkhpfs::FileRecord& accented = *accentedFiles().front();
    // An FCB names a file of the drive's current directory.
    std::vector<std::string> commands = {
        "A:\\PROBE.COM FCB D:README.TXT > A:\\FCB.TXT",
        "CD D:\\ACCENTS",
        "A:\\PROBE.COM FCB D:" + nameOf(accented) + " > A:\\FCBACC.TXT",
        "CD D:\\SUB",
        "A:\\PROBE.COM FCBFIND D:*.* > A:\\FCBFINDD.TXT",
        "MD C:\\SUB",
        "ECHO x> C:\\SUB\\A.TXT",
        "CD C:\\SUB",
        "A:\\PROBE.COM FCBFIND C:*.* > A:\\FCBFINDC.TXT",
        "CD C:\\",
        "CD D:\\",
    };
    const std::vector<std::string> patterns = {"*", "*.*", "?.*"};
    for (size_t i = 0; i < patterns.size(); ++i)
        for (char drive : {'C', 'D'})
            commands.push_back("A:\\PROBE.COM FIND 10 " + std::string(1, drive) + ":\\SUB\\" + patterns[i] +
                               " > A:\\P" + std::to_string(i) + drive + ".TXT");
    dosrun::Outcome run = dosrun::runSession(namesSession(commands));
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    const auto expectFcbRead = [&](const std::string& file, const mkhpfs::FileRecord& f) {
        const std::vector<std::string> lines = linesOf(run.floppyFile(file));
        ASSERT_EQ(lines.size(), 3u) << run.floppyFile(file);
        EXPECT_EQ(lines[0], "FCBOPEN AL=00 SIZE=" + std::to_string(f.size));
        char read[64];
        std::snprintf(read, sizeof read, "FCBREAD BYTES=%u SUM=%08X", static_cast<unsigned>(f.size),
                      static_cast<unsigned>(fnv1a(contentOf(f))));
        EXPECT_EQ(lines[1], read);
        EXPECT_EQ(lines[2], "FCBCLOSE AL=00");
    };
    expectFcbRead("FCB.TXT", readme);
    expectFcbRead("FCBACC.TXT", accented);
    EXPECT_EQ(linesOf(run.floppyFile("FCBFINDD.TXT")), linesOf(run.floppyFile("FCBFINDC.TXT")))
        << "an FCB find lists what the FAT drive lists for the same directory";

    for (size_t i = 0; i < patterns.size(); ++i) {
        SCOPED_TRACE(patterns[i]);
        const std::string onFat = run.floppyFile("P" + std::to_string(i) + "C.TXT");
        const std::string onHpfs = run.floppyFile("P" + std::to_string(i) + "D.TXT");
        EXPECT_EQ(dotNames(foundNames(onHpfs)), dotNames(foundNames(onFat))) << onFat << "\n" << onHpfs;
    }
    EXPECT_EQ(dotNames(foundNames(run.floppyFile("P0C.TXT"))), (std::set<std::string>{".", ".."}))
        << "FAT gives both for *";
}
