// DIR, CD and the attribute and find calls on MORVANE's drives under FreeDOS
// in QEMU, checked entry by entry against the builder's manifest: every
// directory of the sample disks as FreeCOM's DIR prints it (8.3 names,
// sizes, dates and times, <DIR>, the label line and the free-space line),
// DIR /A, CD into a directory and back and CD that fails, get attributes of
// a read-only file, the label probe on labelled and unlabelled volumes, and
// a directory whose root node lies at sector 0000FFFFh.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>

#include "dir_screen.h"
#include "dos_test_support.h"
#include "expected_listing.h"
#include "mkhpfs/fat_format.h"
#include "mkhpfs/names.h"
#include "moved_node.h"
#include "test_disks.h"

namespace {

// FreeCOM 0.82's DIR, as it prints under the floppy's country settings:
// MM-DD-YY, a 12-hour time with a or p, sizes and counts with commas.
void expectDir(const std::string& output, const mkhpfs::VolumeManifest& volume, const std::string& path,
               uint8_t attributes, const std::string& drive)
{
    testdisks::expectDirScreen(output, volume, path, attributes, drive);
}

// PROBE FIND's lines: the caller's view of every match through INT 21h.
struct ProbeFind {
    std::vector<uint8_t> block;
    std::vector<std::string> entries;  // "NAME attr size date time", hexadecimal but the size
    std::string end;
};

ProbeFind parseProbeFind(const std::string& output)
{
    ProbeFind find;
    for (const std::string& line : linesOf(output)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "BLOCK" || (word.size() == 2 && find.entries.empty() && find.block.size() < 0x15)) {
            if (word != "BLOCK") find.block.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
            for (std::string hex; in >> hex;) find.block.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
        } else if (word == "F") {
            find.entries.push_back(line.substr(2));
        } else if (word == "END") {
            in >> find.end;
        }
    }
    return find;
}

std::vector<std::string> probeLines(const std::vector<sim::DirLine>& lines)
{
    std::vector<std::string> text;
    for (const sim::DirLine& l : lines) {
        char line[96];
        std::snprintf(line, sizeof line, "%s %02X %u %04X %04X", l.name.c_str(), l.attributes, l.size, l.date, l.time);
        text.push_back(line);
    }
    return text;
}

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
           static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}

std::vector<std::string> onScreen(const std::string& command, const std::string& file)
{
    return {"CLS", command, "A:\\PROBE.COM SCREEN > A:\\" + file};
}

struct Drive {
    char letter;
    size_t volume;
};

// The sample disks under LASTDRIVE=H: C: is the FAT partition, MORVANE
// takes D: to G: in the manifest's volume order.
const Drive sampleDrives[] = {{'D', 0}, {'E', 1}, {'F', 2}, {'G', 3}};

std::string listingFile(size_t volume, size_t directory)
{
    return "L" + std::to_string(volume) + "_" + std::to_string(directory) + ".TXT";
}

}  // namespace

