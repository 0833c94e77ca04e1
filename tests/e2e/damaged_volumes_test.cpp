// Every damage flag of the image builder under FreeDOS in QEMU: MORVANE
// installs over disks holding one damaged volume per flag
// (testdisks::damageCatalogue()), then DIR of each drive's root and of its
// damaged directory, CD into it, TYPE and COPY of its damaged file, and
// after each of them a command on A:, which shows that DOS goes on working.
// Each command must show MORVANE's resident lines of the case and give DOS
// its answer (a whole listing or a part of it, a file read whole or not at
// all, "File not found"); a session that does not reach its end (a hang) is
// killed by the timeout and fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "damage_catalogue.h"
#include "dos_test_support.h"
#include "expected_listing.h"
#include "test_disks.h"

namespace {

using testdisks::DamageCase;
using testdisks::FileBytes;

const DamageCase& caseNamed(const std::string& name)
{
    for (const DamageCase& c : testdisks::damageCatalogue())
        if (c.name == name) return c;
    throw std::out_of_range("no damage case " + name);
}

std::vector<const DamageCase*> casesNamed(const std::vector<std::string>& names)
{
    std::vector<const DamageCase*> cases;
    for (const std::string& name : names) cases.push_back(&caseNamed(name));
    return cases;
}

// The names FreeCOM's DIR printed, as NAME.EXT.
std::vector<std::string> dirNames(const std::string& output)
{
    static const std::regex entry(R"(^(.{8}) (.{3}) +(<DIR>|[0-9,]+) +\d\d-\d\d-\d\d +\d{1,2}:\d\d[ap]$)");
    auto trimmed = [](std::string text) {
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    std::vector<std::string> names;
    for (const std::string& line : linesOf(output)) {
        std::smatch m;
        if (!std::regex_match(line, m, entry)) continue;
        std::string name = trimmed(m[1]), extension = trimmed(m[2]);
        names.push_back(extension.empty() ? name : name + "." + extension);
    }
    return names;
}

std::vector<std::string> namesOf(const std::vector<sim::DirLine>& lines)
{
    std::vector<std::string> names;
    for (const sim::DirLine& line : lines) names.push_back(line.name);
    return names;
}

// One drive's commands, each followed by the screen it left and a command
// on A:. Outputs go to A:\S.
struct DriveCommands {
    const DamageCase* damage;
    const mkhpfs::VolumeManifest* volume;
    char letter;
    std::string tag;  // short, for file names: "C" for drive C:

    std::string file(const std::string& what) const { return "S\\" + what + tag + ".TXT"; }
};

// A file the session left on the floppy, by its DOS name.
std::string floppy(const dosrun::Outcome& run, std::string dosName)
{
    std::replace(dosName.begin(), dosName.end(), '\\', '/');
    return run.floppyFile(dosName);
}

constexpr const char* aliveLine = "TYPE A:\\PING.TXT >> A:\\ALIVE.TXT";

void addCommand(std::vector<std::string>& batch, const std::string& command, const std::string& screenFile)
{
    batch.push_back("CLS");
    batch.push_back(command);
    batch.push_back("A:\\PROBE.COM SCREEN > A:\\" + screenFile);
    batch.push_back(aliveLine);
}

void addDriveCommands(std::vector<std::string>& batch, const DriveCommands& d)
{
    const std::string drive = std::string(1, d.letter) + ":";
    const std::string dir = drive + "\\" + d.damage->directory;
    const std::string file = drive + "\\" + d.damage->file;
    addCommand(batch, "DIR " + drive + "\\ > A:\\" + d.file("R"), d.file("RS"));
    addCommand(batch, "DIR " + dir + " > A:\\" + d.file("D"), d.file("DS"));
    addCommand(batch, "CD " + dir, d.file("CS"));
    batch.push_back("CD " + drive + " > A:\\" + d.file("C"));
    batch.push_back("CD " + drive + "\\");
    addCommand(batch, "TYPE " + file + " > A:\\" + d.file("T"), d.file("TS"));
    addCommand(batch, "COPY " + file + " A:\\S\\K" + d.tag + ".BIN > A:\\" + d.file("K"), d.file("KS"));
}

constexpr int commandsPerDrive = 5;

void expectDrive(const dosrun::Outcome& run, const DriveCommands& d)
{
    const DamageCase& c = *d.damage;
    SCOPED_TRACE(c.damage + " on " + std::string(1, d.letter) + ":");
    const std::vector<std::string> none;
    EXPECT_EQ(dirNames(floppy(run, d.file("R"))), namesOf(testdisks::expectedListing(*d.volume, "", 0x31)));
    EXPECT_EQ(residentLines(floppy(run, d.file("RS"))), none) << "DIR of the root";

    const std::vector<std::string> whole =
        namesOf(testdisks::expectedListing(*d.volume, testdisks::manifestPath(c.directory), 0x31));
    EXPECT_EQ(testdisks::listingMismatch(c.answers.listing, dirNames(floppy(run, d.file("D"))), whole), "");
    EXPECT_EQ(residentLines(floppy(run, d.file("DS"))), c.answers.dirLines) << "DIR";

    EXPECT_EQ(linesOf(floppy(run, d.file("C"))),
              std::vector<std::string>{std::string(1, d.letter) + ":\\" + c.directory});
    EXPECT_EQ(residentLines(floppy(run, d.file("CS"))), none) << "CD";

    const mkhpfs::FileRecord& record = *d.volume->file(testdisks::manifestPath(c.file));
    const std::vector<uint8_t> content = record.expectedContent();
    const std::string typed = floppy(run, d.file("T"));
    const std::string copied = floppy(run, "S\\K" + d.tag + ".BIN");
    switch (c.answers.file) {
    case FileBytes::whole:
        EXPECT_EQ(copied, std::string(content.begin(), content.end())) << "COPY";
        if (record.content == mkhpfs::ContentKind::text) {
            EXPECT_EQ(typed, std::string(content.begin(), content.end())) << "TYPE";
        }
        break;
    case FileBytes::none:
        EXPECT_EQ(typed, "") << "TYPE";
        EXPECT_EQ(copied, "") << "COPY makes an empty file";
        break;
    case FileBytes::notFound:
        EXPECT_EQ(typed, "") << "TYPE";
        EXPECT_EQ(copied, "") << "COPY makes no file";
        break;
    }
    EXPECT_EQ(residentLines(floppy(run, d.file("TS"))), c.answers.fileLines) << "TYPE";
    // FreeCOM's COPY gets the source's attributes before it opens it; a file
    // that cannot be found is looked up by two of its requests before COPY
    // gives up, and each shows the lines.
    std::vector<std::string> copyLines = c.answers.fileLines;
    if (c.answers.file == FileBytes::notFound)
        copyLines.insert(copyLines.end(), c.answers.fileLines.begin(), c.answers.fileLines.end());
    EXPECT_EQ(residentLines(floppy(run, d.file("KS"))), copyLines) << "COPY";
}

struct SessionPlan {
    std::shared_ptr<const mkhpfs::BuildResult> built;  // one disk per group of cases
    dosrun::Session session;
    std::vector<DriveCommands> drives;
    int aliveCommands = 0;
};

// Disks of the given groups of cases; MORVANE takes C: and on for the
// mounted volumes, in the order discovery meets them.
SessionPlan planSession(const std::vector<std::vector<std::string>>& groups)
{
    SessionPlan plan;
    std::string description;
    for (size_t g = 0; g < groups.size(); ++g)
        description += testdisks::damagedDisk("damaged" + std::to_string(g), casesNamed(groups[g]));
    plan.built = testdisks::build(description);
    dosrun::Session& s = plan.session;
    s.files = {{morvaneExePath(), "MORVANE.EXE"}};
    for (size_t g = 0; g < groups.size(); ++g) s.disks.push_back(hardDiskOf(*plan.built, g));
    s.configLines = {"LASTDRIVE=Z"};
    s.timeoutSeconds = 240;
    s.commands = {"ECHO alive> A:\\PING.TXT",
                  "MD A:\\S",
                  "CLS",
                  "A:\\MORVANE.EXE > A:\\INSTALL.TXT",
                  "A:\\PROBE.COM SCREEN > A:\\S\\INSTALL.TXT",
                  aliveLine};
    plan.aliveCommands = 1;
    char letter = 'C';
    for (const mkhpfs::VolumeManifest& volume : plan.built->manifest.volumes) {
        const DamageCase& c = caseNamed(volume.name);
        if (!c.answers.mounted) continue;
        DriveCommands d{&c, &volume, letter, std::string(1, letter)};
        addDriveCommands(s.commands, d);
        plan.drives.push_back(d);
        plan.aliveCommands += commandsPerDrive;
        ++letter;
    }
    return plan;
}

// MORVANE.EXE's messages for each partition, and the resident lines of the
// installation, in disk order.
void expectInstallation(const dosrun::Outcome& run, const SessionPlan& plan)
{
    const std::vector<std::string> output = linesOf(floppy(run, "INSTALL.TXT"));
    std::vector<std::string> installLines;
    for (size_t v = 0; v < plan.built->manifest.volumes.size(); ++v) {
        const mkhpfs::VolumeManifest& volume = plan.built->manifest.volumes[v];
        const DamageCase& c = caseNamed(volume.name);
        SCOPED_TRACE(c.damage);
        char drive[8];
        std::snprintf(drive, sizeof drive, "%xh", 0x80 + volume.disk);
        const std::string driveLine =
            std::string("Drive ") + drive + ": HPFS partition at sector " + std::to_string(volume.start) + ".";
        auto at = std::find(output.begin(), output.end(), driveLine);
        EXPECT_EQ(at != output.end(), c.answers.found);
        if (at != output.end()) {
            std::vector<std::string> after(at + 1, output.end());
            after.resize(std::min(after.size(), c.answers.installMessages.size()));
            EXPECT_EQ(after, c.answers.installMessages);
        }
        if (c.answers.noTableMessage) {
            const std::string table = std::string("Error: There is no partition table at disk ") + drive + ", sector ";
            EXPECT_TRUE(std::any_of(output.begin(), output.end(),
                                    [&table](const std::string& line) { return line.rfind(table, 0) == 0; }));
        }
        installLines.insert(installLines.end(), c.answers.installLines.begin(), c.answers.installLines.end());
    }
    std::vector<std::string> shown = residentLines(floppy(run, "S\\INSTALL.TXT"));
    std::sort(shown.begin(), shown.end());
    std::sort(installLines.begin(), installLines.end());
    EXPECT_EQ(shown, installLines);
}

void runPlan(const SessionPlan& plan)
{
    dosrun::Outcome run = dosrun::runSession(plan.session);
    ASSERT_TRUE(run.batchCompleted()) << run.summary();
    expectInstallation(run, plan);
    for (const DriveCommands& d : plan.drives) expectDrive(run, d);
    EXPECT_EQ(linesOf(floppy(run, "ALIVE.TXT")),
              std::vector<std::string>(static_cast<size_t>(plan.aliveCommands), "alive"))
        << "DOS answered a command on A: after every command on MORVANE's drives";
}

// The sessions' disks: one group of cases per disk.
const std::vector<std::vector<std::string>> mountSession = {
    {"bootsig", "supersig", "sparesig", "lowercase", "extsig", "bytesect", "hotfix", "superread", "dirty", "sparedn",
     "nonzero", "bitmapzero"},
    {"nosig", "extloop", "tableread"},
};
const std::vector<std::vector<std::string>> nodeSession = {
    {"fnodesig", "fnoderead", "dataread", "anodesig", "anodeself", "anoderead", "branchloop", "usedfnode", "usedanode",
     "dirfnode", "dnodesig", "dnoderead", "dnodeself", "downloop", "firstfree", "pastend", "lengthzero"},
};

}  // namespace

// The volumes refused at mount, those accepted with a warning or a bad
// bitmap pointer, and the partition tables that hide or repeat a volume.
TEST(DamagedVolumesUnderFreeDos, MountChecksAndPartitionTables)
{
    SKIP_WITHOUT_DOS();
    runPlan(planSession(mountSession));
}

// Damaged FileNodes, AllocationNodes and DirectoryNodes, one volume each.
TEST(DamagedVolumesUnderFreeDos, DamagedNodesOfFilesAndDirectories)
{
    SKIP_WITHOUT_DOS();
    runPlan(planSession(nodeSession));
}

// Every case of the catalogue is in exactly one of the sessions.
TEST(DamagedVolumesUnderFreeDos, TheSessionsHoldEveryCaseOnce)
{
    std::vector<std::string> inSessions;
    for (const auto* session : {&mountSession, &nodeSession})
        for (const std::vector<std::string>& group : *session)
            inSessions.insert(inSessions.end(), group.begin(), group.end());
    std::vector<std::string> catalogue;
    for (const DamageCase& c : testdisks::damageCatalogue()) catalogue.push_back(c.name);
    std::sort(inSessions.begin(), inSessions.end());
    std::sort(catalogue.begin(), catalogue.end());
    EXPECT_EQ(inSessions, catalogue);
}
