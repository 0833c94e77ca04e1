/*
 * Boots DOS from a floppy copy under QEMU, has it run a generated batch, and turns the way QEMU
 * ended into an Outcome. runSession checks the tools and the disk count, makes a work directory,
 * lets prepareFloppy fill the copy, and then starts QEMU with the arguments built here. The
 * batch's last line makes PROBE write to a debug port, which ends QEMU with a code that carries
 * the value back. The Outcome owns the work directory through its cleanup member, so results must
 * be read while a copy of it lives, unless the directory is kept.
 */
#include "qemu_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

// The empty path that findBootFloppy returns when it finds nothing counts as no file.
bool fileExists(const std::string& path) { return !path.empty() && fs::is_regular_file(path); }

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

// mtools refuses FAT partitions whose geometry fields disagree with ours.
void quietMtools() { setenv("MTOOLS_SKIP_CHECK", "1", 1); }

// Replaces a file of the same name in the image. On failure the error holds mcopy's own output; on
// success it is left untouched.
bool mcopyToImage(const std::string& image, const std::string& hostPath, const std::string& dosName, std::string& error)
{
    ProcessResult r = runProcess({"mcopy", "-o", "-i", image, hostPath, "::" + dosName}, 30);
    if (r.exitCode == 0) return true;
    error = "mcopy " + hostPath + " failed: " + r.output;
    return false;
}

std::string mcopyFromImage(const std::string& imageSpec, const std::string& dosPath, const std::string& scratch)
{
    std::error_code ignored;
    // The scratch path is shared by successive reads, so it starts out absent and is removed again
    // once its bytes are in memory.
    fs::remove(scratch, ignored);
    ProcessResult r = runProcess({"mcopy", "-n", "-i", imageSpec, "::" + dosPath, scratch}, 30);
    if (r.exitCode != 0) return {};
    std::string bytes = readWholeFile(scratch);
    fs::remove(scratch, ignored);
    return bytes;
}

