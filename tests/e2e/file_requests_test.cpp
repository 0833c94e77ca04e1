// Files on MORVANE's drives under FreeDOS in QEMU, over the sample disk (its
// FAT partition is C:, the HPFS volumes D:, E: and F:): TYPE of a small
// file; COPY of fragmented files and of files with allocation trees of two
// levels to C:, compared byte for byte afterwards; and PROBE making the
// handle calls itself: reads in odd pieces, seeks from the end, two files
// read in turns, every extended-open action, and the refusals.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "dos_test_support.h"
#include "mkhpfs/fat_format.h"
#include "test_disks.h"

namespace {

// MORVANE installed over the sample's first disk, which the session may
// write (COPY puts its copies on C:).
dosrun::Session sampleSession(std::vector<std::string> commands, dosrun::HardDisk& disk)
{
    disk = hardDiskOf(*testdisks::sample(), 0);
    disk.snapshot = false;
    dosrun::Session session;
    session.files.push_back({morvaneExePath(), "MORVANE.EXE"});
    session.disks.push_back(disk);
    session.configLines = {"LASTDRIVE=H"};
    session.commands = {"A:\\MORVANE.EXE > A:\\INSTALL.TXT"};
    session.commands.insert(session.commands.end(), commands.begin(), commands.end());
    session.timeoutSeconds = 120;
    return session;
}

// The lines of a PROBE FILE run, each split into its registers.
std::vector<ProbeRegisters> probeSteps(const dosrun::Outcome& run, const std::string& file)
{
    std::vector<ProbeRegisters> steps;
    for (const std::string& line : linesOf(run.floppyFile(file))) steps.push_back(parseProbeRegisters(line));
    return steps;
}

// What a step of the probe must have printed.
struct Step {
    std::map<std::string, uint32_t> registers;
};

void expectSteps(const dosrun::Outcome& run, const std::string& file, const std::vector<Step>& expected)
{
    SCOPED_TRACE(file + ":\n" + withoutCarriageReturns(run.floppyFile(file)));
    std::vector<ProbeRegisters> steps = probeSteps(run, file);
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i)
        for (const auto& [name, value] : expected[i].registers)
            EXPECT_EQ(steps[i][name], value) << "step " << i + 1 << ", " << name;
}

// A read of count bytes at position from content: AX the bytes delivered, their hash.
Step readOf(const std::string& content, size_t position, size_t count)
{
    std::string delivered = position < content.size() ? content.substr(position, count) : "";
    return Step{{{"AX", static_cast<uint32_t>(delivered.size())}, {"CF", 0}, {"SUM", fnv1a(delivered)}}};
}

Step succeeded() { return Step{{{"CF", 0}}}; }
Step failedWith(uint32_t error) { return Step{{{"AX", error}, {"CF", 1}}}; }
Step positionAt(uint32_t position) { return Step{{{"AX", position & 0xFFFFu}, {"DX", position >> 16}, {"CF", 0}}}; }

}  // namespace

TEST(FilesUnderFreeDos, TypeShowsASmallFileAndCopyCopiesFragmentedFilesWhole)
{
    SKIP_WITHOUT_DOS_OR_FAT();
    const mkhpfs::FileRecord& frag = sampleFile("DATA/FRAG.BIN");
    const mkhpfs::FileRecord& forced = sampleFile("DATA/FORCED2.BIN");
    const mkhpfs::FileRecord& log = sampleFile("NOTES/BIG.LOG", "logical1");
    ASSERT_EQ(frag.treeLevels, 2) << "FRAG.BIN is the sample's two-level tree";
    ASSERT_GE(frag.runs.size(), 700u);
    ASSERT_EQ(forced.treeLevels, 2);

    dosrun::HardDisk disk;
    dosrun::Outcome run = dosrun::runSession(sampleSession(
        {
            "TYPE D:\\README.TXT > A:\\TYPE.TXT",
            "TYPE D:\\DOCS\\README.TXT > A:\\TYPELOW.TXT",
            "COPY D:\\DATA\\FRAG.BIN C:\\ > A:\\COPY1.TXT",
            "COPY D:\\DATA\\FORCED2.BIN C:\\ > A:\\COPY2.TXT",
            "COPY E:\\NOTES\\BIG.LOG C:\\ > A:\\COPY3.TXT",
        },
        disk));
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    EXPECT_TRUE(run.floppyFile("TYPE.TXT") == contentOf(sampleFile("README.TXT")));
    EXPECT_TRUE(run.floppyFile("TYPELOW.TXT") == contentOf(sampleFile("DOCS/readme.txt")))
        << "readme.txt is stored in lower case";
    EXPECT_EQ(linesOf(run.floppyFile("COPY1.TXT")), std::vector<std::string>{"D:\\DATA\\FRAG.BIN => C:\\FRAG.BIN"});
    const uint32_t fat = sampleFatStart();
    for (const mkhpfs::FileRecord* f : {&frag, &forced, &log}) {
        SCOPED_TRACE(f->path);
        std::string copied = run.diskFile(disk.imagePath, fat, f->name);
        EXPECT_EQ(copied.size(), f->size);
        EXPECT_TRUE(copied == contentOf(*f)) << "the copy differs from the file";
    }
}