TEST(DirectoriesUnderFreeDos, DirOfEveryDirectoryOfTheSampleCdAttributesAndFind)
{
    SKIP_WITHOUT_DOS();
    if (mkhpfs::findMkfsFat().empty()) GTEST_SKIP() << "end-to-end test skipped: mkfs.fat not installed";
    const mkhpfs::Manifest& manifest = testdisks::sample()->manifest;
    dosrun::Session session;
    session.files.push_back({morvaneExePath(), "MORVANE.EXE"});
    session.disks.push_back(hardDiskOf(*testdisks::sample(), 0));
    session.disks.push_back(hardDiskOf(*testdisks::sample(), 1));
    session.configLines = {"LASTDRIVE=H"};
    session.timeoutSeconds = 150;
    session.commands = {"A:\\MORVANE.EXE > A:\\INSTALL.TXT"};
    for (const Drive& drive : sampleDrives) {
        const mkhpfs::VolumeManifest& volume = manifest.volumes.at(drive.volume);
        for (size_t d = 0; d < volume.directories.size(); ++d)
            session.commands.push_back(std::string("DIR ") + drive.letter + ":\\" +
                                       testdisks::dosPath(volume.directories[d].path) + " > A:\\" +
                                       listingFile(drive.volume, d));
    }
    const std::vector<std::string> more = {
        "DIR /A D:\\ > A:\\DIRA.TXT",
        "DIR /A D:\\DOCS > A:\\DIRADOCS.TXT",
        "CD D:\\DOCS",
        "CD D: > A:\\CDIN.TXT",
        "DIR D: > A:\\DIRCWD.TXT",
        "CD D:\\TREE\\LEVEL1\\LEVEL2\\LEVEL3\\LEVEL4",
        "CD D: > A:\\CDDEEP.TXT",
        "CD D:\\",
        "CD D: > A:\\CDBACK.TXT",
        "A:\\PROBE.COM INT 21 AX=4300 STR=D:\\CONFIG.SYS > A:\\ATTRRO.TXT",
        "A:\\PROBE.COM INT 21 AX=4300 STR=D:\\DOCS > A:\\ATTRDIR.TXT",
        "A:\\PROBE.COM INT 21 AX=4300 STR=D:\\NOSUCH.TXT > A:\\ATTRNONE.TXT",
        "A:\\PROBE.COM FIND 37 D:\\DOCS\\*.* > A:\\FINDDOCS.TXT",
        "A:\\PROBE.COM FIND 08 D:\\DOCS\\*.* > A:\\FINDLAB.TXT",
    };
    session.commands.insert(session.commands.end(), more.begin(), more.end());
    for (const auto& part : {onScreen("CD D:\\NOSUCH", "CDMISS.TXT"), onScreen("CD D:\\README.TXT", "CDFILE.TXT")})
        session.commands.insert(session.commands.end(), part.begin(), part.end());
    session.commands.push_back("CD D: > A:\\CDAFTER.TXT");

    dosrun::Outcome run = dosrun::runSession(session);
    ASSERT_TRUE(run.batchCompleted()) << run.summary();
    for (const Drive& drive : sampleDrives) {
        const mkhpfs::VolumeManifest& volume = manifest.volumes.at(drive.volume);
        for (size_t d = 0; d < volume.directories.size(); ++d) {
            SCOPED_TRACE(std::string(1, drive.letter) + ":\\" + volume.directories[d].path);
            expectDir(run.floppyFile(listingFile(drive.volume, d)), volume, volume.directories[d].path, 0x31,
                      std::string(1, drive.letter));
        }
    }
    const mkhpfs::VolumeManifest& system = manifest.volumes.at(0);
    {
        SCOPED_TRACE("DIR /A");
        expectDir(run.floppyFile("DIRA.TXT"), system, "", 0x37, "D");
        expectDir(run.floppyFile("DIRADOCS.TXT"), system, "DOCS", 0x37, "D");
        EXPECT_NE(run.floppyFile("DIRA.TXT").find("IBMBIO   COM"), std::string::npos) << "hidden and system files";
        EXPECT_EQ(run.floppyFile(listingFile(0, 0)).find("IBMBIO"), std::string::npos);
    }
    EXPECT_EQ(linesOf(run.floppyFile("CDIN.TXT")), std::vector<std::string>{"D:\\DOCS"});
    expectDir(run.floppyFile("DIRCWD.TXT"), system, "DOCS", 0x31, "D");
    EXPECT_EQ(linesOf(run.floppyFile("CDDEEP.TXT")),
              std::vector<std::string>{"D:\\TREE\\LEVEL1\\LEVEL2\\LEVEL3\\LEVEL4"});
    EXPECT_EQ(linesOf(run.floppyFile("CDBACK.TXT")), std::vector<std::string>{"D:\\"});
    EXPECT_EQ(linesOf(run.floppyFile("CDMISS.TXT")), (std::vector<std::string>{"CHDIR failed for 'D:\\NOSUCH'."}));
    EXPECT_EQ(linesOf(run.floppyFile("CDFILE.TXT")), (std::vector<std::string>{"CHDIR failed for 'D:\\README.TXT'."}));
    EXPECT_EQ(linesOf(run.floppyFile("CDAFTER.TXT")), std::vector<std::string>{"D:\\"})
        << "a failed CD changes nothing";

    // INT 21h AX=4300h: the attributes in CX.
    ProbeRegisters ro = parseProbeRegisters(run.floppyFile("ATTRRO.TXT"));
    EXPECT_EQ(ro["CF"], 0u);
    EXPECT_EQ(ro["CX"], system.file("CONFIG.SYS")->attributes);
    EXPECT_EQ(ro["CX"] & 0x01u, 0x01u) << "read-only";
    ProbeRegisters dir = parseProbeRegisters(run.floppyFile("ATTRDIR.TXT"));
    EXPECT_EQ(dir["CF"], 0u);
    EXPECT_EQ(dir["CX"], 0x10u);
    ProbeRegisters none = parseProbeRegisters(run.floppyFile("ATTRNONE.TXT"));
    EXPECT_EQ(none["CF"], 1u);
    EXPECT_EQ(none["AX"], 2u);

    // INT 21h AH=4Eh/4Fh: the exact words, and the search block FreeDOS hands back.
    ProbeFind find = parseProbeFind(run.floppyFile("FINDDOCS.TXT"));
    EXPECT_EQ(find.entries, probeLines(testdisks::expectedListing(system, "DOCS", 0x37)));
    EXPECT_EQ(find.end, "0012");
    ASSERT_EQ(find.block.size(), 0x15u);
    EXPECT_EQ(find.block[0], 0xD2);
    EXPECT_EQ(std::vector<uint8_t>(find.block.begin() + 1, find.block.begin() + 12), std::vector<uint8_t>(11, '?'));
    EXPECT_EQ(find.block[0x0C], 0x37);
    EXPECT_EQ(find.block[0x0D] | find.block[0x0E] << 8, 0) << "after \".\" the counter is 0";
    EXPECT_EQ(le32(find.block, 0x0F), system.directory("DOCS")->rootNode);
    EXPECT_EQ(find.block[0x13], 0);
    EXPECT_EQ(find.block[0x14], 0xFF);
    ProbeFind label = parseProbeFind(run.floppyFile("FINDLAB.TXT"));
    EXPECT_EQ(label.entries, std::vector<std::string>{"SYSTEM 08 0 0021 0000"}) << "the label probe in a subdirectory";
    EXPECT_EQ(label.end, "0012");
}

