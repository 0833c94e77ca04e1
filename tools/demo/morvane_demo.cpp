// morvane-demo: the main job. Builds the sample disks (the healthy sample and
// the damaged one), runs MORVANE on the simulated PC over each and shows what
// a DOS user would see: the discovery and mount messages on standard output,
// the resident error lines on the screen, the volumes that discovery kept,
// the drive letters and refused writes, and a DOS session on the drives
// MORVANE took: DIR of the root and of a subdirectory with the label and
// free-space lines, CD into it and DIR there, a TYPE and a COPY from the HPFS
// drive with the copy checked against the manifest, and the damaged files
// and directories of a mounted volume, each showing its resident error line.
// Then the same DOS session (VOL, DIR, CD, TYPE, COPY to A:, the refused MD
// and DEL) under the simulated FreeDOS and under the simulated MS-DOS 7.1,
// one after the other, with the redirector calls each command made. Then
// `morvane check` over each sample's images, with its exit status, and the
// first sample's SYSTEM volume mounted as a folder on Linux (morvane mount)
// and listed with ls -l, when FUSE is at hand. Then a disk past 8.4 GB
// (samples/large.hpfs): its volumes found, files past cylinder 1023 listed
// and copied as SeaBIOS serves them and refused as DOSBox would. Then, when a
// DOS boot floppy and QEMU are at hand, does the first part and the large
// disk under that DOS; --emulator runs the first part on Bochs or DOSBox
// instead (DOSBox takes two disks of a sample at most).
//
//   morvane-demo [--sample FILE]... [--out DIR] [--floppy IMAGE] [--emulator qemu|bochs|dosbox] [--no-qemu]
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "dosrun_session.h"
#include "hpfs/volume.h"
#include "large_disk_demo.h"
#include "mkhpfs/builder.h"
#include "mkhpfs/description_parser.h"
#include "mkhpfs/names.h"
#include "mount_demo.h"
#include "platform/heap.h"
#include "platform/simdos/dir_command.h"
#include "platform/simdos/dos_kernel.h"
#include "platform/simdos/dos_shell.h"
#include "platform/simdos/program_runner.h"
#include "platform/simdos/shell_session.h"
#include "platform/simdos/simulated_pc.h"

namespace {

struct Options {
    std::vector<std::string> samples = {MORVANE_SOURCE_DIR "/samples/sample.hpfs",
                                        MORVANE_SOURCE_DIR "/samples/damaged.hpfs"};
    bool samplesGiven = false;
    std::string out = MORVANE_BINARY_DIR;  // each sample's disks go to out/<name>
    std::string floppy;
    dosrun::Emulator emulator = dosrun::Emulator::qemu;
    bool qemu = true;  // the part under FreeDOS on an emulated PC
};

bool parseEmulator(const std::string& name, dosrun::Emulator& emulator)
{
    for (dosrun::Emulator e : {dosrun::Emulator::qemu, dosrun::Emulator::bochs, dosrun::Emulator::dosbox}) {
        std::string known = dosrun::emulatorName(e);
        std::transform(known.begin(), known.end(), known.begin(), [](unsigned char c) { return std::tolower(c); });
        if (known == name) {
            emulator = e;
            return true;
        }
    }
    return false;
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--sample" && hasValue) {
            if (!options.samplesGiven) options.samples.clear();
            options.samplesGiven = true;
            options.samples.push_back(argv[++i]);
        } else if (a == "--out" && hasValue) {
            options.out = argv[++i];
        } else if (a == "--floppy" && hasValue) {
            options.floppy = argv[++i];
        } else if (a == "--emulator" && hasValue) {
            if (!parseEmulator(argv[++i], options.emulator)) return false;
        } else if (a == "--no-qemu") {
            options.qemu = false;
        } else {
            return false;
        }
    }
    return true;
}

// DOS text as a terminal shows it: CR LF becomes a line feed.
// DOS's text as the terminal shows it: bytes of 80h and above as the code
// page 850 characters the sample's names are written in (UTF-8), CR dropped.
void show(const std::string& dosText)
{
    static iconv_t toUtf8 = iconv_open("UTF-8", "CP850");
    for (char c : dosText) {
        if (c == '\r') continue;
        if ((c & 0x80) == 0 || toUtf8 == reinterpret_cast<iconv_t>(-1)) {
            std::putchar(c);
            continue;
        }
        char in[1] = {c}, out[8];
        char *from = in, *to = out;
        size_t inLeft = 1, outLeft = sizeof out;
        if (iconv(toUtf8, &from, &inLeft, &to, &outLeft) == static_cast<size_t>(-1))
            std::putchar('?');
        else
            std::fwrite(out, 1, sizeof out - outLeft, stdout);
    }
}

// The same, ending with a line feed even when the text does not.
void showText(const std::string& dosText)
{
    show(dosText);
    if (!dosText.empty() && dosText.back() != '\n') std::putchar('\n');
}

