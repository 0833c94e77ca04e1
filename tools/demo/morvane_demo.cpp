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

void runOnSimulatedPc(const SampleDisks& disks)
{
    sim::DosConfig dos;
    dos.version = {7, 10};
    sim::SimulatedPc pc(dos);
    for (size_t i = 0; i < disks.paths.size(); ++i) {
        const mkhpfs::DiskManifest& d = disks.manifest.disks[i];
        pc.disks().attachFile(disks.paths[i], {static_cast<uint8_t>(d.sectorsPerTrack), d.heads});
    }
    std::printf("=== The simulated PC: DOS 7.10, %zu hard disks ===\n", disks.paths.size());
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
    std::printf("=== %s in QEMU ===\n", floppy.c_str());
    dosrun::Outcome run = dosrun::runSession(session);
    if (!run.batchCompleted()) {
        std::printf("The DOS session did not finish: %s\n", run.summary().c_str());
        return;
    }
    std::printf("A:\\>MORVANE\n");
    show(run.floppyFile("MORVANE.TXT"));
    std::printf("A:\\>PROBE INT 2F AX=1100\n");
    show(run.floppyFile("CHECK.TXT"));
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
