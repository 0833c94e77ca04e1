// Helpers for the tests that boot FreeDOS: skipping when the emulator is not
// installed, and reading back what PROBE.COM printed.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qemu_session.h"
#include "layout_summary.h"
#include "mkhpfs/builder.h"

// Skips the test, and says why, when QEMU, mtools or the boot floppy is missing.
#define SKIP_WITHOUT_DOS()                                                                  \
    do {                                                                                    \
        std::string why = dosUnavailableReason();                                           \
        if (!why.empty()) GTEST_SKIP() << "end-to-end test skipped: " << why;               \
    } while (0)

std::string dosUnavailableReason();

// The text with CR LF line ends turned into LF.
std::string withoutCarriageReturns(const std::string& text);
std::vector<std::string> linesOf(const std::string& text);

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

// A small disk with one healthy HPFS volume (testdisks::smallHpfsDisk()),
// written once per process, attached with its own geometry; writes go to a
// snapshot overlay.
dosrun::HardDisk smallHpfsHardDisk();

// A disk of a build written to a temporary image file (removed at exit),
// attached with the geometry it was written for and failing reads of the
// sectors its manifest lists as unreadable.
dosrun::HardDisk hardDiskOf(const mkhpfs::BuildResult& built, size_t diskIndex);