std::vector<std::string> linesOf(const std::string& dosText)
{
    std::vector<std::string> lines(1);
    for (char c : dosText) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

void showScreenLines(const std::vector<std::string>& lines)
{
    if (lines.empty()) return;
    std::printf("On the screen, written straight to it and not to standard output:\n");
    for (const std::string& line : lines) std::printf("  %s\n", line.c_str());
}

std::string registerLine(const sim::CpuRegisters& r)
{
    char line[128];
    std::snprintf(line, sizeof line, "AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X DS=%04X ES=%04X CF=%u\n", r.ax,
                  r.bx, r.cx, r.dx, r.si, r.di, r.ds, r.es, r.flags & 1u);
    return line;
}

struct SampleDisks {
    std::string name;
    std::vector<std::string> paths;
    mkhpfs::Manifest manifest;
};

SampleDisks buildSample(const std::string& description, const std::string& outBase)
{
    mkhpfs::BuildResult built = mkhpfs::build(mkhpfs::loadDescription(description));
    SampleDisks disks{std::filesystem::path(description).stem().string(), {}, built.manifest};
    std::string out = outBase + "/" + disks.name;
    std::filesystem::create_directories(out);
    mkhpfs::writeBuildResult(built, out);
    std::printf("Disks of %s:\n", description.c_str());
    for (const mkhpfs::DiskManifest& d : built.manifest.disks) {
        disks.paths.push_back(out + "/" + d.file);
        std::printf("  %s: %llu sectors, %u heads, %u sectors per track, %zu partitions\n", disks.paths.back().c_str(),
                    static_cast<unsigned long long>(d.sectors), d.heads, d.sectorsPerTrack, d.partitions.size());
    }
    std::printf("\n");
    return disks;
}

// The records discovery filled, as the resident part will serve them.
void showVolumeTable()
{
    std::printf("Volume table after discovery: %u volume(s)\n", volumeCount);
    for (uint16_t i = 0; i < volumeCount; ++i) {
        const VolumeRecord& v = volumeTable[i];
        std::string label(reinterpret_cast<const char*>(v.label), v.labelLength);
        std::printf("  %2u: disk %02Xh, sector %lu, %lu sectors, root FileNode %lu, label \"%s\"\n", i,
                    v.location.biosDrive, static_cast<unsigned long>(v.location.startSector),
                    static_cast<unsigned long>(v.sectorCount), static_cast<unsigned long>(v.rootFnode), label.c_str());
    }
}

// The manifest's volume of a record of the volume table: the manifest knows
// volumes by where they start.
const mkhpfs::VolumeManifest* manifestVolumeOf(const VolumeRecord& record, const mkhpfs::Manifest& manifest)
{
    for (const mkhpfs::VolumeManifest& v : manifest.volumes)
        if (v.start == record.location.startSector && 0x80 + v.disk == record.location.biosDrive) return &v;
    return nullptr;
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
        // redirectorData names the record in the volume table.
        const VolumeRecord& record = volumeTable[e.redirectorData];
        const mkhpfs::VolumeManifest* volume = manifestVolumeOf(record, manifest);
        const std::string name = volume ? volume->name : "?";
        std::string label(reinterpret_cast<const char*>(record.label), record.labelLength);
        std::printf("  %c:  volume %-9s label %-12s path \"%s\", flags %04Xh\n", 'A' + drive, name.c_str(),
                    label.empty() ? "(none)" : label.c_str(), e.path().c_str(), e.driveFlags);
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
        std::printf("  INT 2Fh AX=%04Xh -> %s, AX=%04Xh: %s\n", call.sent.ax,
                    call.carry() ? "carry set" : "carry clear", call.ax(),
                    a.reply.failed && a.reply.error == 5 ? "access denied" : "NOT REFUSED");
    }
    std::printf("\n");
}

// The same on FreeDOS: DOS's answers as a program sees them, and the shell's.
const std::vector<std::string> writeAttemptCommands = {
    "A:\\PROBE.COM INT 21 AX=3900 STR=D:\\NEWDIR > A:\\MKDIR.TXT",
    "CLS",
    "MD D:\\NEWDIR",
    "A:\\PROBE.COM SCREEN > A:\\MD.TXT",
    "A:\\PROBE.COM CDS 3 > A:\\CDS.TXT",
};

void showWriteAttemptsUnderFreeDos(const dosrun::Outcome& run)
{
    std::printf("A:\\>PROBE CDS 3   (the CDS entry of D:)\n");
    show(run.floppyFile("CDS.TXT"));
    std::printf("A:\\>PROBE INT 21 AX=3900 STR=D:\\NEWDIR   (make directory)\n");
    show(run.floppyFile("MKDIR.TXT"));
    std::printf("A:\\>MD D:\\NEWDIR\n");
    show(run.floppyFile("MD.TXT"));
}

// ---- TYPE and COPY from the HPFS drive ------------------------------------------------

// The files the demo types and copies: on the first volume, which gets D:
// (C: is DOS's own drive, the FAT partition under FreeDOS), the smallest text
// file of at least 100 bytes in its root and its largest file, both with
// DOS names.
struct FileChoice {
    char drive = 'D';
    const mkhpfs::FileRecord* typed = nullptr;
    const mkhpfs::FileRecord* copied = nullptr;
    // A small text file whose name holds bytes of the volume's code page
    // (80h and above), when the volume has one: listed and opened by name.
    const mkhpfs::FileRecord* accented = nullptr;
    uint32_t fatStart = 0;  // the FAT partition the copy goes to under FreeDOS
};