std::string withCrLf(const std::vector<std::string>& lines)
{
    std::string text;
    // Every line is terminated, the last included, so texts built this way can be joined end to
    // end.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::string batchFor(const Session& session)
{
    std::vector<std::string> lines{"@ECHO OFF"};
    lines.insert(lines.end(), session.commands.begin(), session.commands.end());
    // Reached only if the commands before it return. A command that hangs leaves QEMU running
    // until the timeout, and one that quits through PROBE earlier reports its own value.
    lines.push_back("A:\\PROBE.COM QUIT 2A");  // batchEndMarker, in hexadecimal
    return withCrLf(lines);
}

bool addConfigLines(const Session& session, const std::string& floppy, const std::string& work, std::string& error)
{
    if (session.configLines.empty()) return true;
    std::string config = mcopyFromImage(floppy, "CONFIG.SYS", work + "/config.old");
    // Keeps the first added line from being glued to an unterminated last line of the existing
    // CONFIG.SYS.
    if (!config.empty() && config.back() != '\n') config += "\r\n";
    config += withCrLf(session.configLines);
    std::string path = work + "/CONFIG.SYS";
    return writeWholeFile(path, config) && mcopyToImage(floppy, path, "CONFIG.SYS", error);
}

bool prepareFloppy(const Session& session, const std::string& work, const std::string& floppy, std::string& error)
{
    std::string source = session.bootFloppy.empty() ? findBootFloppy() : session.bootFloppy;
    std::error_code failed;
    // Only the copy is changed from here on, so one boot image can serve many sessions.
    if (!fileExists(source) || !fs::copy_file(source, floppy, fs::copy_options::overwrite_existing, failed)) {
        error = "no boot floppy at '" + source + "'";
        return false;
    }
    std::vector<FloppyFile> files = session.files;
    bool hasProbe = false;
    for (const FloppyFile& f : files) hasProbe = hasProbe || f.dosName == "PROBE.COM";
    // The closing line of the batch depends on PROBE.COM, so it is added whenever the session does
    // not bring a file of exactly that name.
    if (!hasProbe) files.push_back({dosProgramDirectory() + "/PROBE.COM", "PROBE.COM"});
    for (const FloppyFile& f : files)
        if (!mcopyToImage(floppy, f.hostPath, f.dosName, error)) return false;
    // Copied after the session's files so that the generated batch wins over one of theirs. The
    // CONFIG.SYS step follows them too, and so appends to a CONFIG.SYS the session put there.
    std::string batch = work + "/AUTOEXEC.BAT";
    if (!writeWholeFile(batch, batchFor(session)) || !mcopyToImage(floppy, batch, "AUTOEXEC.BAT", error)) return false;
    return addConfigLines(session, floppy, work, error);
}

// A blkdebug rule file that fails every read covering one of the sectors;
// the image is then reached through it.
std::string blkdebugFile(const HardDisk& d, const std::string& path)
{
    std::string rules;
    // One rule per sector. With once off, a rule keeps firing, so retries by the BIOS or DOS fail
    // as well; the event is a read, so the rules do not apply to writes.
    for (uint64_t sector : d.unreadableSectors)
        rules += "[inject-error]\nevent = \"read_aio\"\nerrno = \"5\"\nonce = \"off\"\nsector = \"" +
                 std::to_string(sector) + "\"\n\n";
    writeWholeFile(path, rules);
    return "blkdebug:" + path + ":" + d.imagePath;
}

// QEMU's two IDE buses, master then slave: the order in which the BIOS numbers disks.
std::vector<std::string> diskArguments(const std::vector<HardDisk>& disks, const std::string& work)
{
    std::vector<std::string> arguments;
    for (size_t i = 0; i < disks.size(); ++i) {
        const HardDisk& d = disks[i];
        std::string id = "hd" + std::to_string(i);
        std::string file = d.unreadableSectors.empty() ? d.imagePath : blkdebugFile(d, work + "/" + id + ".blkdebug");
        // if=none only defines the drive; the ide-hd device below attaches it by its id. With
        // snapshot=on, writes go to a temporary file and the image stays unchanged.
        std::string drive = "file=" + file + ",format=raw,if=none,id=" + id + (d.snapshot ? ",snapshot=on" : "");
        arguments.insert(arguments.end(), {"-drive", drive});
        // Disk 0 is ide.0 unit 0, disk 1 is ide.0 unit 1, and disk 2 starts ide.1 at unit 0. Two
        // buses of two units are why runSession accepts at most four disks.
        std::string device = "ide-hd,drive=" + id + ",bus=ide." + std::to_string(i / 2) + ",unit=" + std::to_string(i % 2);
        // cylinders alone decides whether a geometry is passed, so heads and sectorsPerTrack must
        // be filled in along with it. Turning translation off makes the BIOS report these numbers
        // as given.
        if (d.cylinders != 0) {
            device += ",cyls=" + std::to_string(d.cylinders) + ",heads=" + std::to_string(d.heads) +
                      ",secs=" + std::to_string(d.sectorsPerTrack) + ",bios-chs-trans=none";
        }
        arguments.insert(arguments.end(), {"-device", device});
    }
    return arguments;
}

std::vector<std::string> qemuArguments(const Session& session, const std::string& floppy, const std::string& work)
{
    std::vector<std::string> arguments{"qemu-system-i386", "-display", "none", "-nodefaults", "-vga", "std",
                                       "-drive", "file=" + floppy + ",format=raw,if=floppy"};
    std::vector<std::string> disks = diskArguments(session.disks, work);
    arguments.insert(arguments.end(), disks.begin(), disks.end());
    // Booting from A holds even when an attached disk is bootable. With -no-reboot, a guest that
    // resets ends QEMU instead of running the batch again.
    arguments.insert(arguments.end(), {"-boot", "a", "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04", "-serial",
                                       "none", "-monitor", "none", "-no-reboot"});
    return arguments;
}

}  // namespace

std::string dosProgramDirectory() { return MORVANE_DOS_PROGRAM_DIR; }

std::string findBootFloppy()
{
    // The environment's choice comes back without a check that it exists; prepareFloppy makes that
    // check and names the path in its error.
    if (const char* chosen = std::getenv("MORVANE_DOS_IMAGE"); chosen && *chosen) return chosen;
    const std::string bundled = std::string(MORVANE_SOURCE_DIR) + "/tests/e2e/freedos/freedos-boot.img";
    if (fileExists(bundled)) return fs::weakly_canonical(bundled).string();
    return {};
}