namespace {

const char* const ownDisk = R"(
disk own size=64M heads=16 spt=63 {
  partition hpfs name=labelled size=40M label=LABELLED time=1999-09-09T09:09:09 {
    file RO.BIN size=70000 attr=01
    file NOTES.TXT size=1234 time=2001-12-31T23:59:00
    dir SUB time=2000-02-29T12:34:56
    file SUB/X.TXT size=5
    file SUB/Y.TXT size=6 attr=21
  }
  partition hpfs name=unlabelled size=12M nolabel {
    file A.TXT size=1
    dir D
    file D/IN.TXT size=4
  }
}
)";

}  // namespace

// A disk of its own, MORVANE taking C: and D: (no FAT partition): the
// unlabelled volume, the 70,000-byte read-only file, and SUB's root node
// moved to sector 0000FFFFh, whose low word FreeDOS would read as "no more
// files" were it at the block's offset 0Dh.
TEST(DirectoriesUnderFreeDos, UnlabelledVolumeReadOnlyFileAndARootNodeAtFFFFh)
{
    SKIP_WITHOUT_DOS();
    auto built = testdisks::withDirectoryNodeAt(*testdisks::build(ownDisk), 0, "SUB", 0xFFFF);
    const mkhpfs::VolumeManifest& labelled = built->manifest.volumes.at(0);
    const mkhpfs::VolumeManifest& unlabelled = built->manifest.volumes.at(1);
    dosrun::Session session;
    session.files.push_back({morvaneExePath(), "MORVANE.EXE"});
    session.disks.push_back(hardDiskOf(*built, 0));
    session.commands = {
        "A:\\MORVANE.EXE > A:\\INSTALL.TXT",
        "DIR C:\\ > A:\\DIRC.TXT",
        "DIR C:\\SUB > A:\\DIRSUB.TXT",
        "DIR D:\\ > A:\\DIRD.TXT",
        "DIR D:\\D > A:\\DIRDD.TXT",
        "A:\\PROBE.COM FIND 37 C:\\SUB\\*.* > A:\\FINDSUB.TXT",
        "A:\\PROBE.COM FIND 08 D:\\*.* > A:\\FINDLAB.TXT",
        "A:\\PROBE.COM INT 21 AX=4300 STR=C:\\RO.BIN > A:\\ATTR.TXT",
    };
    dosrun::Outcome run = dosrun::runSession(session);
    ASSERT_TRUE(run.batchCompleted()) << run.summary();
    expectDir(run.floppyFile("DIRC.TXT"), labelled, "", 0x31, "C");
    expectDir(run.floppyFile("DIRSUB.TXT"), labelled, "SUB", 0x31, "C");
    expectDir(run.floppyFile("DIRD.TXT"), unlabelled, "", 0x31, "D");
    expectDir(run.floppyFile("DIRDD.TXT"), unlabelled, "D", 0x31, "D");
    EXPECT_NE(run.floppyFile("DIRD.TXT").find(" Volume in drive D has no label"), std::string::npos);

    ProbeFind sub = parseProbeFind(run.floppyFile("FINDSUB.TXT"));
    ASSERT_EQ(sub.block.size(), 0x15u);
    EXPECT_EQ(le32(sub.block, 0x0F), 0xFFFFu);
    EXPECT_EQ(sub.entries, probeLines(testdisks::expectedListing(labelled, "SUB", 0x37)));
    EXPECT_EQ(sub.entries.size(), 4u) << ". .. X.TXT Y.TXT";
    ProbeFind label = parseProbeFind(run.floppyFile("FINDLAB.TXT"));
    EXPECT_EQ(label.entries, std::vector<std::string>{}) << "no label, and no file in its place";
    EXPECT_EQ(label.end, "0012");

    ProbeRegisters ro = parseProbeRegisters(run.floppyFile("ATTR.TXT"));
    EXPECT_EQ(ro["CF"], 0u);
    EXPECT_EQ(ro["CX"], 0x0001u);
}
