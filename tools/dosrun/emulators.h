// The emulators a session can run on, behind one table: what each needs on
// the host, what it can attach, and how it runs a prepared floppy.
#pragma once
#include <string>
#include <vector>

#include "dosrun_session.h"
#include "process.h"

namespace dosrun {

// Where a session stands when its emulator starts: the floppy is written,
// AUTOEXEC.BAT and all; work is a folder of the session's own.
struct MachineFiles {
    std::string floppy;
    std::string work;
};

struct MachineRun {
    ProcessResult process;
    bool endedByProbe = false;  // the emulator stopped at PROBE QUIT
    int exitValue = -1;         // given by the emulator itself; -1: look on the floppy
    std::string error;          // the emulator refused to run the session, and why
};

struct EmulatorKind {
    Emulator id;
    const char* name;
    std::vector<std::string> programs;  // on PATH
    size_t maxDisks;
    bool failsChosenSectors;  // can make a disk's unreadableSectors fail
    MachineRun (*run)(const Session& session, const MachineFiles& files);
};

const EmulatorKind& emulatorKind(Emulator id);

MachineRun runQemu(const Session& session, const MachineFiles& files);
MachineRun runBochs(const Session& session, const MachineFiles& files);
MachineRun runDosbox(const Session& session, const MachineFiles& files);

// A disk's geometry as the session gives it, or, when it gives none, 63
// sectors per track and 16 heads over the image's size, or mostHeads when
// 16 heads would need more than 1024 cylinders.
struct Geometry {
    uint32_t cylinders, heads, sectorsPerTrack;
};
Geometry geometryOf(const HardDisk& disk, uint32_t mostHeads = 16);

// A path to the image inside the work folder (a symbolic link), so that the
// emulator's lock and journal files go there and no blank reaches its
// command line.
std::string linkInWork(const std::string& imagePath, const std::string& work, const std::string& name);

}  // namespace dosrun
