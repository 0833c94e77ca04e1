// Bochs 2.7: a configuration file in the work folder, SDL2 with the dummy
// video driver (Debian's build has no library that needs no window), the
// built-in debugger told to continue. PROBE QUIT writes "Shutdown" to port
// 8900h; Bochs then stops with exit code 1, as for any panic, and its log
// says why.
#include "emulators.h"
#include "host_files.h"

namespace dosrun {
namespace {

const char* const shutdownByProbe = "Shutdown port: shutdown requested";

std::string diskLines(const std::vector<HardDisk>& disks, const std::string& work)
{
    std::string lines = "ata0: enabled=1, ioaddr1=0x1f0, ioaddr2=0x3f0, irq=14\n"
                        "ata1: enabled=1, ioaddr1=0x170, ioaddr2=0x370, irq=15\n";
    const char* const slots[] = {"ata0-master", "ata0-slave", "ata1-master", "ata1-slave"};
    for (size_t i = 0; i < disks.size(); ++i) {
        const HardDisk& d = disks[i];
        Geometry g = geometryOf(d);
        // Writes of a volatile disk go to a journal beside the path, which
        // Bochs removes when it ends.
        lines += std::string(slots[i]) + ": type=disk, path=\"" +
                 linkInWork(d.imagePath, work, "hd" + std::to_string(i) + ".img") +
                 "\", mode=" + (d.snapshot ? "volatile" : "flat") + ", cylinders=" + std::to_string(g.cylinders) +
                 ", heads=" + std::to_string(g.heads) + ", spt=" + std::to_string(g.sectorsPerTrack) +
                 ", translation=" + (g.cylinders <= 1024 ? "none" : "auto") + "\n";
    }
    return lines;
}

std::string configuration(const Session& session, const MachineFiles& files)
{
    return "megs: 16\n"
           "floppya: 1_44=\"" +
           files.floppy + "\", status=inserted\n" + diskLines(session.disks, files.work) +
           "boot: floppy\n"
           "display_library: sdl2\n"
           "mouse: enabled=0\n"
           "speaker: enabled=0\n"
           "clock: sync=none\n"
           "cpu: reset_on_triple_fault=0\n"
           "panic: action=fatal\n"
           "log: " +
           files.work + "/bochs.log\n";
}

// The line after Bochs's "exiting with the following message".
std::string exitMessage(const std::string& output)
{
    const std::string marker = "Bochs is exiting with the following message:\n";
    size_t at = output.find(marker);
    if (at == std::string::npos) return {};
    at += marker.size();
    return output.substr(at, output.find('\n', at) - at);
}

}  // namespace

MachineRun runBochs(const Session& session, const MachineFiles& files)
{
    MachineRun run;
    std::string config = files.work + "/bochsrc";
    std::string commands = files.work + "/bochs.rc";
    if (!writeWholeFile(config, configuration(session, files)) || !writeWholeFile(commands, "c\n")) {
        run.error = "cannot write the Bochs configuration";
        return run;
    }
    run.process =
        runProcess({"bochs", "-q", "-f", config, "-rc", commands}, session.timeoutSeconds, {"SDL_VIDEODRIVER=dummy"});
    writeWholeFile(files.work + "/bochs.out", run.process.output);
    std::string message = exitMessage(run.process.output);
    run.endedByProbe = !run.process.timedOut && message.find(shutdownByProbe) != std::string::npos;
    if (!run.endedByProbe && !run.process.timedOut && !message.empty()) run.error = message;
    return run;
}

}  // namespace dosrun
