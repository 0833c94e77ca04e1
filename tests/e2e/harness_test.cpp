// The session harness itself, on disks from the image builder: several disks
// with their geometry, a FAT partition that DOS takes as C:, a CONFIG.SYS
// change, files read back from the floppy and from the FAT partition, and the
// HPFS partitions left byte for byte as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "dos_test_support.h"
#include "mkhpfs/builder.h"
#include "mkhpfs/description_parser.h"
#include "mkhpfs/fat_format.h"

namespace {

// The disks differ in heads and sectors per track, so a BIOS answer for the wrong disk fails the
// geometry checks.
const char* twoDisks = R"(
disk d0 size=64M heads=16 spt=63 {
  partition fat name=dosdata size=16M label=DOSDATA
  partition hpfs name=first size=20M label=FIRST {
    file A.TXT size=1000 content=text
  }
}
disk d1 size=32M heads=8 spt=32 {
  partition hpfs name=second label=SECOND {
    file B.TXT size=10
  }
}
)";

// Reads whole 512-byte sectors from an image. The buffer starts out zeroed, so bytes past the end
// of the file read as zero.
std::string bytesOf(const std::string& path, uint64_t firstSector, uint64_t sectors)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(sectors * 512, '\0');
    in.seekg(static_cast<std::streamoff>(firstSector * 512));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

}  // namespace

TEST(SessionHarness, AttachesDisksChangesConfigAndReadsBackFromFloppyAndFat)
{
    SKIP_WITHOUT_DOS();
    if (mkhpfs::findMkfsFat().empty()) GTEST_SKIP() << "end-to-end test skipped: mkfs.fat (dosfstools) not installed";

    mkhpfs::BuildResult built = mkhpfs::build(mkhpfs::parseDescription(twoDisks));
    std::string directory = std::filesystem::temp_directory_path() / ("morvane-harness-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    mkhpfs::writeBuildResult(built, directory);

    dosrun::Session session;
    session.files.push_back({morvaneExePath(), "MORVANE.EXE"});
    session.configLines = {"LASTDRIVE=H"};
    for (const mkhpfs::DiskManifest& d : built.manifest.disks) {
        auto cylinders = static_cast<uint16_t>(d.sectors / (d.heads * d.sectorsPerTrack));
        // The false turns the snapshot off: what DOS writes lands in the image file itself, where
        // the checks after the run look for it.
        session.disks.push_back({directory + "/" + d.file, false, cylinders, d.heads, d.sectorsPerTrack, {}});
    }
    // The second geometry call appends, so GEO.TXT holds one line per disk in disk order. MORVANE
    // runs last, and the comparison of the HPFS volumes covers its run too.
    session.commands = {"ECHO written by DOS>C:\\HELLO.TXT", "A:\\PROBE.COM INT 13 AX=0800 DX=0080 > A:\\GEO.TXT",
                        "A:\\PROBE.COM INT 13 AX=0800 DX=0081 >> A:\\GEO.TXT",
                        "A:\\PROBE.COM LOL 21 1 > A:\\LASTDRV.TXT", "A:\\MORVANE.EXE > NUL"};

    std::vector<std::string> hpfsBefore;
    // Has to be read before the session starts; the entries follow the manifest's volume order,
    // which the final loop relies on.
    for (const mkhpfs::VolumeManifest& v : built.manifest.volumes)
        hpfsBefore.push_back(bytesOf(session.disks[v.disk].imagePath, v.start, v.sectorCount));

    dosrun::Outcome run = dosrun::runSession(session);
    ASSERT_TRUE(run.batchCompleted()) << run.summary();

    const mkhpfs::PartitionRecord* fat = nullptr;
    for (const mkhpfs::PartitionRecord& p : built.manifest.disks[0].partitions)
        if (p.kind == "fat") fat = &p;
    ASSERT_NE(fat, nullptr);
    // The partition's start sector tells where in the image the FAT volume lies. ECHO ends its
    // line with CR LF.
    EXPECT_EQ(run.diskFile(session.disks[0].imagePath, static_cast<uint32_t>(fat->start), "HELLO.TXT"),
              "written by DOS\r\n");

    std::vector<std::string> geometry = linesOf(run.floppyFile("GEO.TXT"));
    ASSERT_EQ(geometry.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        ProbeRegisters r = parseProbeRegisters(geometry[i]);
        const mkhpfs::DiskManifest& d = built.manifest.disks[i];
        EXPECT_EQ(r["CF"], 0u);
        // For 16 heads and two disks DX is 0F02h, for 8 heads 0702h.
        EXPECT_EQ(r["DX"], static_cast<uint32_t>(((d.heads - 1) << 8) | 2)) << "DH highest head, DL two disks";
        // Only the low six bits of CX count sectors; the two above them belong to the cylinder
        // number.
        EXPECT_EQ(r["CX"] & 0x3Fu, d.sectorsPerTrack);
    }
    // H is the eighth drive letter, so LASTDRIVE=H shows up as 08.
    EXPECT_EQ(linesOf(run.floppyFile("LASTDRV.TXT")), std::vector<std::string>{"08"});

    for (size_t i = 0; i < built.manifest.volumes.size(); ++i) {
        const mkhpfs::VolumeManifest& v = built.manifest.volumes[i];
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of sector data on a
        // mismatch.
        EXPECT_TRUE(bytesOf(session.disks[v.disk].imagePath, v.start, v.sectorCount) == hpfsBefore[i])
            << "HPFS volume " << v.name << " changed";
    }
    std::filesystem::remove_all(directory);
}
