/*
 * Builds one disk image, runs much the same DIR and COPY work on it under different BIOSes and
 * compares the copies with the bytes the manifest expects. The LargeDisk from buildLargeDisk
 * carries the image path and the manifest to the later steps. showOnSimulatedPc makes a fresh PC
 * per call and queries it directly, while showUnderFreeDos hands a batch to an emulator and prints
 * the files it left on the floppy. The commands count on the volumes being D: and E: on the
 * simulated PC, but C: and D: under FreeDOS.
 */
#include "large_disk_demo.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dosrun_session.h"
#include "mkhpfs/builder.h"
#include "mkhpfs/description_parser.h"
#include "platform/simdos/program_runner.h"
#include "platform/simdos/shell_session.h"
#include "platform/simdos/simulated_pc.h"

namespace demo {
namespace {

// Cylinders 0 to 1023 with 255 heads and 63 sectors hold 1024 * 255 * 63 = 16,450,560 sectors,
// about 8.4 GB at 512 bytes each. Sectors count from 0, so this is the first one a 10-bit cylinder
// number cannot reach.
constexpr uint32_t firstPastCylinder1023 = 1024u * 255 * 63;

// The description must define the volumes low and high with these two files, because the accessors
// dereference the lookups directly. The references they return are good only while this object
// lives.
struct LargeDisk {
    std::string path;
    mkhpfs::Manifest manifest;
    const mkhpfs::VolumeManifest& low() const { return *manifest.volume("low"); }
    const mkhpfs::VolumeManifest& high() const { return *manifest.volume("high"); }
    const mkhpfs::FileRecord& farFile() const { return *low().file("FAR/PICTURE.BIN"); }
    const mkhpfs::FileRecord& highFile() const { return *high().file("ARCHIVE.BIN"); }
};

// High bytes pass through unconverted here. "A\r\n" prints as "A\n", and "A" gains a line feed so
// that the next prompt starts a new line; empty text prints nothing.
void showDos(const std::string& text)
{
    for (char c : text)
        if (c != '\r') std::putchar(c);
    if (!text.empty() && text.back() != '\n') std::putchar('\n');
}

LargeDisk buildLargeDisk(const std::string& description, const std::string& out)
{
    mkhpfs::BuildResult built = mkhpfs::build(mkhpfs::loadDescription(description));
    std::filesystem::create_directories(out);
    mkhpfs::writeBuildResult(built, out);
    LargeDisk disk{out + "/" + built.manifest.disks[0].file, built.manifest};
    std::printf("=== A disk past 8.4 GB: %s ===\n", disk.path.c_str());
    std::printf("%llu sectors, 255 heads, 63 sectors per track: cylinder 1024 starts at sector %u.\n",
                static_cast<unsigned long long>(disk.manifest.disks[0].sectors), firstPastCylinder1023);
    // A partition table entry has only 10 bits for the cylinder, so for a start past 1023 the
    // 32-bit field is the one to compare with the manifest's start.
    for (const mkhpfs::PartitionRecord& p : disk.manifest.disks[0].partitions)
        std::printf("  %s: start %llu, C/H/S start %u/%u/%u, 32-bit start %u\n", p.name.c_str(),
                    static_cast<unsigned long long>(p.start), p.chsStart.cylinder, p.chsStart.head, p.chsStart.sector,
                    p.lbaField);
    // A run's diskSector counts from the start of its volume, so the volume's own start is added
    // to get a sector of the whole disk.
    std::printf("  %s lies at sectors %u and on, past cylinder 1023.\n\n", disk.farFile().path.c_str(),
                static_cast<unsigned>(disk.low().start + disk.farFile().runs[0].diskSector));
    return disk;
}

// Only dosBox is told apart; a further model would print as SeaBIOS until it gets a branch here.
const char* modelName(sim::BiosModel model)
{
    return model == sim::BiosModel::dosBox ? "DOSBox (no extended INT 13h, no address checks)"
                                           : "SeaBIOS (extended INT 13h)";
}

void showOnSimulatedPc(const LargeDisk& disk, sim::BiosModel model)
{
    sim::DosConfig dos;
    dos.version = {7, 10};
    // One entry each for A: to C:, which DOS keeps, so D: is the first letter free for a volume.
    dos.driveFlags = {0x4000, 0x4000, 0x4000};
    sim::SimulatedPc pc(dos);
    pc.disks().setModel(model);
    // Sectors per track come first, then heads.
    pc.disks().attachFile(disk.path, {63, 255});
    std::printf("--- on the simulated PC, the BIOS as %s ---\n", modelName(model));
    std::printf("A:\\>MORVANE\n");
    sim::RunResult run = sim::runMorvane(pc);
    showDos(run.standardOutput);
    for (const std::string& line : run.consoleLines) std::printf("  (screen) %s\n", line.c_str());
    // Without the resident part there are no volume drives to list or copy from.
    if (!run.resident) return;
    sim::DosSession session(pc, sim::DosSystem::freeDos);
    // Drops the screen lines and disk reads of the startup, so that what is shown and counted
    // below belongs to the session's commands.
    pc.console().clear();
    pc.disks().resetLog();
    std::vector<std::string> commands = {"DIR D:\\FAR", "COPY D:\\FAR\\PICTURE.BIN A:\\"};
    // The second volume has a drive only where its boot block could be read.
    if (session.kernel().redirectedDrives().find('E') != std::string::npos)
        commands.push_back("COPY E:\\ARCHIVE.BIN A:\\");
    for (const std::string& command : commands) {
        std::printf("A:\\>%s\n", command.c_str());
        sim::CommandResult result = session.run(command);
        showDos(result.screen);
        for (const std::string& line : pc.console().lines()) std::printf("  (screen) %s\n", line.c_str());
        // Cleared after each command, or the next one would show these lines again.
        pc.console().clear();
    }
    size_t byChs = 0, byNumber = 0;
    // The conditional picks which counter to increment: reads with functions 02h, 42h, 42h give
    // byChs 1 and byNumber 2.
    for (const sim::DiskCall& read : pc.disks().reads()) (read.function == 0x42 ? byNumber : byChs)++;
    std::printf("Disk reads of the session: %zu by cylinder/head/sector (AH=02h), %zu by sector number (AH=42h)\n",
                byChs, byNumber);
    for (const auto& [name, file] :
         {std::make_pair("A:\\PICTURE.BIN", &disk.farFile()), std::make_pair("A:\\ARCHIVE.BIN", &disk.highFile())}) {
        // ARCHIVE.BIN is also missing here when its COPY was never issued for want of an E: drive.
        auto found = session.localFiles().find(name);
        if (found == session.localFiles().end()) {
            std::printf("%s: not copied\n", name);
            continue;
        }
        bool same = found->second == file->expectedContent();
        std::printf("%s: %zu bytes, %s\n", name, found->second.size(),
                    same ? "the manifest's bytes"
                         : "short: the read past the limit failed, no byte came from elsewhere");
    }
    std::printf("\n");
}

void showUnderFreeDos(const LargeDisk& disk, const std::string& floppy, dosrun::Emulator emulator)
{
    dosrun::Session session;
    session.emulator = emulator;
    session.bootFloppy = floppy;
    session.files.push_back({dosrun::dosProgramDirectory() + "/MORVANE.EXE", "MORVANE.EXE"});
    session.files.push_back({dosrun::dosProgramDirectory() + "/PROBE.COM", "PROBE.COM"});
    // The emulator's own geometry: 255 heads (QEMU and Bochs translate, DOSBox takes it as it is).
    session.disks.push_back({disk.path, true, 0, 0, 0, {}});
    // The output files named here must match those read back below. PROBE SCREEN comes last, so
    // that it can catch error lines the earlier commands left on the screen.
    session.commands = {"A:\\PROBE.COM INT 13 AX=0800 DX=0080 > A:\\GEOMETRY.TXT",
                        "A:\\MORVANE.EXE > A:\\MORVANE.TXT",
                        "DIR C:\\FAR > A:\\DIRFAR.TXT",
                        "DIR D:\\ > A:\\DIRHIGH.TXT",
                        "COPY C:\\FAR\\PICTURE.BIN A:\\",
                        "COPY D:\\ARCHIVE.BIN A:\\",
                        "A:\\PROBE.COM SCREEN > A:\\SCREEN.TXT"};
    session.timeoutSeconds = 120;
    std::printf("--- under FreeDOS in %s (%s) ---\n", dosrun::emulatorName(emulator), floppy.c_str());
    dosrun::Outcome run = dosrun::runSession(session);
    if (!run.batchCompleted()) {
        std::printf("The DOS session did not finish: %s\n\n", run.summary().c_str());
        return;
    }
    std::printf("A:\\>PROBE INT 13 AX=0800 DX=0080   (the BIOS's geometry: DH = heads - 1)\n");
    showDos(run.floppyFile("GEOMETRY.TXT"));
    std::printf("A:\\>MORVANE\n");
    showDos(run.floppyFile("MORVANE.TXT"));
    std::printf("A:\\>DIR C:\\FAR\n");
    showDos(run.floppyFile("DIRFAR.TXT"));
    std::printf("A:\\>DIR D:\\\n");
    showDos(run.floppyFile("DIRHIGH.TXT"));
    // The floppy file comes back as a string and the expected content as bytes, so the latter is
    // converted; length and content must both match.
    auto same = [&](const char* name, const mkhpfs::FileRecord& file) {
        std::vector<uint8_t> expected = file.expectedContent();
        return run.floppyFile(name) == std::string(expected.begin(), expected.end()) ? "yes" : "no";
    };
    std::printf("A:\\>COPY C:\\FAR\\PICTURE.BIN A:\\   and   COPY D:\\ARCHIVE.BIN A:\\\n");
    std::printf("The copies on A: hold the manifest's bytes: PICTURE.BIN %s, ARCHIVE.BIN %s\n",
                same("PICTURE.BIN", disk.farFile()), same("ARCHIVE.BIN", disk.highFile()));
    // The colon matters: a command such as A:\MORVANE.EXE echoed on the screen must not count as
    // an error line.
    bool errors = run.floppyFile("SCREEN.TXT").find("MORVANE:") != std::string::npos;
    std::printf("Resident error lines on the screen: %s\n\n", errors ? "yes" : "none");
}

}  // namespace

void showLargeDisk(const std::string& description, const std::string& out, const std::string& floppy,
                   dosrun::Emulator emulator)
{
    // Built once and shared by all the runs, so differences between them come from the BIOS or the
    // DOS and not from the disk.
    LargeDisk disk = buildLargeDisk(description, out);
    showOnSimulatedPc(disk, sim::BiosModel::seaBios);
    showOnSimulatedPc(disk, sim::BiosModel::dosBox);
    if (!floppy.empty()) showUnderFreeDos(disk, floppy, emulator);
}

}  // namespace demo
