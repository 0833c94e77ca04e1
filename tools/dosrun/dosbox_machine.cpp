// DOSBox 0.74: a configuration file whose autoexec attaches the disks with
// imgmount and boots the floppy with DOSBox's own boot command. HOME points
// at the work folder, so that no user configuration is read, and DOSBox's
// own XMS, EMS and UMBs are off, so that none of its own DOS stays in the
// way of the booted one. PROBE QUIT ends it with the undefined instruction
// FE F0, which DOSBox reports as an illegal GRP4 call before it closes its
// images and exits with 0.
#include <filesystem>

#include "emulators.h"
#include "host_files.h"

namespace dosrun {
namespace {

const char* const stopByProbe = "Exit to error: Illegal GRP4 Call 6";

// DOSBox writes to the image itself; a snapshot disk is a sparse copy in the
// work folder. The path that DOSBox gets.
std::string placeDisk(const HardDisk& d, const std::string& work, const std::string& name, std::string& error)
{
    if (!d.snapshot) return linkInWork(d.imagePath, work, name);
    std::string path = work + "/" + name;
    ProcessResult copy = runProcess({"cp", "--sparse=always", d.imagePath, path}, 120);
    if (copy.exitCode == 0) return path;
    error = "cannot copy " + d.imagePath + ": " + copy.output;
    return {};
}

// BIOS drive 80h is imgmount's drive 2, 81h drive 3.
bool autoexecLines(const Session& session, const MachineFiles& files, std::string& lines, std::string& error)
{
    for (size_t i = 0; i < session.disks.size(); ++i) {
        const HardDisk& d = session.disks[i];
        std::string path = placeDisk(d, files.work, "hd" + std::to_string(i) + ".img", error);
        if (path.empty()) return false;
        Geometry g = geometryOf(d, 255);  // DOSBox never translates
        lines += "imgmount " + std::to_string(2 + i) + " " + path + " -size 512," + std::to_string(g.sectorsPerTrack) +
                 "," + std::to_string(g.heads) + "," + std::to_string(g.cylinders) + " -t hdd -fs none\n";
    }
    lines += "boot " + files.floppy + "\n";
    return true;
}

std::string configuration(const std::string& autoexec)
{
    return "[sdl]\nfullscreen=false\noutput=surface\n"
           "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
           "[cpu]\ncore=auto\ncycles=max\n"
           "[mixer]\nnosound=true\n"
           "[midi]\nmpu401=none\nmididevice=none\n"
           "[speaker]\npcspeaker=false\ntandy=off\n"
           "[dos]\nxms=false\nems=false\numb=false\n"
           "[autoexec]\n" +
           autoexec;
}

}  // namespace

MachineRun runDosbox(const Session& session, const MachineFiles& files)
{
    MachineRun run;
    std::string autoexec;
    if (!autoexecLines(session, files, autoexec, run.error)) return run;
    std::string config = files.work + "/dosbox.conf";
    if (!writeWholeFile(config, configuration(autoexec))) {
        run.error = "cannot write the DOSBox configuration";
        return run;
    }
    std::string home = files.work + "/home";
    std::filesystem::create_directories(home);
    run.process = runProcess({"dosbox", "-conf", config}, session.timeoutSeconds,
                             {"HOME=" + home, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    writeWholeFile(files.work + "/dosbox.out", run.process.output);
    run.endedByProbe = !run.process.timedOut && run.process.output.find(stopByProbe) != std::string::npos;
    if (!run.endedByProbe && !run.process.timedOut) {
        size_t at = run.process.output.find("Exit to error:");
        if (at != std::string::npos) run.error = run.process.output.substr(at, run.process.output.find('\n', at) - at);
    }
    return run;
}

}  // namespace dosrun
