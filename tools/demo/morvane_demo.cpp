// morvane-demo: the main job. Builds the sample disks, runs MORVANE on the
// simulated PC over them and shows what a DOS user would see; then, when a
// DOS boot floppy and QEMU are at hand, does the same under that DOS.
//
//   morvane-demo [--sample FILE] [--out DIR] [--floppy IMAGE] [--no-qemu]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos_session.h"
#include "mkhpfs/builder.h"
#include "mkhpfs/description_parser.h"
#include "platform/host/dos_kernel.h"
#include "platform/host/program_runner.h"
#include "platform/host/simulated_pc.h"

namespace {

struct Options {
    std::string sample = MORVANE_SOURCE_DIR "/samples/sample.hpfs";
    std::string out = MORVANE_BINARY_DIR "/sample";
    std::string floppy;
    bool qemu = true;
};

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--sample" && hasValue) options.sample = argv[++i];
        else if (a == "--out" && hasValue) options.out = argv[++i];
        else if (a == "--floppy" && hasValue) options.floppy = argv[++i];
        else if (a == "--no-qemu") options.qemu = false;
        else return false;
    }
    return true;
}

// DOS text as a terminal shows it: CR LF becomes a line feed.
void show(const std::string& dosText)
{
    for (char c : dosText)
        if (c != '\r') std::putchar(c);
}

std::string registerLine(const sim::CpuRegisters& r)
{
    char line[128];
    std::snprintf(line, sizeof line, "AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X DS=%04X ES=%04X CF=%u\n", r.ax,
                  r.bx, r.cx, r.dx, r.si, r.di, r.ds, r.es, r.flags & 1u);
    return line;
}

struct SampleDisks {
    std::vector<std::string> paths;
    mkhpfs::Manifest manifest;
};

SampleDisks buildSample(const Options& options)
{
    mkhpfs::BuildResult built = mkhpfs::build(mkhpfs::loadDescription(options.sample));
    std::filesystem::create_directories(options.out);
    mkhpfs::writeBuildResult(built, options.out);
    SampleDisks disks{{}, built.manifest};
    std::printf("Sample disks from %s:\n", options.sample.c_str());
    for (const mkhpfs::DiskManifest& d : built.manifest.disks) {
        disks.paths.push_back(options.out + "/" + d.file);
        std::printf("  %s: %llu sectors, %u heads, %u sectors per track, %zu partitions\n", disks.paths.back().c_str(),
                    static_cast<unsigned long long>(d.sectors), d.heads, d.sectorsPerTrack, d.partitions.size());
    }
    std::printf("\n");
    return disks;
}

// ---- Drive letters and a refused write -----------------------------------------------

// LASTDRIVE=H with C: as DOS's own drive (the FAT partition), as under FreeDOS.
constexpr uint8_t demoLastDrive = 8;
const char* const demoLastDriveLine = "LASTDRIVE=H";

// The drives MORVANE took, read back from DOS's CDS entries.
void showTakenDrives(sim::SimulatedPc& pc, const mkhpfs::Manifest& manifest)
{
    std::printf("Drives MORVANE took (CDS tag 5346h):\n");
    for (uint8_t drive = 0; drive < pc.dos().lastDrive(); ++drive) {
        sim::CdsEntry e = pc.dos().readCds(drive);
        if (e.redirectorTag != 0x5346) continue;
        const mkhpfs::VolumeManifest& v = manifest.volumes.at(e.redirectorData);
        std::printf("  %c:  volume %-9s label %-9s path \"%s\", flags %04Xh\n", 'A' + drive, v.name.c_str(),
                    v.label ? v.label->c_str() : "(none)", e.path().c_str(), e.driveFlags);
    }
}

// Writes as DOS makes them on the first drive MORVANE took.
void showRefusedWrites(sim::SimulatedPc& pc)
{
    sim::DosKernel kernel(pc);
    std::string drives = kernel.redirectedDrives();
    if (drives.empty()) return;
    const std::string d(1, drives[0]);
    struct Attempt {
        std::string command;
        sim::DosReply reply;
    };
    Attempt attempts[] = {
        {"MD " + d + ":\\NEWDIR", kernel.makeDirectory(d + ":\\NEWDIR")},
        {"DEL " + d + ":\\README.TXT", kernel.deleteFile(d + ":\\README.TXT")},
        {"COPY A:\\X.TXT " + d + ":\\", kernel.createFile(d + ":\\X.TXT", 5)},
    };
    for (const Attempt& a : attempts) {
        std::printf("A:\\>%s\n", a.command.c_str());
        const sim::RedirectorResult& call = a.reply.calls.at(0);
        std::printf("  INT 2Fh AX=%04Xh -> %s, AX=%04Xh: %s\n", call.sent.ax, call.carry() ? "carry set" : "carry clear",
                    call.ax(), a.reply.failed && a.reply.error == 5 ? "access denied" : "NOT REFUSED");
    }
    std::printf("\n");
}

