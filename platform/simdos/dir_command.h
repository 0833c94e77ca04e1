// DIR for the simulated PC: what a DOS user sees of a directory on a
// redirected drive, made of the calls the shell makes, as FreeCOM makes them
// and as MS-DOS 7.1's COMMAND.COM makes them, and printed the way each
// prints it.
#pragma once
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/simdos/dos_kernel.h"

namespace sim {

struct DirLine {
    std::string name;  // "README.TXT", ".", ".."
    uint8_t attributes = 0;
    uint32_t size = 0;  // 0 for a directory
    uint16_t date = 0;  // DOS date word
    uint16_t time = 0;  // DOS time word

    bool isDirectory() const { return (attributes & 0x10) != 0; }
};

struct DirListing {
    char drive = '?';
    std::string directory;             // as " Directory of " shows it: "D:\SUB"
    std::optional<std::string> label;  // the label probe's answer
    bool found = false;                // the listing search found anything
    std::vector<DirLine> entries;
    uint64_t bytesFree = 0;
    uint16_t lastError = 0;  // what ended the listing: 18 when all went well
};

// Search attributes of a plain DIR (read-only, directories, archive) and of DIR /A.
constexpr uint8_t dirAttributes = 0x31;
constexpr uint8_t dirAllAttributes = 0x37;

// FreeCOM's DIR of target ("D:\", "D:\DOCS", "D:" for the current
// directory, "D:\*.TXT"): the label probe in the drive's root (1Bh, 08h),
// get attributes (0Fh) of a target without wildcards, which makes a
// directory's name list its contents, the listing (1Bh with attributes,
// then 1Ch until an error), and when anything was found the disk-free call
// (0Ch).
DirListing dirCommand(DosKernel& kernel, const std::string& target, uint8_t attributes = dirAttributes);

// COMMAND.COM's DIR of target under MS-DOS 7.1: the label probe naming the
// current directory (1Bh, 08h); for a target that names more than its drive
// a find first on it (1Bh, 00h), and when that finds nothing the directory
// test (05h on the target, and on the current directory to go back); for a
// target that is the drive alone the test on it (05h); then the listing
// twice begun (1Bh, 16h) and gone on with (1Ch until an error), and the
// disk-free call (0Ch). Hidden and system entries are found but not shown.
DirListing msDosDirCommand(DosKernel& kernel, const std::string& target);

enum class DirStyle { freeCom, msDos };

// The listing as the shell prints it: the label line, " Directory of ", one
// line per entry (name, extension, size or <DIR>, date MM-DD-YY, time h:mma
// or h:mmp) and the two summary lines; "File not found" without a summary
// when nothing was found. MS-DOS begins with an empty line.
std::vector<std::string> dirText(const DirListing& listing, DirStyle style = DirStyle::freeCom);

// "1995-03-01 09:30:00" from DOS date and time words.
std::string dosDateTimeText(uint16_t date, uint16_t time);

// The shell's label line: " Volume in drive D is LABEL" or " ... has no label".
std::string volumeLine(char drive, const std::optional<std::string>& label);

// What the label probe found, as DOS hands its name over ("LABEL.EXT" with
// the dot dropped).
std::string labelOf(const FindData& found);

}  // namespace sim
