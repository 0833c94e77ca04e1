// Disks past cylinder 1023 under FreeDOS on DOSBox, whose BIOS has no
// extended INT 13h and takes DH whole as the head: nothing past cylinder 1023
// can be read there, and none of it may come back as another sector's bytes.
// The sparse 10 GB disk of testdisks::pastCylinder1023DiskDescription() holds
// a volume at sector 63 with its directories and NEAR.TXT below cylinder 1024
// and the files of FAR past it, and a second primary HPFS partition that
// starts past it (C/H/S start FE FF FF, the true start in the LBA field). A
// second disk of 600 MB with 16 heads crosses cylinder 1024 too, with a
// volume small enough for DOS's free-space answer (at most 65535 clusters,
// 2 GB) to show what was counted. The files below read whole; TYPE, COPY and
// a read past the limit show "Disk read error" and deliver nothing; DIR
// counts the free space of the bitmaps it can read and no more; the
// partition past the limit is found at its LBA start and not mounted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "dir_screen.h"
#include "dos_test_support.h"
#include "driver_messages.h"
#include "test_disks.h"

namespace {

constexpr uint32_t sectorsPerTrack = 63;

// Cylinder 1024, head 0, sector 1 of a disk with that many heads.
constexpr uint64_t firstSectorPastReach(uint32_t heads) { return 1024ull * heads * sectorsPerTrack; }

// A 16-head disk whose volume at sector 63 has one file below cylinder 1024 and one past it.
std::string sixteenHeadDisk()
{
    return "disk mid size=600M heads=16 spt=63 {\n"
           "  partition hpfs name=midvol label=MID {\n"
           "    file LOW.TXT size=1000 content=text\n"
           "    file HIGH.TXT size=1000 content=text from=" +
           std::to_string(firstSectorPastReach(16) - 63) +
           "\n"
           "  }\n"
           "}\n";
}

uint64_t reachOf(const mkhpfs::Manifest& manifest, const mkhpfs::VolumeManifest& v)
{
    return firstSectorPastReach(manifest.disks.at(static_cast<size_t>(v.disk)).heads);
}

// Every sector of the file (its FileNode and its runs) lies on that side of the reach.
bool fileOnSide(uint64_t reach, const mkhpfs::VolumeManifest& v, const mkhpfs::FileRecord& f, bool below)
{
    auto side = [&](uint64_t volumeSector) { return (v.start + volumeSector < reach) == below; };
    if (!side(f.fileNode)) return false;
    for (const mkhpfs::Run& r : f.runs)
        if (!side(r.diskSector) || !side(r.diskSector + r.length - 1)) return false;
    return true;
}

// DIR's bytes free when only the bitmaps below the reach can be read: 64-sector
// clusters, at most 65535 of them in DOS's answer.
uint64_t bytesFreeBelow(uint64_t reach, const mkhpfs::VolumeManifest& v)
{
    uint64_t free = 0;
    for (const mkhpfs::BitmapRecord& b : v.bitmaps)
        if (v.start + b.sector + 3 < reach) free += b.freeBits;
    return std::min<uint64_t>(free / 64, 0xFFFF) * 64 * 512;
}

// The screen shows MORVANE's read error (at least once when asked) and no other resident line.
bool onlyReadErrors(const std::string& screen, bool atLeastOne = true)
{
    std::vector<std::string> lines = residentLines(screen);
    if (atLeastOne && lines.empty()) return false;
    for (const std::string& line : lines)
        if (line != "MORVANE: Disk read error!") return false;
    return true;
}

std::vector<std::string> onScreen(const std::string& command, const std::string& screenFile)
{
    return {"CLS", command, "A:\\PROBE.COM SCREEN > A:\\" + screenFile};
}

}  // namespace

