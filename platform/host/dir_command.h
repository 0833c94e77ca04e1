// A small DIR for the simulated PC: what a DOS user sees of a directory on a
// redirected drive, made of the calls a shell makes (the volume-label probe,
// find first and find next until "no more files", the disk-free call).
#pragma once
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/host/dos_kernel.h"

namespace sim {

struct DirLine {
    std::string name;       // "README.TXT", ".", ".."
    uint8_t attributes = 0;
    uint32_t size = 0;      // 0 for a directory
    uint16_t date = 0;      // DOS date word
    uint16_t time = 0;      // DOS time word

    bool isDirectory() const { return (attributes & 0x10) != 0; }
};

struct DirListing {
    std::optional<std::string> label;  // the label probe's answer
    bool found = false;                // the listing search found anything
    std::vector<DirLine> entries;
    uint64_t bytesFree = 0;
    uint16_t lastError = 0;            // what ended the listing: 18 when all went well
};

// Search attributes of a plain DIR (read-only, directories, archive) and of DIR /A.
constexpr uint8_t dirAttributes = 0x31;
constexpr uint8_t dirAllAttributes = 0x37;

// Lists directory ("D:\", "D:\DOCS", "D:" for the current one) as DIR does.
DirListing dirCommand(DosKernel& kernel, const std::string& directory, uint8_t attributes = dirAttributes);

// The listing as lines of text: the label line, one line per entry
// (name, extension, size or <DIR>, date, time) and the summary.
std::vector<std::string> dirText(const DirListing& listing, const std::string& directory);

// "1995-03-01 09:30:00" from DOS date and time words.
std::string dosDateTimeText(uint16_t date, uint16_t time);

}  // namespace sim