TEST(FilesUnderFreeDos, ProbeReadsInOddPiecesSeeksFromTheEndAndReadsTwoFilesInTurns)
{
    SKIP_WITHOUT_DOS_OR_FAT();
    const std::string readme = contentOf(sampleFile("DOCS/readme.txt"));  // 900 bytes
    const std::string config = contentOf(sampleFile("CONFIG.SYS"));       // 120 bytes
    const std::string runs8 = contentOf(sampleFile("DATA/RUNS8.BIN"));
    const std::string onelevel = contentOf(sampleFile("DATA/ONELEVEL.BIN"));
    ASSERT_EQ(readme.size(), 900u);
    ASSERT_EQ(config.size(), 120u);

    dosrun::HardDisk disk;
    dosrun::Outcome run = dosrun::runSession(sampleSession(
        {
            "A:\\PROBE.COM FILE O:40:D:\\DOCS\\README.TXT R:0:1 R:0:1FF R:0:201 R:0:7 R:0:3E8 R:0:3E8 C:0 > "
            "A:\\ODD.TXT",
            // Deny none: the seek from the end goes to MORVANE.
            "A:\\PROBE.COM FILE O:40:D:\\CONFIG.SYS S:0:2:FFFFFFF6 R:0:20 S:0:2:0 R:0:1 S:0:2:A S:0:2:FFFFFF88 "
            "R:0:3 C:0 > A:\\SEEK.TXT",
            // Compatibility mode: DOS seeks from the size in the SFT entry itself.
            "A:\\PROBE.COM FILE O:0:D:\\CONFIG.SYS S:0:2:FFFFFFF6 R:0:20 S:0:0:5 R:0:3 C:0 > A:\\SEEKDOS.TXT",
            "A:\\PROBE.COM FILE O:40:D:\\DATA\\RUNS8.BIN O:40:D:\\DATA\\ONELEVEL.BIN R:0:4D2 R:1:10E1 R:0:1E61 "
            "R:1:1 R:0:7FFF > A:\\T.TXT",
        },
        disk));
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    expectSteps(run, "ODD.TXT",
                {succeeded(), readOf(readme, 0, 1), readOf(readme, 1, 0x1FF), readOf(readme, 0x200, 0x201),
                 readOf(readme, 0x401, 7), readOf(readme, 0x408, 0x3E8), readOf(readme, 900, 0x3E8), succeeded()});
    expectSteps(run, "SEEK.TXT",
                {succeeded(), positionAt(110), readOf(config, 110, 0x20), positionAt(120), readOf(config, 120, 1),
                 positionAt(130), positionAt(0), readOf(config, 0, 3), succeeded()});
    expectSteps(
        run, "SEEKDOS.TXT",
        {succeeded(), positionAt(110), readOf(config, 110, 0x20), positionAt(5), readOf(config, 5, 3), succeeded()});
    expectSteps(run, "T.TXT",
                {succeeded(), succeeded(), readOf(runs8, 0, 0x4D2), readOf(onelevel, 0, 0x10E1),
                 readOf(runs8, 0x4D2, 0x1E61), readOf(onelevel, 0x10E1, 1), readOf(runs8, 0x4D2 + 0x1E61, 0x7FFF)});
}

TEST(FilesUnderFreeDos, ProbeGetsEveryExtendedOpenAnswerAndTheRefusals)
{
    SKIP_WITHOUT_DOS_OR_FAT();
    const mkhpfs::FileRecord& config = sampleFile("CONFIG.SYS");

    dosrun::HardDisk disk;
    dosrun::Outcome run = dosrun::runSession(sampleSession(
        {
            "A:\\PROBE.COM FILE X:1:40:D:\\CONFIG.SYS I:0 T:0 R:0:200 C:0 X:0:40:D:\\CONFIG.SYS > A:\\XOPEN1.TXT",
            "A:\\PROBE.COM FILE X:2:40:D:\\CONFIG.SYS X:12:40:D:\\CONFIG.SYS X:10:40:D:\\NEW.TXT > A:\\XOPEN2.TXT",
            "A:\\PROBE.COM FILE X:1:40:D:\\NEW.TXT X:101:1040:D:\\CONFIG.SYS C:1 X:1:0:D:\\DOCS > A:\\XOPEN3.TXT",
            "A:\\PROBE.COM FILE O:0:D:\\DOCS O:0:D:\\NOPE.TXT O:0:D:\\ O:0:D:\\NODIR\\X.TXT O:0:D:\\CONFIG.SYS\\X "
            "O:0:D:\\\xFF > A:\\REFUSED.TXT",
            "A:\\PROBE.COM SCREEN > A:\\SCREEN.TXT",
        },
        disk));
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    // The time and date DOS answers from the SFT entry, as DOS words.
    const std::time_t seconds = static_cast<std::time_t>(config.time);
    std::tm t{};
    gmtime_r(&seconds, &t);
    const uint32_t time = static_cast<uint32_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    const uint32_t date = static_cast<uint32_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);

    expectSteps(run, "XOPEN1.TXT",
                {Step{{{"CX", 1}, {"CF", 0}}}, Step{{{"DX", 0x8040}, {"CF", 0}}},
                 Step{{{"CX", time}, {"DX", date}, {"CF", 0}}}, readOf(contentOf(config), 0, 0x200), succeeded(),
                 failedWith(80)});
    expectSteps(run, "XOPEN2.TXT", {failedWith(5), failedWith(5), failedWith(5)});
    expectSteps(run, "XOPEN3.TXT", {failedWith(2), Step{{{"CX", 1}, {"CF", 0}}}, succeeded(), failedWith(5)});
    // A directory of the path missing or a file: 3; only the last component
    // missing: 2; the name FFh matches no directory's end entry.
    expectSteps(run, "REFUSED.TXT",
                {failedWith(5), failedWith(2), failedWith(5), failedWith(3), failedWith(3), failedWith(2)});
    EXPECT_EQ(run.floppyFile("SCREEN.TXT").find("MORVANE:"), std::string::npos)
        << "no resident line for a mistyped path";
}
