// Helpers for the tests that boot FreeDOS: skipping when the emulator is not
// installed, and reading back what PROBE.COM printed.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "dosrun_session.h"
#include "layout_summary.h"
#include "mkhpfs/builder.h"
#include "mkhpfs/fat_format.h"
#include "platform/host/text_capture.h"

// Skips the test, and says why, when QEMU, mtools or the boot floppy is missing.
#define SKIP_WITHOUT_DOS() SKIP_WITHOUT_DOS_ON(dosrun::Emulator::qemu)

// The same for a session on the given emulator.
#define SKIP_WITHOUT_DOS_ON(emulator)                                                                                  \
    do {                                                                                                               \
        std::string why = dosUnavailableReason(emulator);                                                              \
        if (!why.empty()) GTEST_SKIP() << "end-to-end test skipped: " << why;                                          \
    } while (0)

// SKIP_WITHOUT_DOS, and skipped too without mkfs.fat, for tests whose disks
// hold a formatted FAT partition.
#define SKIP_WITHOUT_DOS_OR_FAT()                                                                                      \
    do {                                                                                                               \
        SKIP_WITHOUT_DOS();                                                                                            \
        if (mkhpfs::findMkfsFat().empty()) GTEST_SKIP() << "end-to-end test skipped: mkfs.fat not installed";          \
    } while (0)

std::string dosUnavailableReason(dosrun::Emulator emulator = dosrun::Emulator::qemu);

namespace dosrun {
// Names the emulator in test parameters and failure messages.
inline void PrintTo(Emulator emulator, std::ostream* out) { *out << emulatorName(emulator); }
}  // namespace dosrun

using sim::linesOf;
using sim::withoutCarriageReturns;

// MORVANE's resident lines ("MORVANE: ...") among what PROBE SCREEN printed.
std::vector<std::string> residentLines(const std::string& screen);

// One line printed by PROBE INT or INT32: register name (AX ... ES, or EAX
// ... GS, and CF) to value.
using ProbeRegisters = std::map<std::string, uint32_t>;
ProbeRegisters parseProbeRegisters(const std::string& line);
// The same without DS and ES, which name wherever the probe happened to load.
ProbeRegisters withoutSegments(ProbeRegisters registers);

struct MemoryBlock {
    uint16_t segment, owner, size;
    std::string name;
};
std::vector<MemoryBlock> parseMemoryBlocks(const std::string& text);

std::string morvaneExePath();

// The sample disks' manifest (testdisks::sample()): a volume, a file of a
// volume (throwing when either is not there) and the start of the FAT
// partition on disk 0.
const mkhpfs::VolumeManifest& sampleVolume(const std::string& name);
const mkhpfs::FileRecord& sampleFile(const std::string& path, const std::string& volume = "system");
uint32_t sampleFatStart();

// A file's bytes as the manifest describes them.
std::string contentOf(const mkhpfs::FileRecord& f);
// The hash PROBE FILE and PROBE FCB print for the bytes a read delivered
// (32-bit FNV-1a).
uint32_t fnv1a(const std::string& bytes);

// A small disk with one healthy HPFS volume (testdisks::smallHpfsDisk()),
// written once per process, attached with its own geometry; writes go to a
// snapshot overlay.
dosrun::HardDisk smallHpfsHardDisk();

// A disk of a build written to a temporary image file (removed at exit),
// attached with the geometry it was written for (or, for disks of more than
// 16 heads, the one QEMU and SeaBIOS choose: 255 heads past 8.4 GB) and
// failing reads of the sectors its manifest lists as unreadable.
dosrun::HardDisk hardDiskOf(const mkhpfs::BuildResult& built, size_t diskIndex);