bool isDosName(const std::string& component)
{
    size_t dot = component.find('.');
    if (dot == 0 || component.find('.', dot == std::string::npos ? dot : dot + 1) != std::string::npos) return false;
    size_t base = dot == std::string::npos ? component.size() : dot;
    size_t extension = dot == std::string::npos ? 0 : component.size() - dot - 1;
    return base >= 1 && base <= 8 && extension <= 3 && component.find(' ') == std::string::npos;
}

bool hasDosPath(const mkhpfs::FileRecord& file)
{
    std::string rest = file.path;
    for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest = rest.substr(slash + 1))
        if (!isDosName(rest.substr(0, slash))) return false;
    return isDosName(rest);
}

std::optional<FileChoice> chooseFiles(const SampleDisks& disks)
{
    if (disks.manifest.volumes.empty() || disks.manifest.disks.empty()) return std::nullopt;
    FileChoice choice;
    for (const mkhpfs::PartitionRecord& p : disks.manifest.disks[0].partitions)
        if (p.kind == "fat" && choice.fatStart == 0) choice.fatStart = static_cast<uint32_t>(p.start);
    for (const mkhpfs::FileRecord& f : disks.manifest.volumes[0].files) {
        if (!hasDosPath(f)) continue;
        bool inRoot = f.path.find('/') == std::string::npos;
        if (inRoot && f.content == mkhpfs::ContentKind::text && f.size >= 100 &&
            (choice.typed == nullptr || f.size < choice.typed->size))
            choice.typed = &f;
        if (choice.copied == nullptr || f.size > choice.copied->size) choice.copied = &f;
        const bool highBytes = std::any_of(f.name.begin(), f.name.end(), [](char c) { return (c & 0x80) != 0; });
        if (highBytes && choice.accented == nullptr && f.content == mkhpfs::ContentKind::text && f.size <= 400)
            choice.accented = &f;
    }
    if (choice.fatStart == 0 || choice.typed == nullptr || choice.copied == nullptr) return std::nullopt;
    return choice;
}

std::string dosPathOf(char drive, const mkhpfs::FileRecord& file)
{
    std::string path = std::string(1, drive) + ":\\" + file.path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// The accented file's directory listed with a pattern that takes it (its
// first three bytes, then "*.*"), and the file typed as stored and as DIR
// shows it (upper-cased through the volume's code page).
std::vector<std::string> accentedCommands(char drive, const mkhpfs::FileRecord& file)
{
    const std::string path = dosPathOf(drive, file);
    const std::string directory = path.substr(0, path.rfind('\\') + 1);
    return {"DIR " + directory + file.name.substr(0, 3) + "*.*", "TYPE " + path,
            "TYPE " + directory + mkhpfs::foldCase(file.name)};
}

std::string dosStamp(uint16_t time, uint16_t date)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 0x0Fu,
                  date & 0x1Fu, time >> 11, (time >> 5) & 0x3Fu, (time & 0x1Fu) * 2);
    return text;
}

bool sameAsManifest(const std::string& bytes, const mkhpfs::FileRecord& file)
{
    std::vector<uint8_t> expected = file.expectedContent();
    return bytes == std::string(expected.begin(), expected.end());
}

// TYPE and COPY through the simulated DOS kernel, as FreeCOM makes them.
void showTypeAndCopy(sim::SimulatedPc& pc, const FileChoice& choice)
{
    sim::DosKernel kernel(pc);
    kernel.setRecordWrites(false);
    constexpr uint16_t sftIndex = 5;
    const std::string typed = dosPathOf(choice.drive, *choice.typed);
    std::printf("A:\\>TYPE %s\n", typed.c_str());
    sim::FileTransfer type = sim::typeFile(kernel, typed, sftIndex);
    showText(std::string(type.bytes.begin(), type.bytes.end()));
    std::printf("(%zu INT 2Fh calls: open, %zu reads of 200h, close)\n", type.calls().size(), type.reads.size());

    const std::string copied = dosPathOf(choice.drive, *choice.copied);
    std::printf("A:\\>COPY %s C:\\\n", copied.c_str());
    pc.disks().resetLog();
    sim::FileTransfer copy = sim::copyFile(kernel, copied, sftIndex);
    if (copy.failed()) {
        std::printf("  COPY FAILED: DOS error %u\n\n", copy.open.failed ? copy.open.error : copy.reads.back().error);
        return;
    }
    uint64_t sectors = 0;
    for (const sim::DiskCall& call : pc.disks().reads()) sectors += call.count;
    std::printf("  %zu bytes in %zu reads of F000h: %zu BIOS calls, %llu sectors, for %zu runs on the disk\n",
                copy.bytes.size(), copy.reads.size(), pc.disks().reads().size(),
                static_cast<unsigned long long>(sectors), choice.copied->runs.size());
    std::printf("  device word %04Xh (remote file), the copy stamped %s\n", copy.deviceInformation,
                dosStamp(copy.fileTime, copy.fileDate).c_str());
    std::printf("  the bytes are those the manifest gives for %s: %s\n\n", choice.copied->path.c_str(),
                sameAsManifest(std::string(copy.bytes.begin(), copy.bytes.end()), *choice.copied) ? "yes" : "NO");
}