TEST(LargeDisksOnDosbox, PastCylinder1023NothingReadsAndNoWrongByteArrives)
{
    SKIP_WITHOUT_DOS_ON(dosrun::Emulator::dosbox);
    std::shared_ptr<const mkhpfs::BuildResult> built =
        testdisks::build(testdisks::pastCylinder1023DiskDescription() + sixteenHeadDisk());
    const mkhpfs::Manifest& manifest = built->manifest;
    const mkhpfs::VolumeManifest& low = *manifest.volume("low");
    const mkhpfs::VolumeManifest& high = *manifest.volume("high");
    const mkhpfs::VolumeManifest& mid = *manifest.volume("midvol");
    const uint64_t bigReach = reachOf(manifest, low), midReach = reachOf(manifest, mid);
    ASSERT_GT(high.start, bigReach);
    ASSERT_EQ(manifest.disks.at(0).partitions.at(1).chsStart.cylinder, 1023u) << "C/H/S start at the ceiling";
    ASSERT_LT(low.start + low.directory("FAR")->rootNode, bigReach);
    ASSERT_TRUE(fileOnSide(bigReach, low, *low.file("NEAR.TXT"), true));
    for (const char* path : {"FAR/ONE.BIN", "FAR/TWO.TXT"})
        ASSERT_TRUE(fileOnSide(bigReach, low, *low.file(path), false)) << path;
    ASSERT_TRUE(fileOnSide(midReach, mid, *mid.file("LOW.TXT"), true));
    ASSERT_TRUE(fileOnSide(midReach, mid, *mid.file("HIGH.TXT"), false));

    dosrun::Session session;
    session.emulator = dosrun::Emulator::dosbox;
    for (size_t d = 0; d < 2; ++d) {
        // DOSBox takes the geometry the partition tables were written for.
        const mkhpfs::DiskManifest& written = manifest.disks.at(d);
        dosrun::HardDisk disk = hardDiskOf(*built, d);
        disk.snapshot = false;  // nothing writes: there is no FAT partition
        disk.heads = written.heads;
        disk.sectorsPerTrack = written.sectorsPerTrack;
        disk.cylinders = static_cast<uint16_t>(written.sectors / (uint64_t{written.heads} * written.sectorsPerTrack));
        session.disks.push_back(disk);
    }
    session.files.push_back({morvaneExePath(), "MORVANE.EXE"});
    session.configLines = {"LASTDRIVE=H"};
    session.timeoutSeconds = 120;
    // C: is the low volume, D: the 16-head disk's; the partition past the reach gets no letter.
    for (const std::vector<std::string>& step :
         {onScreen("A:\\MORVANE.EXE > A:\\INSTALL.TXT", "INSTS.TXT"), onScreen("DIR C:\\ > A:\\DIRC.TXT", "DIRCS.TXT"),
          onScreen("DIR C:\\FAR > A:\\DIRFAR.TXT", "DIRFARS.TXT"), onScreen("DIR D:\\ > A:\\DIRD.TXT", "DIRDS.TXT"),
          std::vector<std::string>{"TYPE C:\\NEAR.TXT > A:\\NEAR.TXT", "TYPE D:\\LOW.TXT > A:\\MIDLOW.TXT"},
          onScreen("TYPE C:\\FAR\\TWO.TXT > A:\\TWO.TXT", "TWOS.TXT"),
          onScreen("TYPE D:\\HIGH.TXT > A:\\MIDHIGH.TXT", "MIDHS.TXT"),
          onScreen("COPY C:\\FAR\\ONE.BIN A:\\ONE.BIN > NUL", "ONECS.TXT"),
          onScreen("A:\\PROBE.COM FILE O:40:C:\\FAR\\ONE.BIN R:0:200 C:0 > A:\\ONEP.TXT", "ONEPS.TXT")})
        session.commands.insert(session.commands.end(), step.begin(), step.end());

    dosrun::Outcome run = dosrun::runSession(session);
    ASSERT_TRUE(run.batchCompleted()) << run.summary();
    std::printf("[ large disk session on DOSBox: %.1f s ]\n", run.seconds);

    std::string install = run.floppyFile("INSTALL.TXT");
    for (const mkhpfs::VolumeManifest* v : {&low, &high, &mid})
        EXPECT_NE(install.find(messages::driveLine(*v)), std::string::npos) << v->name << " at its start\n" << install;
    EXPECT_NE(install.find("Mounting drive D:"), std::string::npos) << install;
    EXPECT_EQ(install.find("Mounting drive E:"), std::string::npos) << "the partition past the reach\n" << install;
    // The boot block past the reach, and the bitmaps there if the mount counts free space.
    EXPECT_TRUE(onlyReadErrors(run.floppyFile("INSTS.TXT"))) << run.floppyFile("INSTS.TXT");

    // The directories lie below the reach: DIR lists every entry (the sizes
    // come from the directory) and the free space of the bitmaps below it.
    for (const auto& [file, volume, path, reach] :
         {std::make_tuple("DIRC.TXT", &low, "", bigReach), std::make_tuple("DIRFAR.TXT", &low, "FAR", bigReach),
          std::make_tuple("DIRD.TXT", &mid, "", midReach)}) {
        SCOPED_TRACE(file);
        testdisks::DirScreen dir = testdisks::parseDirScreen(run.floppyFile(file));
        EXPECT_EQ(dir.entries, testdisks::expectedDir(*volume, path, 0x31).entries);
        EXPECT_EQ(dir.bytesFree, bytesFreeBelow(reach, *volume));
    }
    EXPECT_LT(bytesFreeBelow(midReach, mid), bytesFreeBelow(~0ull, mid)) << "some of its bitmaps lie past the reach";
    for (const char* screen : {"DIRCS.TXT", "DIRFARS.TXT", "DIRDS.TXT"})
        EXPECT_TRUE(onlyReadErrors(run.floppyFile(screen), false)) << screen << ":\n" << run.floppyFile(screen);

    EXPECT_TRUE(run.floppyFile("NEAR.TXT") == contentOf(*low.file("NEAR.TXT")));
    EXPECT_TRUE(run.floppyFile("MIDLOW.TXT") == contentOf(*mid.file("LOW.TXT")));

    // Past the reach: the screen says why, and no byte of the file, nor of
    // another sector, reaches DOS. The open needs only the directory entry;
    // the read is where the FileNode would be read.
    for (const char* file : {"TWO.TXT", "MIDHIGH.TXT", "ONE.BIN"}) EXPECT_EQ(run.floppyFile(file), "") << file;
    for (const char* screen : {"TWOS.TXT", "MIDHS.TXT", "ONECS.TXT", "ONEPS.TXT"})
        EXPECT_TRUE(onlyReadErrors(run.floppyFile(screen))) << screen << ":\n" << run.floppyFile(screen);
    std::vector<std::string> probe = linesOf(run.floppyFile("ONEP.TXT"));
    ASSERT_EQ(probe.size(), 3u) << run.floppyFile("ONEP.TXT");
    ProbeRegisters open = parseProbeRegisters(probe[0]), read = parseProbeRegisters(probe[1]);
    if (open["CF"] == 0) {
        EXPECT_TRUE(read["CF"] == 1 || read["AX"] == 0) << "no byte arrives: " << probe[1];
    }
}
