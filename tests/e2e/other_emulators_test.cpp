// MORVANE.EXE under FreeDOS on Bochs and on DOSBox, over both sample disks
// (below cylinder 1024, 16 heads): the installer finds every volume at its
// start, DIR lists directories of a primary, a logical and the second disk's
// volume as the manifest says, TYPE shows a file and COPY copies fragmented
// files to the FAT partition byte for byte. DOSBox's BIOS has no extended
// INT 13h and takes DH whole as the head, so this is MORVANE's CHS reads
// through a BIOS that checks nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dir_screen.h"
#include "dos_test_support.h"
#include "driver_messages.h"
#include "mkhpfs/fat_format.h"
#include "test_disks.h"

namespace {

using dosrun::Emulator;

// A directory listed in the session: drive, volume, manifest path, output file.
struct Listing {
    char drive;
    const char* volume;
    const char* path;
    const char* file;
};

// Under LASTDRIVE=H C: is the sample's FAT partition; MORVANE takes D: to G:
// in the manifest's volume order (system, logical1, logical2, data).
const Listing listings[] = {
    {'D', "system", "", "DROOT.TXT"},   {'D', "system", "DATA", "DDATA.TXT"},  {'E', "logical1", "NOTES", "ENOTES.TXT"},
    {'F', "logical2", "", "FROOT.TXT"}, {'G', "data", "ARCHIVE", "GARCH.TXT"},
};

// A file copied to C:, from the drive that holds its volume.
struct Copied {
    char drive;
    const char* volume;
    const char* path;
};

const Copied copies[] = {
    {'D', "system", "DATA/FRAG.BIN"},     // 700 runs, two levels of allocation nodes
    {'E', "logical1", "NOTES/BIG.LOG"},   // a logical partition
    {'G', "data", "ARCHIVE/VOL007.ARC"},  // the second disk
};

std::string dosName(const Copied& c) { return std::string(1, c.drive) + ":\\" + testdisks::dosPath(c.path); }

class SampleOnOtherEmulator : public testing::TestWithParam<Emulator> {};

}  // namespace

TEST_P(SampleOnOtherEmulator, InstallsListsTypesAndCopiesAsTheManifestSays)
{
    SKIP_WITHOUT_DOS_ON(GetParam());
    if (mkhpfs::findMkfsFat().empty()) GTEST_SKIP() << "end-to-end test skipped: mkfs.fat not installed";
    const mkhpfs::BuildResult& sample = *testdisks::sample();
    dosrun::Session session;
    session.emulator = GetParam();
    dosrun::HardDisk first = hardDiskOf(sample, 0);
    first.snapshot = false;  // COPY writes to its FAT partition, read back afterwards
    session.disks = {first, hardDiskOf(sample, 1)};
    session.files.push_back({morvaneExePath(), "MORVANE.EXE"});
    session.configLines = {"LASTDRIVE=H"};
    session.timeoutSeconds = 150;
    session.commands = {"A:\\MORVANE.EXE > A:\\INSTALL.TXT"};
    for (const Listing& l : listings)
        session.commands.push_back(std::string("DIR ") + l.drive + ":\\" + testdisks::dosPath(l.path) + " > A:\\" +
                                   l.file);
    session.commands.push_back("TYPE D:\\README.TXT > A:\\TYPE.TXT");
    for (const Copied& c : copies) session.commands.push_back("COPY " + dosName(c) + " C:\\ > NUL");

    dosrun::Outcome run = dosrun::runSession(session);
    ASSERT_TRUE(run.batchCompleted()) << run.summary();
    std::printf("[ sample session on %s: %.1f s ]\n", dosrun::emulatorName(run.emulator), run.seconds);

    std::string install = run.floppyFile("INSTALL.TXT");
    for (const mkhpfs::VolumeManifest& v : sample.manifest.volumes)
        EXPECT_NE(install.find(messages::driveLine(v)), std::string::npos) << v.name << " in\n" << install;

    for (const Listing& l : listings) {
        SCOPED_TRACE(l.file);
        testdisks::expectDirScreen(run.floppyFile(l.file), sampleVolume(l.volume), l.path, 0x31,
                                   std::string(1, l.drive));
    }
    EXPECT_TRUE(run.floppyFile("TYPE.TXT") == contentOf(sampleFile("README.TXT", "system")));
    for (const Copied& c : copies) {
        SCOPED_TRACE(dosName(c));
        const mkhpfs::FileRecord& f = sampleFile(c.path, c.volume);
        std::string copied = run.diskFile(first.imagePath, sampleFatStart(), f.name);
        EXPECT_EQ(copied.size(), f.size);
        EXPECT_TRUE(copied == contentOf(f)) << "the copy differs from the file";
    }
}

INSTANTIATE_TEST_SUITE_P(Emulators, SampleOnOtherEmulator, testing::Values(Emulator::bochs, Emulator::dosbox),
                         [](const testing::TestParamInfo<Emulator>& info) {
                             return std::string(dosrun::emulatorName(info.param));
                         });