// The same commands under FreeDOS; the copy lands on the FAT partition C:.
std::vector<std::string> typeAndCopyCommands(const FileChoice& choice)
{
    std::vector<std::string> commands = {"TYPE " + dosPathOf(choice.drive, *choice.typed) + " > A:\\TYPE.TXT",
                                         "COPY " + dosPathOf(choice.drive, *choice.copied) + " C:\\ > A:\\COPY.TXT"};
    if (choice.accented != nullptr) {
        const std::vector<std::string> accented = accentedCommands(choice.drive, *choice.accented);
        for (size_t i = 0; i < accented.size(); ++i)
            commands.push_back(accented[i] + " > A:\\ACCENT" + std::to_string(i) + ".TXT");
    }
    return commands;
}

void showTypeAndCopyUnderFreeDos(const dosrun::Outcome& run, const FileChoice& choice, const std::string& imagePath)
{
    std::printf("A:\\>TYPE %s\n", dosPathOf(choice.drive, *choice.typed).c_str());
    showText(run.floppyFile("TYPE.TXT"));
    std::printf("A:\\>COPY %s C:\\\n", dosPathOf(choice.drive, *choice.copied).c_str());
    show(run.floppyFile("COPY.TXT"));
    std::string copied = run.diskFile(imagePath, choice.fatStart, choice.copied->name);
    std::printf("  C:\\%s read back with mtools: %zu bytes, those the manifest gives for %s: %s\n",
                choice.copied->name.c_str(), copied.size(), choice.copied->path.c_str(),
                sameAsManifest(copied, *choice.copied) ? "yes" : "NO");
    if (choice.accented == nullptr) return;
    const std::vector<std::string> accented = accentedCommands(choice.drive, *choice.accented);
    for (size_t i = 0; i < accented.size(); ++i) {
        showText("A:\\>" + accented[i] + "\n");
        const std::string output = run.floppyFile("ACCENT" + std::to_string(i) + ".TXT");
        if (i == 0)
            show(output);
        else
            showText("  " + std::to_string(output.size()) + " bytes, those the manifest gives for " +
                     choice.accented->path + ": " + (sameAsManifest(output, *choice.accented) ? "yes" : "NO"));
    }
}

// ---- DIR, CD and the free space -----------------------------------------------------------

// What the directory part of the session works on: the first drive MORVANE
// took and the first subdirectory of its root that fits a screen.
// A structure a damage flag broke inside a mounted volume, and the command
// that reaches it: DIR for a directory, TYPE for a file.
struct DamagedTarget {
    uint16_t volume = 0;  // in the volume table, which fixes the drive letter
    std::string path;     // inside the volume, components separated by '/'
    bool isDirectory = false;
    std::string flag;

    std::string command(char drive) const
    {
        std::string target = std::string(1, drive) + ":\\" + path;
        for (char& c : target)
            if (c == '/') c = '\\';
        return (isDirectory ? "DIR " : "TYPE ") + target;
    }
};

struct DirectoryPlan {
    char drive = 0;            // the first volume's, on the simulated PC
    std::string subdirectory;  // empty when the root has none
    std::vector<DamagedTarget> damaged;

    std::string root() const { return std::string(1, drive) + ":\\"; }
    std::string sub() const { return root() + subdirectory; }
};

void showDir(const std::string& command, const sim::DirListing& listing)
{
    std::printf("A:\\>%s\n", command.c_str());
    for (const std::string& line : sim::dirText(listing)) std::printf("%s\n", line.c_str());
    std::printf("\n");
}

DirectoryPlan showDirectorySession(sim::SimulatedPc& pc)
{
    sim::DosKernel kernel(pc);
    DirectoryPlan plan;
    std::string drives = kernel.redirectedDrives();
    if (drives.empty()) return plan;
    plan.drive = drives[0];
    sim::DirListing root = sim::dirCommand(kernel, plan.root());
    showDir("DIR " + plan.root(), root);
    // A subdirectory that fits a screen.
    constexpr size_t screenful = 20;
    sim::DirListing sub;
    for (const sim::DirLine& entry : root.entries) {
        if (!entry.isDirectory() || !plan.subdirectory.empty()) continue;
        sub = sim::dirCommand(kernel, plan.root() + entry.name);
        if (sub.entries.size() > 2 && sub.entries.size() <= screenful) plan.subdirectory = entry.name;
    }
    if (plan.subdirectory.empty()) return plan;
    showDir("DIR " + plan.sub(), sub);
    sim::DosReply cd = kernel.changeDirectory(plan.sub());
    std::printf("A:\\>CD %s\n%s", plan.sub().c_str(), cd.failed ? "Invalid directory\n" : "");
    std::string current = pc.dos().readCds(static_cast<uint8_t>(plan.drive - 'A')).path();
    std::printf("A:\\>CD %c:\n%c:%s\n\n", plan.drive, plan.drive, current.substr(2).c_str());
    const std::string here = std::string(1, plan.drive) + ":";
    showDir("DIR " + here, sim::dirCommand(kernel, here));
    std::printf("A:\\>CD %s\n\n", plan.root().c_str());
    kernel.changeDirectory(plan.root());
    return plan;
}

// The same commands under FreeDOS, each one's output in a file of its own.
std::vector<std::string> directoryCommands(const DirectoryPlan& plan)
{
    if (plan.drive == 0) return {};
    std::vector<std::string> commands = {"DIR " + plan.root() + " > A:\\DIRROOT.TXT"};
    if (plan.subdirectory.empty()) return commands;
    for (const std::string& c : {"DIR " + plan.sub() + " > A:\\DIRSUB.TXT", "CD " + plan.sub(),
                                 std::string("CD ") + plan.drive + ": > A:\\CD.TXT",
                                 std::string("DIR ") + plan.drive + ": > A:\\DIRHERE.TXT", "CD " + plan.root()})
        commands.push_back(c);
    return commands;
}