// The same on FreeDOS: DOS's answers as a program sees them, and the shell's.
const std::vector<std::string> writeAttemptCommands = {
    "A:\\PROBE.COM INT 21 AX=3900 STR=D:\\NEWDIR > A:\\MKDIR.TXT",
    "CLS", "MD D:\\NEWDIR", "A:\\PROBE.COM SCREEN > A:\\MD.TXT",
    "A:\\PROBE.COM CDS 3 > A:\\CDS.TXT",
};

void showWriteAttemptsUnderQemu(const dosrun::Outcome& run)
{
    std::printf("A:\\>PROBE CDS 3   (the CDS entry of D:)\n");
    show(run.floppyFile("CDS.TXT"));
    std::printf("A:\\>PROBE INT 21 AX=3900 STR=D:\\NEWDIR   (make directory)\n");
    show(run.floppyFile("MKDIR.TXT"));
    std::printf("A:\\>MD D:\\NEWDIR\n");
    show(run.floppyFile("MD.TXT"));
}

void runOnSimulatedPc(const SampleDisks& disks)
{
    sim::DosConfig dos;
    dos.version = {7, 10};
    dos.lastDrive = demoLastDrive;
    dos.driveFlags = {0x4000, 0x4000, 0x4000};
    sim::SimulatedPc pc(dos);
    for (size_t i = 0; i < disks.paths.size(); ++i) {
        const mkhpfs::DiskManifest& d = disks.manifest.disks[i];
        pc.disks().attachFile(disks.paths[i], {static_cast<uint8_t>(d.sectorsPerTrack), d.heads});
    }
    std::printf("=== The simulated PC: DOS 7.10, %zu hard disks, %s, C: DOS's own ===\n", disks.paths.size(),
                demoLastDriveLine);
    std::printf("A:\\>MORVANE\n");
    sim::RunResult run = sim::runMorvane(pc);
    show(run.standardOutput);
    for (const std::string& line : run.consoleLines) std::printf("%s\n", line.c_str());
    if (run.resident) std::printf("(exit code %d, resident: %Xh paragraphs kept)\n", run.exitCode, run.paragraphsKept);
    else std::printf("(exit code %d, not resident)\n", run.exitCode);
    std::printf("A:\\>PROBE INT 2F AX=1100\n");
    sim::CpuRegisters check{};
    check.ax = 0x1100;
    pc.interrupt(0x2F, check);
    std::printf("%s\n", registerLine(check).c_str());
    showTakenDrives(pc, disks.manifest);
    showRefusedWrites(pc);
}

void runUnderQemu(const Options& options, const SampleDisks& disks)
{
    std::string floppy = options.floppy.empty() ? dosrun::findBootFloppy() : options.floppy;
    if (!options.qemu) return;
    if (floppy.empty() || !dosrun::missingTools().empty()) {
        std::printf("(No DOS boot floppy or no QEMU/mtools here: the FreeDOS part is left out.)\n");
        return;
    }
    dosrun::Session session;
    session.bootFloppy = floppy;
    session.files.push_back({dosrun::dosProgramDirectory() + "/MORVANE.EXE", "MORVANE.EXE"});
    for (size_t i = 0; i < disks.paths.size(); ++i) {
        const mkhpfs::DiskManifest& d = disks.manifest.disks[i];
        uint32_t cylinders = static_cast<uint32_t>(d.sectors / (static_cast<uint64_t>(d.heads) * d.sectorsPerTrack));
        session.disks.push_back({disks.paths[i], true, static_cast<uint16_t>(cylinders), d.heads, d.sectorsPerTrack});
    }
    session.commands = {"A:\\MORVANE.EXE > A:\\MORVANE.TXT", "A:\\PROBE.COM INT 2F AX=1100 > A:\\CHECK.TXT"};
    session.commands.insert(session.commands.end(), writeAttemptCommands.begin(), writeAttemptCommands.end());
    session.configLines = {demoLastDriveLine};
    std::printf("=== %s in QEMU, %s ===\n", floppy.c_str(), demoLastDriveLine);
    dosrun::Outcome run = dosrun::runSession(session);
    if (!run.batchCompleted()) {
        std::printf("The DOS session did not finish: %s\n", run.summary().c_str());
        return;
    }
    std::printf("A:\\>MORVANE\n");
    show(run.floppyFile("MORVANE.TXT"));
    std::printf("A:\\>PROBE INT 2F AX=1100\n");
    show(run.floppyFile("CHECK.TXT"));
    showWriteAttemptsUnderQemu(run);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: morvane-demo [--sample FILE] [--out DIR] [--floppy IMAGE] [--no-qemu]\n");
        return 2;
    }
    try {
        SampleDisks disks = buildSample(options);
        runOnSimulatedPc(disks);
        runUnderQemu(options, disks);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvane-demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
