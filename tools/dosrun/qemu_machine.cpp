// QEMU (SeaBIOS): the floppy and the disks on the command line, the debug-exit
// port at F4h; QEMU exits with (value × 2) + 1 when PROBE QUIT writes it.
#include "emulators.h"
#include "host_files.h"

namespace dosrun {
namespace {

// A blkdebug rule file that fails every read covering one of the sectors;
// the image is then reached through it.
std::string blkdebugFile(const HardDisk& d, const std::string& path)
{
    std::string rules;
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
        std::string drive = "file=" + file + ",format=raw,if=none,id=" + id + (d.snapshot ? ",snapshot=on" : "");
        arguments.insert(arguments.end(), {"-drive", drive});
        std::string device =
            "ide-hd,drive=" + id + ",bus=ide." + std::to_string(i / 2) + ",unit=" + std::to_string(i % 2);
        if (d.cylinders != 0) {
            device += ",cyls=" + std::to_string(d.cylinders) + ",heads=" + std::to_string(d.heads) +
                      ",secs=" + std::to_string(d.sectorsPerTrack) + ",bios-chs-trans=none";
        }
        arguments.insert(arguments.end(), {"-device", device});
    }
    return arguments;
}

std::vector<std::string> qemuArguments(const Session& session, const MachineFiles& files)
{
    std::vector<std::string> arguments{"qemu-system-i386",
                                       "-display",
                                       "none",
                                       "-nodefaults",
                                       "-vga",
                                       "std",
                                       "-drive",
                                       "file=" + files.floppy + ",format=raw,if=floppy"};
    std::vector<std::string> disks = diskArguments(session.disks, files.work);
    arguments.insert(arguments.end(), disks.begin(), disks.end());
    arguments.insert(arguments.end(), {"-boot", "a", "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04", "-serial",
                                       "none", "-monitor", "none", "-no-reboot"});
    return arguments;
}

}  // namespace

MachineRun runQemu(const Session& session, const MachineFiles& files)
{
    MachineRun run;
    run.process = runProcess(qemuArguments(session, files), session.timeoutSeconds);
    writeWholeFile(files.work + "/qemu.log", run.process.output);
    // QEMU ends with (value * 2) + 1 when the debug-exit port is written;
    // its own errors also give 1, but then it has said why.
    const ProcessResult& qemu = run.process;
    bool qemuComplained = qemu.output.find("qemu-system-i386:") != std::string::npos;
    if (!qemu.timedOut && qemu.exitCode > 0 && (qemu.exitCode & 1) && !qemuComplained) {
        run.endedByProbe = true;
        run.exitValue = qemu.exitCode >> 1;
    } else if (qemuComplained) {
        run.error = qemu.output;
    }
    return run;
}

}  // namespace dosrun
