// Every damage flag of the image builder, each on a disk of its own, through
// the simulated DOS as a user meets it: MORVANE's installation messages and
// resident lines, then DIR of the root and of the damaged directory, CD into
// it, TYPE and COPY of the damaged file, each with the resident lines it
// shows and the answer DOS gets (testdisks::damageCatalogue() holds them).
// The same cases run under FreeDOS in tests/e2e.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "damage_catalogue.h"
#include "expected_listing.h"
#include "mkhpfs/content.h"
#include "mkhpfs/damage.h"
#include "platform/heap.h"
#include "platform/simdos/dir_command.h"
#include "platform/simdos/dos_kernel.h"
#include "platform/simdos/dos_shell.h"
#include "platform/simdos/program_runner.h"
#include "test_disks.h"

namespace {

using testdisks::DamageCase;
using testdisks::FileBytes;

// Splits at LF and drops one CR before it. Blank lines stay, but a newline at the end of the text
// adds no empty last line: "a\r\n\r\nb" gives "a", "", "b".
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then lands one past the
        // size, which ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The console lines since the last call.
class ConsoleLines {
public:
    // Starting at the present line count keeps whatever was printed before construction out of the
    // first next().
    explicit ConsoleLines(sim::SimulatedPc& pc) : pc_(pc), seen_(pc.console().lines().size()) {}
    std::vector<std::string> next()
    {
        // seen_ is an index into this list, so the slice below holds only while the console's list
        // never gets shorter.
        const std::vector<std::string> all = pc_.console().lines();
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

private:
    // Held by reference: the PC must outlive this object.
    sim::SimulatedPc& pc_;
    size_t seen_;
};

// Keeps the order, so comparing two results checks the sequence of entries as well as their names.
std::vector<std::string> namesOf(const std::vector<sim::DirLine>& lines)
{
    std::vector<std::string> names;
    for (const sim::DirLine& line : lines) names.push_back(line.name);
    return names;
}

void expectInstallation(const DamageCase& c, const mkhpfs::BuildResult& built, const sim::RunResult& run)
{
    const mkhpfs::VolumeManifest& volume = built.manifest.volumes.at(0);
    const std::vector<std::string> output = linesOf(run.standardOutput);
    const std::string driveLine = "Drive 80h: HPFS partition at sector " + std::to_string(volume.start) + ".";
    auto at = std::find(output.begin(), output.end(), driveLine);
    // Checked both ways: a case whose partition must not be found fails if the line appears.
    EXPECT_EQ(at != output.end(), c.answers.found) << run.standardOutput;
    if (at != output.end()) {
        std::vector<std::string> after(at + 1, output.end());
        // Cuts the output to as many lines as the case expects, so later text is not compared.
        // With two expected and five present, the first two count; with one present, min leaves
        // one instead of padding with an empty line, and the comparison fails.
        after.resize(std::min(after.size(), c.answers.installMessages.size()));
        EXPECT_EQ(after, c.answers.installMessages) << run.standardOutput;
    }
    if (c.answers.noTableMessage) {
        const mkhpfs::PartitionRecord& table = built.manifest.disks.at(0).partitions.at(0);
        const std::string message =
            "Error: There is no partition table at disk 80h, sector " + std::to_string(table.start) + ".";
        // This message may stand anywhere in the output, unlike those tied to the drive line.
        EXPECT_NE(std::find(output.begin(), output.end(), message), output.end()) << run.standardOutput;
    }
    EXPECT_EQ(run.consoleLines, c.answers.installLines);
    EXPECT_EQ(run.resident, c.answers.mounted);
}

void expectFile(const DamageCase& c, const mkhpfs::VolumeManifest& volume, const sim::FileTransfer& transfer)
{
    const mkhpfs::FileRecord* record = volume.file(testdisks::manifestPath(c.file));
    // A failed ASSERT leaves this helper only; the calling test goes on. It guards the use of
    // record below.
    ASSERT_NE(record, nullptr);
    switch (c.answers.file) {
    case FileBytes::whole:
        EXPECT_FALSE(transfer.failed());
        EXPECT_EQ(transfer.bytes, record->expectedContent());
        break;
    case FileBytes::none:
        // The open works and no byte arrives; whether the transfer as a whole counts as failed is
        // left open.
        EXPECT_TRUE(transfer.open.succeeded());
        EXPECT_TRUE(transfer.bytes.empty());
        break;
    case FileBytes::notFound:
        EXPECT_TRUE(transfer.open.failed);
        // 2 is DOS's "file not found".
        EXPECT_EQ(transfer.open.error, 2);
        break;
    }
}

TEST(DamagedVolumes, EveryDamageFlagGivesItsAnswerThroughDos)
{
    for (const DamageCase& c : testdisks::damageCatalogue()) {
        SCOPED_TRACE(c.damage);
        // A new disk and a new PC for each case, so no case sees state left by the one before.
        auto built = testdisks::build(testdisks::damagedDisk(c));
        sim::DosConfig dos;
        dos.lastDrive = 8;
        sim::SimulatedPc pc(dos);
        testdisks::attach(pc, built);
        const sim::RunResult run = sim::runMorvane(pc);
        expectInstallation(c, *built, run);
        // Without a resident driver there is no drive to ask, so such a case ends with its
        // installation checks.
        if (!run.resident) continue;

        const mkhpfs::VolumeManifest& volume = built->manifest.volumes.at(0);
        sim::DosKernel kernel(pc);
        // Made after the installation, whose console lines expectInstallation() has already
        // compared.
        ConsoleLines lines(pc);
        const sim::DirListing root = sim::dirCommand(kernel, "C:\\");
        EXPECT_EQ(namesOf(root.entries), namesOf(testdisks::expectedListing(volume, "", sim::dirAttributes)));
        EXPECT_EQ(lines.next(), std::vector<std::string>{}) << "the root is sound";

        const sim::DirListing listing = sim::dirCommand(kernel, "C:\\" + c.directory);
        // The helper answers with a text, and an empty one means that the listing fits what the
        // case allows against the manifest's entries.
        EXPECT_EQ(testdisks::listingMismatch(c.answers.listing, namesOf(listing.entries),
                                             namesOf(testdisks::expectedListing(
                                                 volume, testdisks::manifestPath(c.directory), sim::dirAttributes))),
                  "");
        EXPECT_EQ(lines.next(), c.answers.dirLines) << "DIR";

        // Entering the damaged directory must succeed and print nothing, even where DIR shows
        // lines.
        EXPECT_TRUE(kernel.changeDirectory("C:\\" + c.directory).succeeded());
        // The CDS array counts from A: as 0, so 2 is C:.
        EXPECT_EQ(pc.dos().readCds(2).path(), "C:\\" + c.directory);
        EXPECT_TRUE(kernel.changeDirectory("C:\\").succeeded());
        EXPECT_EQ(lines.next(), std::vector<std::string>{}) << "CD";

        expectFile(c, volume, sim::typeFile(kernel, "C:\\" + c.file, 3));
        EXPECT_EQ(lines.next(), c.answers.fileLines) << "TYPE";
        // FreeCOM's COPY asks for the source's attributes before it opens it,
        // so its lines are those of that lookup, then TYPE's.
        kernel.getAttributes("C:\\" + c.file);
        // Taking the lookup's lines here also moves the reader past them, so the check after COPY
        // sees only COPY's own.
        std::vector<std::string> copyLines = lines.next();
        copyLines.insert(copyLines.end(), c.answers.fileLines.begin(), c.answers.fileLines.end());
        expectFile(c, volume, sim::copyFile(kernel, "C:\\" + c.file, 4));
        EXPECT_EQ(lines.next(), copyLines) << "COPY";
        // Checked after the failing requests too: an error path that kept a block would show here.
        EXPECT_EQ(heap::liveBlockCount(), 0);
    }
}

// Every flag the builder has is among the cases.
TEST(DamagedVolumes, TheCasesCoverEveryFlagOfTheBuilder)
{
    // A copy, because the table flags are appended to it.
    std::vector<std::string> flags = mkhpfs::volumeDamageFlags();
    const std::vector<std::string>& tables = mkhpfs::tableDamageFlags();
    flags.insert(flags.end(), tables.begin(), tables.end());
    for (const std::string& flag : flags) {
        SCOPED_TRACE(flag);
        // Each builder flag needs at least one case; several cases may share a flag.
        EXPECT_TRUE(std::any_of(testdisks::damageCatalogue().begin(), testdisks::damageCatalogue().end(),
                                [&flag](const DamageCase& c) { return c.flag == flag; }));
    }
}

}  // namespace
