// The installation on the simulated PC: the refusals that leave DOS as it
// was, the drive letters taken in free CDS entries, the bytes of a taken
// entry in both layouts, and what stays resident.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_support.h"
#include "hpfs/volume.h"
#include "platform/heap.h"
#include "platform/host/memory_map.h"
#include "platform/simdos/program_runner.h"
#include "test_disks.h"

namespace {

using driver::crlfLines;
using driver::dosConfig;

// These are the two top bits of a CDS entry's flags word. The assignment cases below count an
// entry with either bit set as in use and one with neither as free, whatever its lower bits hold.
constexpr uint16_t physical = 0x4000;
constexpr uint16_t network = 0x8000;

// Expected as the first line once install() has removed the banner's opening line, and followed by
// an empty line in the tests that compare the whole output.
const std::string afterBanner = "MORVANE (read-only) file system driver.";
const std::string lastDriveMessage = "Cannot mount all partitions - please increase LASTDRIVE!";

// Builds the expected lines from the manifest, one per volume in manifest order. The disk index
// counts from zero and is added to 80h, so a volume on disk 0 is reported as "Drive 80h", and the
// start sector is printed in decimal.
std::vector<std::string> discoveryLines(const mkhpfs::BuildResult& built)
{
    std::vector<std::string> lines;
    for (const mkhpfs::VolumeManifest& v : built.manifest.volumes) {
        char line[80];
        // The cast makes the argument match %llu whatever integer type the platform uses for 64
        // bits. With a two-digit drive number and a 20-digit sector the text takes 57 characters,
        // which fits the buffer.
        std::snprintf(line, sizeof line, "Drive %02Xh: HPFS partition at sector %llu.", 0x80 + v.disk,
                      static_cast<unsigned long long>(v.start));
        lines.push_back(line);
    }
    return lines;
}

// A run and what it changed in DOS's memory (outside the program's own).
struct Installation {
    sim::RunResult run;
    std::vector<std::string> lines;  // standard output without the banner's first line
    std::vector<sim::ByteRange> dosChanges;
};

// Runs the program once and gathers what the tests compare. Whatever a test does to DOS's memory
// before calling this belongs to the starting state, so dosChanges holds the run's effects and not
// the test's own preparation.
Installation install(sim::SimulatedPc& pc, const std::string& commandTail = "")
{
    // The snapshot has to come before the run, since the changes are found by comparing memory
    // against it afterwards.
    sim::MemorySnapshot before = pc.snapshot();
    Installation i;
    i.run = sim::runMorvane(pc, commandTail);
    i.lines = crlfLines(i.run.standardOutput);
    // A run without output leaves the list empty; reading lines[0] or erasing the first element
    // would then be undefined.
    if (!i.lines.empty()) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        // The rest of the line is left open, and the line is then dropped so that the tests can
        // compare the others exactly.
        EXPECT_EQ(i.lines[0].rfind("MORVANE ", 0), 0u) << "the banner names the product: " << i.lines[0];
        i.lines.erase(i.lines.begin());
    }
    i.dosChanges = driver::dosMemoryChanges(pc, before);
    return i;
}

// ---- Refusals: exit code 1, nothing hooked, DOS unchanged -----------------------------

