// Runs a batch of DOS commands under a real DOS (a FreeDOS boot floppy) on an
// emulated PC (QEMU by default, or Bochs or DOSBox), with hard-disk images
// attached, and reads the results back from the floppy or from a FAT
// partition afterwards.
//
// The floppy is always a fresh copy of the boot image. The session puts its
// files and a generated AUTOEXEC.BAT on it; the batch ends with PROBE QUIT, so
// that the emulator stops when the commands are done. A DOS that hangs is
// killed after the timeout.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dosrun {

// QEMU with SeaBIOS; Bochs 2.7 with its own BIOS; DOSBox 0.74, which boots
// the floppy with its boot command and whose BIOS has no extended INT 13h.
enum class Emulator { qemu, bochs, dosbox };

const char* emulatorName(Emulator emulator);  // "QEMU", "Bochs", "DOSBox"

struct HardDisk {
    std::string imagePath;  // used in place unless snapshot is set
    // Writes of the session go to a temporary overlay; the image stays as it was.
    bool snapshot = false;
    // The geometry of the disk. 0 leaves it to QEMU; Bochs and DOSBox then
    // get 16 heads and 63 sectors per track over the image's size (DOSBox
    // 255 heads where 16 would need more than 1024 cylinders). QEMU's
    // and Bochs's IDE disks take at most 16 heads and 63 sectors per track;
    // DOSBox takes up to 255 heads.
    uint16_t cylinders = 0;
    uint16_t heads = 0;
    uint16_t sectorsPerTrack = 0;
    // Absolute sectors every read of which fails (QEMU's blkdebug layer
    // answers the disk controller with an I/O error, the BIOS the INT 13h
    // caller with a nonzero status). QEMU only: another emulator refuses
    // the session.
    std::vector<uint64_t> unreadableSectors;
};

struct FloppyFile {
    std::string hostPath;
    std::string dosName;  // in the floppy's root, e.g. "MORVANE.EXE"
};

struct Session {
    Emulator emulator = Emulator::qemu;
    std::string bootFloppy;                // empty: findBootFloppy()
    std::vector<HardDisk> disks;           // BIOS drives 80h, 81h, ... in this order (at most 4; DOSBox 2)
    std::vector<FloppyFile> files;         // copied to A:\ before booting
    std::vector<std::string> commands;     // the batch, one DOS command a line
    std::vector<std::string> configLines;  // added to CONFIG.SYS, e.g. "LASTDRIVE=E"
    int timeoutSeconds = 60;
};

struct Outcome {
    Emulator emulator = Emulator::qemu;
    bool started = false;       // the emulator ran
    bool timedOut = false;      // killed after the timeout
    bool endedByProbe = false;  // the emulator stopped at PROBE QUIT
    int exitValue = -1;         // the value PROBE QUIT was given; -1 when unknown
    double seconds = 0;         // wall time of the emulator's run
    std::string error;          // why the session could not run
    std::string workDirectory;  // the floppy copy and logs; removed with the
                                // last copy of the outcome unless
                                // MORVANE_KEEP_DOSRUN is set
    std::string floppyImage;

    // The batch ran to its last line.
    bool batchCompleted() const;
    // One line on how the session ended, for failure messages.
    std::string summary() const;

    // A file from the floppy after the run, as bytes; empty when missing.
    std::string floppyFile(const std::string& dosName) const;
    // A file from a FAT partition of a hard disk, which starts at startSector.
    std::string diskFile(const std::string& imagePath, uint32_t startSector, const std::string& dosPath) const;

    std::shared_ptr<void> cleanup;
};

// The boot floppy: $MORVANE_DOS_IMAGE, else the copy bundled with the tests.
// Empty when neither exists.
std::string findBootFloppy();

// The names of the tools a session on that emulator needs but cannot find
// (qemu-system-i386, bochs or dosbox, and mcopy); empty when all are present.
std::vector<std::string> missingTools(Emulator emulator = Emulator::qemu);

Outcome runSession(const Session& session);

// The directory of the DOS programs built with the project (MORVANE.EXE, PROBE.COM).
std::string dosProgramDirectory();

}  // namespace dosrun
