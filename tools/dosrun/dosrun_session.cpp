/*
 * Turns a Session into one emulator run and reports it as an Outcome. runSession works in a fixed
 * order: refuse what the chosen emulator cannot do, check for tools, make a work directory, fill a
 * copy of the boot floppy, run the emulator through its table entry, then settle the exit value.
 * Every early return leaves started false. The work directory ties the steps together, since it
 * holds the floppy copy, the generated files and the scratch copies of later reads. floppyFile and
 * diskFile therefore need some copy of the Outcome alive, unless the directory is being kept.
 */
#include "dosrun_session.h"

#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "emulators.h"
#include "host_files.h"
#include "process.h"

#ifndef MORVANE_SOURCE_DIR
#error "MORVANE_SOURCE_DIR must name the repository"
#endif
#ifndef MORVANE_DOS_PROGRAM_DIR
#error "MORVANE_DOS_PROGRAM_DIR must name the folder of the built DOS programs"
#endif

namespace fs = std::filesystem;

namespace dosrun {
namespace {

constexpr int batchEndMarker = 0x2A;  // PROBE QUIT value of a batch that ran to its end

// Where PROBE QUIT leaves its value when the emulator carries none.
const char* const quitValueFile = "QUIT.TXT";

std::string withCrLf(const std::vector<std::string>& lines)
{
    std::string text;
    // The last line gets its CR LF too, so more lines can follow directly; no lines give an empty
    // text.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::string batchFor(const Session& session)
{
    std::vector<std::string> lines{"@ECHO OFF"};
    lines.insert(lines.end(), session.commands.begin(), session.commands.end());
    // The full path finds PROBE whichever drive and directory the commands left current. The
    // number must stay equal to batchEndMarker (2A is 42), or a finished batch would count as
    // incomplete.
    lines.push_back("A:\\PROBE.COM QUIT 2A");  // batchEndMarker, in hexadecimal
    return withCrLf(lines);
}

bool addConfigLines(const Session& session, const std::string& floppy, const std::string& work, std::string& error)
{
    if (session.configLines.empty()) return true;
    // A floppy without CONFIG.SYS reads as empty, and the added lines then form the whole file.
    std::string config = mcopyFromImage(floppy, "CONFIG.SYS", work + "/config.old");
    // Without this, an unterminated last line would run into the first added one, as in
    // "FILES=20LASTDRIVE=E".
    if (!config.empty() && config.back() != '\n') config += "\r\n";
    config += withCrLf(session.configLines);
    std::string path = work + "/CONFIG.SYS";
    return writeWholeFile(path, config) && mcopyToImage(floppy, path, "CONFIG.SYS", error);
}

bool prepareFloppy(const Session& session, const std::string& work, const std::string& floppy, std::string& error)
{
    std::string source = session.bootFloppy.empty() ? findBootFloppy() : session.bootFloppy;
    std::error_code failed;
    // The boot image itself is never written to; all later steps change the copy. A failed copy
    // gives the same error as a missing image.
    if (!fileExists(source) || !fs::copy_file(source, floppy, fs::copy_options::overwrite_existing, failed)) {
        error = "no boot floppy at '" + source + "'";
        return false;
    }
    std::vector<FloppyFile> files = session.files;
    bool hasProbe = false;
    // The comparison is exact. A session that lists its own PROBE.COM gets that one in place of
    // the built program.
    for (const FloppyFile& f : files) hasProbe = hasProbe || f.dosName == "PROBE.COM";
    if (!hasProbe) files.push_back({dosProgramDirectory() + "/PROBE.COM", "PROBE.COM"});
    for (const FloppyFile& f : files)
        if (!mcopyToImage(floppy, f.hostPath, f.dosName, error)) return false;
    // Written after the session's files, so the generated batch replaces any AUTOEXEC.BAT among
    // them. CONFIG.SYS comes last for the opposite reason: the added lines extend one the session
    // supplied.
    std::string batch = work + "/AUTOEXEC.BAT";
    if (!writeWholeFile(batch, batchFor(session)) || !mcopyToImage(floppy, batch, "AUTOEXEC.BAT", error)) return false;
    return addConfigLines(session, floppy, work, error);
}

// Why the emulator cannot run the session as described; empty when it can.
std::string unsupportedBy(const EmulatorKind& kind, const Session& session)
{
    if (session.disks.size() > kind.maxDisks)
        return std::string(kind.name) + " takes at most " + std::to_string(kind.maxDisks) + " hard disks";
    // Refused before anything starts, because a run that ignored the list would read those sectors
    // without an error.
    for (const HardDisk& d : session.disks)
        if (!d.unreadableSectors.empty() && !kind.failsChosenSectors)
            return std::string(kind.name) + " cannot make chosen sectors unreadable";
    return {};
}

bool makeWorkDirectory(Outcome& outcome)
{
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/morvane-dos-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        outcome.error = "cannot make a work directory";
        return false;
    }
    outcome.workDirectory = pattern;
    if (std::getenv("MORVANE_KEEP_DOSRUN") == nullptr) {
        std::string doomed = outcome.workDirectory;
        // A shared_ptr calls its deleter even for a null pointer, so this one serves purely as a
        // count of Outcome copies. The path is captured by value because the Outcome it came from
        // may be gone by then.
        outcome.cleanup = std::shared_ptr<void>(nullptr, [doomed](void*) {
            std::error_code ignored;
            fs::remove_all(doomed, ignored);
        });
    }
    return true;
}

double secondsNow()
{
    // The monotonic clock keeps a change of the host's time out of the measured duration.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// PROBE QUIT's two hexadecimal digits, left on the floppy where the
// emulator gives no exit value.
int quitValueOnFloppy(const Outcome& outcome)
{
    std::string text = outcome.floppyFile(quitValueFile);
    // Both digits are checked first because stoi throws on text that is not a number. "2A"
    // followed by a line end gives 42; a missing or short file gives -1.
    if (text.size() < 2 || !std::isxdigit(static_cast<unsigned char>(text[0])) ||
        !std::isxdigit(static_cast<unsigned char>(text[1])))
        return -1;
    return std::stoi(text.substr(0, 2), nullptr, 16);
}

}  // namespace

const char* emulatorName(Emulator emulator) { return emulatorKind(emulator).name; }

std::string dosProgramDirectory() { return MORVANE_DOS_PROGRAM_DIR; }

std::string findBootFloppy()
{
    // A path from the environment is returned unchecked; prepareFloppy reports it if no file is
    // there. An empty variable counts as unset.
    if (const char* chosen = std::getenv("MORVANE_DOS_IMAGE"); chosen && *chosen) return chosen;
    const std::string bundled = std::string(MORVANE_SOURCE_DIR) + "/tests/e2e/freedos/freedos-boot.img";
    if (fileExists(bundled)) return fs::weakly_canonical(bundled).string();
    return {};
}

std::vector<std::string> missingTools(Emulator emulator)
{
    std::vector<std::string> missing;
    std::vector<std::string> tools = emulatorKind(emulator).programs;
    // Every emulator needs mcopy, since the floppy is prepared and read with it.
    tools.push_back("mcopy");
    for (const std::string& tool : tools)
        if (!programOnPath(tool)) missing.push_back(tool);
    return missing;
}

Outcome runSession(const Session& session)
{
    // Has to precede the first mcopy call, which inherits the setting through the environment.
    quietMtools();
    Outcome outcome;
    outcome.emulator = session.emulator;
    const EmulatorKind& kind = emulatorKind(session.emulator);
    outcome.error = unsupportedBy(kind, session);
    if (!outcome.error.empty()) return outcome;
    if (!missingTools(session.emulator).empty()) {
        outcome.error = "missing tools";
        return outcome;
    }
    if (!makeWorkDirectory(outcome)) return outcome;
    // Set before the floppy is prepared and the emulator runs, because quitValueOnFloppy reads
    // through this path afterwards.
    outcome.floppyImage = outcome.workDirectory + "/floppy.img";
    if (!prepareFloppy(session, outcome.workDirectory, outcome.floppyImage, outcome.error)) return outcome;

    double start = secondsNow();
    MachineRun run = kind.run(session, {outcome.floppyImage, outcome.workDirectory});
    outcome.seconds = secondsNow() - start;
    outcome.started = run.process.started;
    outcome.timedOut = run.process.timedOut;
    outcome.endedByProbe = run.endedByProbe;
    // An emulator that carries the value itself reports it in exitValue. One that stopped at PROBE
    // but reports -1 has the value fetched from the floppy; without a PROBE stop the floppy is not
    // consulted.
    outcome.exitValue = run.endedByProbe && run.exitValue < 0 ? quitValueOnFloppy(outcome) : run.exitValue;
    outcome.error = run.error;
    return outcome;
}

// Both tests matter: a command in the batch may itself call PROBE QUIT with another value, which
// ends the run early with endedByProbe set.
bool Outcome::batchCompleted() const { return endedByProbe && exitValue == batchEndMarker; }

std::string Outcome::summary() const
{
    std::string name = emulatorName(emulator);
    std::string text = name + (started ? " ran" : " did not run");
    if (timedOut) text += ", killed after the timeout";
    if (endedByProbe) text += ", exit value " + std::to_string(exitValue);
    if (!error.empty()) text += ", error: " + error;
    char time[32];
    std::snprintf(time, sizeof time, ", %.1f s", seconds);
    return text + time + " (work directory " + workDirectory + ")";
}

std::string Outcome::floppyFile(const std::string& dosName) const
{
    return mcopyFromImage(floppyImage, dosName, workDirectory + "/read.tmp");
}

std::string Outcome::diskFile(const std::string& imagePath, uint32_t startSector, const std::string& dosPath) const
{
    // mtools takes the partition's start in bytes: sector 63 becomes "@@32256". The widening comes
    // before the multiplication, as 32 bits would wrap from sector 8388608 on.
    std::string imageWithOffset = imagePath + "@@" + std::to_string(static_cast<uint64_t>(startSector) * 512);
    return mcopyFromImage(imageWithOffset, dosPath, workDirectory + "/read.tmp");
}

}  // namespace dosrun