struct RefusalCase {
    // One refused run: the DOS it meets, the command tail, and what it must print. When disks is
    // false no disk is attached, and cdsArray is passed on inverted as the configuration's
    // noCdsArray.
    const char* name;
    sim::DosVersion version;
    const char* commandTail;
    bool disks;
    bool cdsArray;
    std::vector<std::string> messages;  // after the banner's blank line
    // True when the run gets as far as looking for partitions before it refuses. It decides both
    // whether discovery lines are expected and whether the disk log must be empty.
    bool discoveryRuns;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of a dump of its bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, PrintsItsMessageAndLeavesDosAsItWas)
{
    const RefusalCase& c = GetParam();
    sim::DosConfig config;
    config.version = c.version;
    config.noCdsArray = !c.cdsArray;
    sim::SimulatedPc pc(config);
    // Built even when the case attaches no disk; the manifest is consulted only if the disks are
    // really there.
    auto disks = testdisks::smallVolumes(1);
    if (c.disks) testdisks::attach(pc, disks);

    Installation i = install(pc, c.commandTail);
    std::vector<std::string> expected{afterBanner, ""};
    // Both conditions are needed: the case without HPFS partitions does run discovery, but with no
    // disk attached it has no line to print.
    if (c.discoveryRuns && c.disks) {
        for (const std::string& line : discoveryLines(*disks)) expected.push_back(line);
    }
    expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    EXPECT_EQ(i.lines, expected);
    EXPECT_EQ(i.run.exitCode, 1);
    EXPECT_FALSE(i.run.resident);
    // The vector must still hold DOS's own entry point, because a program that ends without
    // staying resident would leave a hooked vector pointing into freed memory.
    EXPECT_EQ(pc.interruptVector(0x2F), sim::memory_map::dosInt2FEntry);
    EXPECT_EQ(i.dosChanges, std::vector<sim::ByteRange>{});
    if (!c.discoveryRuns) {
        EXPECT_TRUE(pc.disks().log().empty()) << "no disk is read before the checks pass";
    }
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

const std::vector<std::string> syntax{"Syntax is: MORVANE"};
const std::vector<std::string> tooOld{"DOS 3.10 or higher required."};
const std::vector<std::string> dos4{"DOS 4.x not supported."};

// The cases also fix the order of the checks. DOS 4.0 with "/?" gets the syntax line, so arguments
// are judged before the version. Without a CDS array the discovery lines are printed first and the
// refusal follows. Version 3.09 is the closest one below the 3.10 limit.
INSTANTIATE_TEST_SUITE_P(
    Installer, Refusal,
    testing::Values(
        RefusalCase{"helpSwitch", {5, 0}, " /?", true, true, syntax, false},
        RefusalCase{"helpSwitchWithoutBlank", {5, 0}, "/?", true, true, syntax, false},
        RefusalCase{"anyWord", {5, 0}, " C:", true, true, syntax, false},
        RefusalCase{"wordAfterBlanksAndTab", {3, 30}, "  \t x", true, true, syntax, false},
        RefusalCase{"argumentBeforeVersionCheck", {4, 0}, " /?", true, true, syntax, false},
        RefusalCase{"dos2_11", {2, 11}, "", true, true, tooOld, false},
        RefusalCase{"dos3_00", {3, 0}, "", true, true, tooOld, false},
        RefusalCase{"dos3_09", {3, 9}, "", true, true, tooOld, false},
        RefusalCase{"dos4_00", {4, 0}, "", true, true, dos4, false},
        RefusalCase{"dos4_01", {4, 1}, "", true, true, dos4, false},
        RefusalCase{
            "noHpfsPartition", {5, 0}, "", false, true, {"Sorry, there are no HPFS partitions to install."}, true},
        RefusalCase{"noCdsArray",
                    {20, 30},
                    "",
                    true,
                    false,
                    {"Your operating system has no CDS support (this program won't run under OS/2)!"},
                    true}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// ---- Accepted versions: resident, with the version's record layout -----------------

class AcceptedVersion : public testing::TestWithParam<sim::DosVersion> {};

// The tail of three blanks must count as no argument. With A: to C: in use and five entries, D: is
// the first free one, so the single volume has to land there and E: must keep its untouched tag,
// FFFFh.
TEST_P(AcceptedVersion, InstallsWithTheLayoutOfItsVersion)
{
    sim::SimulatedPc pc(dosConfig(GetParam(), 5, {physical, physical, physical}));
    testdisks::attach(pc, testdisks::smallVolumes(1));
    Installation i = install(pc, "   ");
    EXPECT_TRUE(i.run.resident);
    EXPECT_EQ(i.run.exitCode, 0);
    ASSERT_FALSE(i.lines.empty());
    EXPECT_EQ(i.lines.back(), "Mounting drive D:");
    // The simulated DOS lays its entries out at the version's stride: the
    // driver found D: where that DOS keeps it.
    sim::CdsEntry d = pc.dos().readCds(3);
    EXPECT_EQ(d.redirectorTag, 0x5346);
    EXPECT_EQ(d.path(), "D:\\");
    EXPECT_EQ(pc.dos().readCds(4).redirectorTag, 0xFFFF);
    // The interrupt now enters through the door, which remembers DOS's former entry point as the
    // previous handler.
    EXPECT_EQ(pc.interruptVector(0x2F), pc.door().address());
    EXPECT_EQ(pc.door().previousHandler(), sim::memory_map::dosInt2FEntry);
}

INSTANTIATE_TEST_SUITE_P(Installer, AcceptedVersion,
                         testing::Values(sim::DosVersion{3, 10}, sim::DosVersion{3, 30}, sim::DosVersion{3, 99},
                                         sim::DosVersion{5, 0}, sim::DosVersion{6, 22}, sim::DosVersion{7, 10},
                                         sim::DosVersion{20, 30}),
                         [](const testing::TestParamInfo<sim::DosVersion>& info) {
                             return driver::versionName(info.param);
                         });

// ---- Drive assignment -----------------------------------------------------------------

struct AssignmentCase {
    // One layout of used and free drives with the letters expected from it. Position in letters is
    // the volume number: "DF" means volume 0 on D: and volume 1 on F:.
    const char* name;
    size_t volumes;
    uint8_t lastDrive;
    std::vector<uint16_t> driveFlags;  // A:, B:, ...; the rest free
    std::string letters;               // the drives taken, in volume order
    // Expected whenever there are more volumes than free entries, including when no entry is free
    // at all.
    bool lastDriveMessage;
};

void PrintTo(const AssignmentCase& c, std::ostream* out) { *out << c.name; }

class DriveAssignment : public testing::TestWithParam<std::tuple<AssignmentCase, sim::DosVersion>> {};

TEST_P(DriveAssignment, TakesTheFreeEntriesInDriveOrder)
{
    const AssignmentCase& c = std::get<0>(GetParam());
    sim::SimulatedPc pc(dosConfig(std::get<1>(GetParam()), c.lastDrive, c.driveFlags));
    auto disks = testdisks::smallVolumes(c.volumes);
    testdisks::attach(pc, disks);
    // Entries are read before the run so that the drives not taken can be compared with their
    // earlier state.
    std::vector<sim::CdsEntry> before;
    for (uint8_t d = 0; d < c.lastDrive; ++d) before.push_back(pc.dos().readCds(d));

    Installation i = install(pc);

    std::vector<std::string> expected{afterBanner, ""};
    for (const std::string& line : discoveryLines(*disks)) expected.push_back(line);
    // This empty line closes the discovery output even when no drive can be mounted afterwards.
    expected.push_back("");
    for (char letter : c.letters) expected.push_back(std::string("Mounting drive ") + letter + ":");
    if (c.lastDriveMessage) expected.push_back(lastDriveMessage);
    EXPECT_EQ(i.lines, expected);

    // A shortage of letters alone is no refusal: three volumes with two free entries still leave
    // the program resident with exit code 0, and the LASTDRIVE message is added. Only a run that
    // takes no drive exits with 1 and stays unhooked.
    const bool anyTaken = !c.letters.empty();
    EXPECT_EQ(i.run.resident, anyTaken);
    EXPECT_EQ(i.run.exitCode, anyTaken ? 0 : 1);
    EXPECT_EQ(pc.interruptVector(0x2F), anyTaken ? pc.door().address() : sim::memory_map::dosInt2FEntry);
    if (!anyTaken) {
        EXPECT_EQ(i.dosChanges, std::vector<sim::ByteRange>{}) << "no drive: DOS is left as it was";
    }

    for (uint8_t d = 0; d < c.lastDrive; ++d) {
        SCOPED_TRACE(std::string("drive ") + char('A' + d));
        // The index found is the volume expected on this drive, compared below with
        // redirectorData; npos means the drive must be unchanged.
        size_t volume = c.letters.find(char('A' + d));
        sim::CdsEntry now = pc.dos().readCds(d);
        if (volume == std::string::npos) {
            EXPECT_EQ(now.driveFlags, before[d].driveFlags);
            EXPECT_EQ(now.redirectorTag, before[d].redirectorTag);
            EXPECT_EQ(now.path(), before[d].path());
            continue;
        }
        EXPECT_EQ(now.driveFlags, 0xC000);
        EXPECT_EQ(now.redirectorData, volume);
    }
    for (size_t v = 0; v < c.volumes; ++v) {
        SCOPED_TRACE(disks->manifest.volumes[v].name);
        // Letters go out in volume order, so the volumes with a drive are the first letters.size()
        // ones. Those have their free sectors counted by the end of the run, while the others keep
        // the notCounted mark.
        bool hasDrive = v < c.letters.size();
        EXPECT_EQ(volumeTable[v].freeSectors, hasDrive ? disks->manifest.volumes[v].freeSectors : notCounted);
    }
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

// Each case runs with one version of either entry size. Flags 1000h and 00FFh have neither top bit
// set, so A: and B: are free there; 8000h and C000h both mark a drive in use, which leaves E: as
// the first free one.
INSTANTIATE_TEST_SUITE_P(
    Installer, DriveAssignment,
    testing::Combine(
        testing::Values(
            AssignmentCase{"twoVolumesTakeDAndE", 2, 5, {physical, physical, physical}, "DE", false},
            AssignmentCase{"threeVolumesLeaveOneWithoutDrive", 3, 5, {physical, physical, physical}, "DE", true},
            AssignmentCase{"aUsedEntryBetweenFreeOnesIsPassedOver",
                           2,
                           6,
                           {physical, physical, physical, 0, physical, 0},
                           "DF",
                           false},
            AssignmentCase{"aFreeAIsTaken", 1, 5, {0, physical, physical}, "A", false},
            AssignmentCase{"lowerFlagBitsLeaveAnEntryFree", 2, 5, {0x1000, 0x00FF, physical}, "AB", false},
            AssignmentCase{"networkAndBothBitsAreInUse", 1, 5, {physical, physical, network, 0xC000}, "E", false},
            AssignmentCase{"oneEntryOnly", 2, 1, {0}, "A", true},
            AssignmentCase{"lastDriveBelowCAndNothingFree", 1, 2, {physical, physical}, "", true},
            AssignmentCase{"everyLetterUpToZ", 5, 26, {physical, physical, physical}, "DEFGH", false}),
        testing::Values(sim::DosVersion{3, 30}, sim::DosVersion{6, 22})),
    [](const testing::TestParamInfo<std::tuple<AssignmentCase, sim::DosVersion>>& info) {
        // googletest requires unique test names, and each assignment case occurs once per version,
        // so the version is appended.
        return std::string(std::get<0>(info.param).name) + "_" + driver::versionName(std::get<1>(info.param));
    });

// ---- The bytes of a taken entry ----------------------------------------------------------

class TakenEntry : public testing::TestWithParam<sim::DosVersion> {};

TEST_P(TakenEntry, HoldsExactlyTheFieldsOfARedirectedDriveAndNothingElseChanges)
{
    const bool dos3 = GetParam().major == 3;
    const uint16_t entrySize = dos3 ? 0x51 : 0x58;
    // E: is in use between the free D: and F:, so the two volumes take entries that are not
    // neighbours and F: receives volume 1, a number that shows up in the bytes.
    sim::SimulatedPc pc(dosConfig(GetParam(), 6, {physical, physical, physical, 0, physical}));
    testdisks::attach(pc, testdisks::smallVolumes(2));
    const FarPtr d = pc.dos().cdsAddress(3), f = pc.dos().cdsAddress(5);
    ASSERT_EQ(f.offset - d.offset, 2 * entrySize);
    // Kept from before the run because some bytes of the entry belong to DOS and must come through
    // unchanged.
    const std::vector<uint8_t> fBefore = pc.memory().bytes(f, entrySize);

    Installation i = install(pc);
    ASSERT_TRUE(i.run.resident);

    std::vector<uint8_t> bytes = pc.memory().bytes(f, entrySize);
    // The path field fills the first 43h bytes, and everything after the root path must be zero.
    // The pieces appended below bring the length to 43h + 8 + 2 + 4 = 51h, the whole of a DOS 3
    // entry.
    std::vector<uint8_t> expected(0x43, 0);
    expected[0] = 'F', expected[1] = ':', expected[2] = '\\';  // the drive's root, as FAT drives have it
    // Words are stored low byte first: 00 C0 is the flags value C000h, four zero bytes follow for
    // the pointer, and 01 00 is the volume number.
    for (uint8_t b : {0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}) expected.push_back(b);  // flags, dpb, volume 1
    expected.push_back(fBefore[0x4B]);  // the word at 4Bh is DOS's
    expected.push_back(fBefore[0x4C]);
    for (uint8_t b : {0x46, 0x53, 0x02, 0x00}) expected.push_back(b);        // tag 5346h, rootOffset 2
    // For DOS 3 the entry ends at 51h, so this range is empty and adds nothing.
    expected.insert(expected.end(), fBefore.begin() + 0x51, fBefore.end());  // DOS 5's bytes 51h-57h
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(pc.dos().readCds(3).redirectorData, 0);

    // Only the two entries' fields and the INT 2Fh vector changed.
    const sim::ByteRange vector2F{0x2F * 4, 4};
    // A change has to lie wholly inside one permitted range. The entry ranges are 51h bytes long
    // in both layouts, so a write to bytes 51h-57h of a DOS 5 entry would fail here.
    for (const sim::ByteRange& change : i.dosChanges) {
        SCOPED_TRACE(testing::PrintToString(change));
        bool inVector = change.begin >= vector2F.begin && change.end() <= vector2F.end();
        bool inEntry = false;
        for (FarPtr entry : {d, f}) {
            sim::ByteRange fields = sim::ByteRange::of(entry, 0x51);
            inEntry = inEntry || (change.begin >= fields.begin && change.end() <= fields.end());
        }
        EXPECT_TRUE(inVector || inEntry);
    }
}

INSTANTIATE_TEST_SUITE_P(Installer, TakenEntry, testing::Values(sim::DosVersion{3, 30}, sim::DosVersion{5, 0}),
                         [](const testing::TestParamInfo<sim::DosVersion>& info) {
                             return driver::versionName(info.param);
                         });

// An array that DOS keeps at the very end of a segment: the entry that would
// wrap around is not there, so nothing is written at the segment's start.
TEST(Installer, StopsAtAnEntryThatWouldWrapAroundItsSegment)
{
    sim::SimulatedPc pc(dosConfig({5, 0}, 5, {physical, physical, physical}));
    testdisks::attach(pc, testdisks::smallVolumes(2));
    // Entries A: to D: copied so that D: ends exactly at the segment's top.
    const FarPtr array = makeFarPtr(0x3000, 0x10000 - 4 * 0x58);
    // Four entries of 58h bytes take 160h, so the array starts at offset FEA0h and D: at FFA8h,
    // ending exactly at 10000h. The offset of E: would wrap to 0.
    for (uint16_t d = 0; d < 4; ++d) {
        std::vector<uint8_t> entry = pc.memory().bytes(pc.dos().cdsAddress(static_cast<uint8_t>(d)), 0x58);
        pc.memory().write(farAdvance(array, static_cast<uint16_t>(d * 0x58)), entry.data(), entry.size());
    }
    // Offset 16h of DOS's list of lists holds the far pointer to the CDS array, so the program now
    // finds the copy. LASTDRIVE is still 5, which by itself would allow E: to be used.
    pc.memory().writeFarPtr(farAdvance(pc.dos().listOfLists(), 0x16), array);

    Installation i = install(pc);
    // Guards the index below: size() is unsigned, and subtracting 2 from a shorter list would wrap
    // to a huge value.
    ASSERT_GE(i.lines.size(), 2u);
    EXPECT_EQ(i.lines[i.lines.size() - 2], "Mounting drive D:");
    EXPECT_EQ(i.lines.back(), lastDriveMessage);
    EXPECT_TRUE(i.run.resident);
    // D: is looked for in the moved array, 108h bytes past its start. Any change outside its
    // fields and the INT 2Fh vector fails, including one at the start of the segment.
    const sim::ByteRange d = sim::ByteRange::of(farAdvance(array, 3 * 0x58), 0x51), vector2F{0x2F * 4, 4};
    for (const sim::ByteRange& change : i.dosChanges)
        EXPECT_TRUE((change.begin >= d.begin && change.end() <= d.end()) ||
                    (change.begin >= vector2F.begin && change.end() <= vector2F.end()))
            << change;
}

}  // namespace