std::vector<std::string> missingTools()
{
    std::vector<std::string> missing;
    for (const char* tool : {"qemu-system-i386", "mcopy"})
        if (!programOnPath(tool)) missing.push_back(tool);
    return missing;
}

Outcome runSession(const Session& session)
{
    // Changes this process's environment, which the mcopy children inherit, so it comes before the
    // floppy is prepared.
    quietMtools();
    Outcome outcome;
    if (!missingTools().empty()) {
        outcome.error = "missing tools";
        return outcome;
    }
    if (session.disks.size() > 4) {
        outcome.error = "at most four hard disks";
        return outcome;
    }
    char pattern[] = "/tmp/morvane-dos-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        outcome.error = "cannot make a work directory";
        return outcome;
    }
    outcome.workDirectory = pattern;
    if (std::getenv("MORVANE_KEEP_DOSRUN") == nullptr) {
        std::string doomed = outcome.workDirectory;
        // The pointer is null and only the deleter counts: it runs when the last copy of the
        // Outcome goes, and removes the directory with everything in it. Setting the variable,
        // even to an empty value, leaves cleanup empty and the files in place.
        outcome.cleanup = std::shared_ptr<void>(nullptr, [doomed](void*) {
            std::error_code ignored;
            fs::remove_all(doomed, ignored);
        });
    }
    outcome.floppyImage = outcome.workDirectory + "/floppy.img";
    if (!prepareFloppy(session, outcome.workDirectory, outcome.floppyImage, outcome.error)) return outcome;

    ProcessResult qemu =
        runProcess(qemuArguments(session, outcome.floppyImage, outcome.workDirectory), session.timeoutSeconds);
    // Logged before the result is judged, so the output is also there after a timeout or a refusal
    // by QEMU.
    writeWholeFile(outcome.workDirectory + "/qemu.log", qemu.output);
    outcome.started = qemu.started;
    outcome.timedOut = qemu.timedOut;
    // QEMU ends with (value * 2) + 1 when the debug-exit port is written;
    // its own errors also give 1, but then it has said why.
    bool qemuComplained = qemu.output.find("qemu-system-i386:") != std::string::npos;
    // A completed batch writes 2A, which is 42, so QEMU exits with 85; that is odd, and shifting
    // it right gives 42 again. An exit code of 0, as after an ordinary shutdown, is no port exit,
    // and neither is the -1 of a killed process.
    if (!qemu.timedOut && qemu.exitCode > 0 && (qemu.exitCode & 1) && !qemuComplained) {
        outcome.exitedThroughPort = true;
        outcome.exitValue = qemu.exitCode >> 1;
    } else if (qemuComplained) {
        outcome.error = qemu.output;
    }
    return outcome;
}

// A port exit with any value but the marker means that some earlier command ended the batch.
bool Outcome::batchCompleted() const { return exitedThroughPort && exitValue == batchEndMarker; }

std::string Outcome::summary() const
{
    std::string text = started ? "QEMU ran" : "QEMU did not run";
    if (timedOut) text += ", killed after the timeout";
    if (exitedThroughPort) text += ", exit value " + std::to_string(exitValue);
    if (!error.empty()) text += ", error: " + error;
    return text + " (work directory " + workDirectory + ")";
}

std::string Outcome::floppyFile(const std::string& dosName) const
{
    return mcopyFromImage(floppyImage, dosName, workDirectory + "/read.tmp");
}

std::string Outcome::diskFile(const std::string& imagePath, uint32_t startSector, const std::string& dosPath) const
{
    // Sector 2048 becomes "@@1048576", the byte offset mtools expects. The product is formed in 64
    // bits so that partitions starting beyond 4 GiB are reached.
    std::string imageWithOffset = imagePath + "@@" + std::to_string(static_cast<uint64_t>(startSector) * 512);
    return mcopyFromImage(imageWithOffset, dosPath, workDirectory + "/read.tmp");
}

}  // namespace dosrun