void showDirectoriesUnderFreeDos(const dosrun::Outcome& run, const DirectoryPlan& plan)
{
    if (plan.drive == 0) return;
    std::printf("A:\\>DIR %s\n", plan.root().c_str());
    show(run.floppyFile("DIRROOT.TXT"));
    if (plan.subdirectory.empty()) return;
    std::printf("A:\\>DIR %s\n", plan.sub().c_str());
    show(run.floppyFile("DIRSUB.TXT"));
    std::printf("A:\\>CD %s\nA:\\>CD %c:\n", plan.sub().c_str(), plan.drive);
    show(run.floppyFile("CD.TXT"));
    std::printf("A:\\>DIR %c:\n", plan.drive);
    show(run.floppyFile("DIRHERE.TXT"));
    std::printf("A:\\>CD %s\n", plan.root().c_str());
}

// The rows of a text screen PROBE SCREEN saved that hold something, without
// their trailing blanks, and those of MORVANE's resident error lines.
std::vector<std::string> screenRowsOf(const std::string& screen)
{
    std::vector<std::string> rows;
    for (std::string row : linesOf(screen)) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> errorRowsOf(const std::string& screen)
{
    std::vector<std::string> rows;
    for (const std::string& row : screenRowsOf(screen))
        if (row.rfind("MORVANE: ", 0) == 0) rows.push_back(row);
    return rows;
}

// ---- Damaged structures inside mounted volumes --------------------------------------

// The damaged files and directories of the volumes discovery kept, in
// drive-letter order.
std::vector<DamagedTarget> damagedTargets(const mkhpfs::Manifest& manifest)
{
    std::vector<DamagedTarget> targets;
    for (uint16_t i = 0; i < volumeCount; ++i) {
        const mkhpfs::VolumeManifest* volume = manifestVolumeOf(volumeTable[i], manifest);
        if (volume == nullptr) continue;
        for (const mkhpfs::DamageRecord& damage : volume->damage) {
            auto path = damage.args.find("path");
            if (path == damage.args.end()) continue;
            DamagedTarget target{i, path->second, false, damage.flag};
            for (const mkhpfs::DirectoryRecord& d : volume->directories)
                if (d.path == target.path) target.isDirectory = true;
            targets.push_back(target);
        }
    }
    return targets;
}

// The letter MORVANE gave a record of the volume table, read back from the CDS.
char simulatedDriveOf(sim::SimulatedPc& pc, uint16_t volume)
{
    for (uint8_t drive = 0; drive < pc.dos().lastDrive(); ++drive) {
        sim::CdsEntry e = pc.dos().readCds(drive);
        if (e.redirectorTag == 0x5346 && e.redirectorData == volume) return static_cast<char>('A' + drive);
    }
    return 0;
}

// Each damaged structure reached as a user reaches it, under the simulated
// FreeDOS: MORVANE's resident line (written straight to the screen) comes
// first, then what the shell printed; last, the root of each such drive,
// which still lists.
void showDamagedStructures(sim::SimulatedPc& pc, const std::vector<DamagedTarget>& targets)
{
    if (targets.empty()) return;
    std::printf("Damaged structures inside the mounted volumes (the builder's damage flags):\n");
    sim::DosSession session(pc, sim::DosSystem::freeDos);
    session.kernel().setRecordWrites(false);
    std::vector<char> drives;
    for (const DamagedTarget& target : targets) {
        const char drive = simulatedDriveOf(pc, target.volume);
        if (drive == 0) continue;
        if (std::find(drives.begin(), drives.end(), drive) == drives.end()) drives.push_back(drive);
        const size_t seen = pc.console().lines().size();
        sim::CommandResult result = session.run(target.command(drive));
        std::printf("A:\\>%s   (%s)\n", result.line.c_str(), target.flag.c_str());
        const std::vector<std::string> lines = pc.console().lines();
        for (size_t i = seen; i < lines.size(); ++i) std::printf("%s\n", lines[i].c_str());
        showText(result.screen);
    }
    for (char drive : drives) {
        sim::CommandResult result = session.run(std::string("DIR ") + drive + ":\\");
        std::printf("A:\\>%s\n", result.line.c_str());
        showText(result.screen);
    }
    std::printf("Heap blocks left after these requests: %d\n\n", heap::liveBlockCount());
}

// The letters of the drives that hold damaged structures, in order.
std::vector<char> damagedDrives(const std::vector<DamagedTarget>& targets, char firstDrive)
{
    std::vector<char> drives;
    for (const DamagedTarget& target : targets) {
        const char drive = static_cast<char>(firstDrive + target.volume);
        if (std::find(drives.begin(), drives.end(), drive) == drives.end()) drives.push_back(drive);
    }
    return drives;
}

// The same under FreeDOS, each command's output and screen in files of their
// own and a command on A: after each.
std::vector<std::string> damagedStructureCommands(const std::vector<DamagedTarget>& targets, char firstDrive)
{
    if (targets.empty()) return {};
    std::vector<std::string> commands = {"ECHO alive> A:\\PING.TXT"};
    for (size_t i = 0; i < targets.size(); ++i) {
        const std::string n = std::to_string(i);
        commands.push_back("CLS");
        commands.push_back(targets[i].command(static_cast<char>(firstDrive + targets[i].volume)) + " > A:\\DMG" + n +
                           ".TXT");
        commands.push_back("A:\\PROBE.COM SCREEN > A:\\DMGS" + n + ".TXT");
        commands.push_back("TYPE A:\\PING.TXT >> A:\\ALIVE.TXT");
    }
    for (char drive : damagedDrives(targets, firstDrive))
        commands.push_back(std::string("DIR ") + drive + ":\\ > A:\\DMGR" + drive + ".TXT");
    return commands;
}

void showDamagedStructuresUnderFreeDos(const dosrun::Outcome& run, const std::vector<DamagedTarget>& targets,
                                       char firstDrive)
{
    if (targets.empty()) return;
    std::printf("\nDamaged structures inside the mounted volumes:\n");
    for (size_t i = 0; i < targets.size(); ++i) {
        const std::string n = std::to_string(i);
        std::printf("A:\\>%s   (%s)\n", targets[i].command(static_cast<char>(firstDrive + targets[i].volume)).c_str(),
                    targets[i].flag.c_str());
        for (const std::string& row : screenRowsOf(run.floppyFile("DMGS" + n + ".TXT")))
            std::printf("%s\n", row.c_str());
        show(run.floppyFile("DMG" + n + ".TXT"));
    }
    for (char drive : damagedDrives(targets, firstDrive)) {
        std::printf("A:\\>DIR %c:\\\n", drive);
        show(run.floppyFile(std::string("DMGR") + drive + ".TXT"));
    }
    const size_t alive = linesOf(run.floppyFile("ALIVE.TXT")).size();
    std::printf("DOS answered a command on A: after each of the %zu commands: %s\n", targets.size(),
                alive == targets.size() ? "yes" : "NO");
}

// DOS 7.10 with A: to C: its own, and the sample's disks.
std::unique_ptr<sim::SimulatedPc> demoPc(const SampleDisks& disks)
{
    sim::DosConfig dos;
    dos.version = {7, 10};
    dos.lastDrive = demoLastDrive;
    dos.driveFlags = {0x4000, 0x4000, 0x4000};
    auto pc = std::make_unique<sim::SimulatedPc>(dos);
    for (size_t i = 0; i < disks.paths.size(); ++i) {
        const mkhpfs::DiskManifest& d = disks.manifest.disks[i];
        pc->disks().attachFile(disks.paths[i], {static_cast<uint8_t>(d.sectorsPerTrack), d.heads});
    }
    return pc;
}

DirectoryPlan runOnSimulatedPc(const SampleDisks& disks)
{
    std::unique_ptr<sim::SimulatedPc> machine = demoPc(disks);
    sim::SimulatedPc& pc = *machine;
    std::printf("=== %s on the simulated PC: DOS 7.10, %zu hard disks, %s, C: DOS's own ===\n", disks.name.c_str(),
                disks.paths.size(), demoLastDriveLine);
    std::printf("A:\\>MORVANE\n");
    sim::RunResult run = sim::runMorvane(pc);
    DirectoryPlan plan;
    show(run.standardOutput);
    showScreenLines(run.consoleLines);
    if (run.resident)
        std::printf("(exit code %d, resident: %Xh paragraphs kept)\n", run.exitCode, run.paragraphsKept);
    else
        std::printf("(exit code %d, not resident)\n", run.exitCode);
    showVolumeTable();
    if (run.resident) {
        std::printf("A:\\>PROBE INT 2F AX=1100\n");
        sim::CpuRegisters check{};
        check.ax = 0x1100;
        pc.interrupt(0x2F, check);
        std::printf("%s\n", registerLine(check).c_str());
        showTakenDrives(pc, disks.manifest);
        showRefusedWrites(pc);
        plan = showDirectorySession(pc);
        if (std::optional<FileChoice> choice = chooseFiles(disks)) showTypeAndCopy(pc, *choice);
        plan.damaged = damagedTargets(disks.manifest);
        showDamagedStructures(pc, plan.damaged);
    }
    std::printf("\n");
    return plan;
}

// ---- One DOS session under FreeDOS and under MS-DOS 7.1 ---------------------------

// The session both DOSes run: the label, listings of the root and of a
// subdirectory, CD into it, DIR there and back, CD to a file, TYPE, COPY to
// A:, the refused MD and DEL, and last the first DIR and the COPY once more,
// to show what they read from the disk once the sector cache is warm.
std::vector<std::string> sessionCommands(const DirectoryPlan& plan, const FileChoice& choice)
{
    const std::string d(1, plan.drive);
    const std::string typed = dosPathOf(plan.drive, *choice.typed);
    std::vector<std::string> commands = {"VOL " + d + ":", "DIR " + plan.root()};
    if (!plan.subdirectory.empty())
        for (const std::string& c :
             {"DIR " + plan.sub(), "CD " + plan.sub(), "CD " + d + ":", "DIR " + d + ":", "CD " + plan.root()})
            commands.push_back(c);
    for (const std::string& c :
         {"CD " + typed, "TYPE " + typed, "COPY " + dosPathOf(plan.drive, *choice.copied) + " A:\\",
          "MD " + d + ":\\NEWDIR", "DEL " + typed})
        commands.push_back(c);
    if (choice.accented != nullptr)
        for (const std::string& c : accentedCommands(plan.drive, *choice.accented)) commands.push_back(c);
    commands.push_back(commands[1]);
    commands.push_back("COPY " + dosPathOf(plan.drive, *choice.copied) + " A:\\");
    return commands;
}

// The BIOS disk reads of one command.
struct DiskReads {
    size_t calls = 0, sectors = 0;
};

struct SessionRun {
    std::vector<sim::CommandResult> results;
    std::vector<DiskReads> reads;  // one per result
    bool copyIsTheManifests = false;
};

// The session on a fresh simulated PC with MORVANE resident (one resident
// copy at a time: the PC goes away at the end).
SessionRun runSession(const SampleDisks& disks, sim::DosSystem system, const std::vector<std::string>& commands,
                      const FileChoice& choice)
{
    std::unique_ptr<sim::SimulatedPc> pc = demoPc(disks);
    SessionRun run;
    if (!sim::runMorvane(*pc).resident) return run;
    sim::DosSession session(*pc, system);
    session.kernel().setRecordWrites(false);
    for (const std::string& command : commands) {
        pc->disks().resetLog();
        run.results.push_back(session.run(command));
        DiskReads reads;
        for (const sim::DiskCall& call : pc->disks().reads()) ++reads.calls, reads.sectors += call.count;
        run.reads.push_back(reads);
    }
    const std::string copy = "A:\\" + choice.copied->name;
    const auto copied = session.localFiles().find(copy);
    run.copyIsTheManifests = copied != session.localFiles().end() && copied->second == choice.copied->expectedContent();
    return run;
}

void showSession(sim::DosSystem system, const SessionRun& run)
{
    std::printf("--- under %s ---\n", sim::systemName(system).c_str());
    for (size_t c = 0; c < run.results.size(); ++c) {
        const sim::CommandResult& r = run.results[c];
        showText("A:\\>" + r.line + "\n");
        showText(r.screen);
        // Runs of the same call as "08 x97".
        std::vector<std::string> calls;
        std::vector<size_t> counts;
        for (const sim::RedirectorResult& call : r.calls) {
            char one[16];
            std::snprintf(one, sizeof one, "%02X%s", call.sent.ax & 0xFF, call.carry() ? "!" : "");
            if (!calls.empty() && calls.back() == one)
                ++counts.back();
            else
                calls.push_back(one), counts.push_back(1);
        }
        std::string text;
        for (size_t i = 0; i < calls.size(); ++i)
            text += (i == 0 ? "" : " ") + calls[i] + (counts[i] > 1 ? " x" + std::to_string(counts[i]) : "");
        std::printf("    (INT 2Fh AL: %s)\n", text.empty() ? "none" : text.c_str());
        std::printf("    (BIOS disk reads: %zu calls, %zu sectors)\n", run.reads[c].calls, run.reads[c].sectors);
    }
    std::printf("The copy on A: holds the manifest's bytes: %s\n\n", run.copyIsTheManifests ? "yes" : "NO");
}

// The same commands under both DOSes, one after the other, and whether the
// listings and files came out the same.
void showSessionUnderBothDoses(const SampleDisks& disks, const DirectoryPlan& plan)
{
    std::optional<FileChoice> choice = chooseFiles(disks);
    if (plan.drive == 0 || !choice) return;
    const std::vector<std::string> commands = sessionCommands(plan, *choice);
    std::printf("=== %s: one DOS session under FreeDOS and under MS-DOS 7.1 on the simulated PC ===\n",
                disks.name.c_str());
    std::printf("(after each command, the INT 2Fh calls it made by AL; ! marks a refusal or an error)\n");
    const SessionRun freeDos = runSession(disks, sim::DosSystem::freeDos, commands, *choice);
    const SessionRun msDos = runSession(disks, sim::DosSystem::msDos71, commands, *choice);
    showSession(sim::DosSystem::freeDos, freeDos);
    showSession(sim::DosSystem::msDos71, msDos);
    bool same = freeDos.results.size() == msDos.results.size();
    for (size_t i = 0; same && i < freeDos.results.size(); ++i) {
        const sim::CommandResult &a = freeDos.results[i], &b = msDos.results[i];
        same = a.bytes == b.bytes && a.failed == b.failed && a.listing.has_value() == b.listing.has_value();
        if (same && a.listing)
            same = a.listing->label == b.listing->label && a.listing->bytesFree == b.listing->bytesFree &&
                   sim::dirText(*a.listing) == sim::dirText(*b.listing);
    }
    std::printf("Both DOSes listed the same entries, labels and free space, failed the same commands and read the "
                "same bytes: %s\n\n",
                same ? "yes" : "NO");
}

// FreeDOS gives the FAT partitions the letters from C: on before MORVANE runs.
char firstDriveUnderFreeDos(const mkhpfs::Manifest& manifest)
{
    char drive = 'C';
    for (const mkhpfs::DiskManifest& d : manifest.disks)
        for (const mkhpfs::PartitionRecord& p : d.partitions)
            if (p.kind == "fat") ++drive;
    return drive;
}

// morvane check over the sample's images, as a user on Linux runs it.
void showCheck(const SampleDisks& disks)
{
    std::string command = "morvane check";
    for (const std::string& path : disks.paths) command += " " + path;
    std::printf("=== %s checked on Linux ===\n$ %s\n", disks.name.c_str(), command.c_str());
    std::fflush(stdout);
    morvane::CheckOptions options;
    options.images = disks.paths;
    int status = morvane::runCheck(morvane::CommonOptions{}, options);
    std::fflush(stdout);
    std::printf("(exit status %d)\n\n", status);
}

void runUnderFreeDos(const std::string& floppy, dosrun::Emulator emulator, const SampleDisks& disks,
                     const DirectoryPlan& simulatedPlan)
{
    // The same volumes as on the simulated PC, under the letters FreeDOS leaves.
    const char firstDrive = firstDriveUnderFreeDos(disks.manifest);
    DirectoryPlan plan = simulatedPlan;
    if (plan.drive != 0) plan.drive = firstDrive;
    dosrun::Session session;
    session.emulator = emulator;
    session.bootFloppy = floppy;
    session.files.push_back({dosrun::dosProgramDirectory() + "/MORVANE.EXE", "MORVANE.EXE"});
    session.files.push_back({dosrun::dosProgramDirectory() + "/PROBE.COM", "PROBE.COM"});
    for (size_t i = 0; i < disks.paths.size(); ++i) {
        const mkhpfs::DiskManifest& d = disks.manifest.disks[i];
        uint32_t cylinders = static_cast<uint32_t>(d.sectors / (static_cast<uint64_t>(d.heads) * d.sectorsPerTrack));
        session.disks.push_back(
            {disks.paths[i], true, static_cast<uint16_t>(cylinders), d.heads, d.sectorsPerTrack, {}});
    }
    session.commands = {"A:\\MORVANE.EXE > A:\\MORVANE.TXT", "IF ERRORLEVEL 1 ECHO (exit code 1)> A:\\EXIT.TXT",
                        "A:\\PROBE.COM SCREEN > A:\\SCREEN.TXT", "A:\\PROBE.COM INT 2F AX=1100 > A:\\CHECK.TXT"};
    session.commands.insert(session.commands.end(), writeAttemptCommands.begin(), writeAttemptCommands.end());
    const std::vector<std::string> directories = directoryCommands(plan);
    session.commands.insert(session.commands.end(), directories.begin(), directories.end());
    session.timeoutSeconds = 120;
    std::optional<FileChoice> choice = chooseFiles(disks);
    if (choice) {
        std::vector<std::string> more = typeAndCopyCommands(*choice);
        session.commands.insert(session.commands.end(), more.begin(), more.end());
        session.disks[0].snapshot = false;  // the copy is read back from the image
    }
    const std::vector<std::string> damaged = damagedStructureCommands(plan.damaged, firstDrive);
    session.commands.insert(session.commands.end(), damaged.begin(), damaged.end());
    session.configLines = {demoLastDriveLine};
    std::printf("=== %s under %s in %s, %s ===\n", disks.name.c_str(), floppy.c_str(), dosrun::emulatorName(emulator),
                demoLastDriveLine);
    dosrun::Outcome run = dosrun::runSession(session);
    if (!run.batchCompleted()) {
        std::printf("The DOS session did not finish: %s\n\n", run.summary().c_str());
        return;
    }
    std::printf("A:\\>MORVANE\n");
    show(run.floppyFile("MORVANE.TXT"));
    showScreenLines(errorRowsOf(run.floppyFile("SCREEN.TXT")));
    show(run.floppyFile("EXIT.TXT"));
    std::printf("A:\\>PROBE INT 2F AX=1100\n");
    show(run.floppyFile("CHECK.TXT"));
    showWriteAttemptsUnderFreeDos(run);
    showDirectoriesUnderFreeDos(run, plan);
    if (choice) showTypeAndCopyUnderFreeDos(run, *choice, session.disks[0].imagePath);
    showDamagedStructuresUnderFreeDos(run, plan.damaged, firstDrive);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: morvane-demo [--sample FILE]... [--out DIR] [--floppy IMAGE] "
                             "[--emulator qemu|bochs|dosbox] [--no-qemu]\n");
        return 2;
    }
    try {
        std::vector<SampleDisks> samples;
        for (const std::string& description : options.samples) samples.push_back(buildSample(description, options.out));
        std::vector<DirectoryPlan> plans;
        for (const SampleDisks& disks : samples) plans.push_back(runOnSimulatedPc(disks));
        for (size_t i = 0; i < samples.size(); ++i) showSessionUnderBothDoses(samples[i], plans[i]);
        for (const SampleDisks& disks : samples) showCheck(disks);
        demo::showMountedVolume(MORVANE_TOOL, samples[0].paths.at(0), options.out);
        std::string floppy;
        if (options.qemu) {
            floppy = options.floppy.empty() ? dosrun::findBootFloppy() : options.floppy;
            if (floppy.empty() || !dosrun::missingTools(options.emulator).empty()) {
                std::printf("(No DOS boot floppy or no %s/mtools here: the FreeDOS part is left out.)\n",
                            dosrun::emulatorName(options.emulator));
                floppy.clear();
            }
        }
        for (size_t i = 0; !floppy.empty() && i < samples.size(); ++i)
            runUnderFreeDos(floppy, options.emulator, samples[i], plans[i]);
        demo::showLargeDisk(MORVANE_SOURCE_DIR "/samples/large.hpfs", options.out + "/large", floppy, options.emulator);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvane-demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
