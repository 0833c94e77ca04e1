// Lays out an MZ executable from a code segment and a data segment.
//
// File: a 32-byte header (no relocations), the code bytes padded to a whole
// paragraph, the initialised data bytes. At run time CS is the first paragraph
// of the load module and SS (= DS = ES, set by the start-up code) is the
// paragraph after the code. The loader gives the program enough memory for a
// full 64 KB data segment; the start-up stack is at its top.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct MzLayout {
    uint16_t entryOffset = 0;   // IP; CS is 0 relative to the load module
    std::vector<uint8_t> code;  // the code segment's bytes
    std::vector<uint8_t> data;  // the data segment's initialised bytes
    uint16_t startupStackPointer = 0xFFFE;
};

struct MzHeaderFields {
    uint16_t lastPageBytes, pageCount, relocationCount, headerParagraphs;
    uint16_t minimumAllocation, maximumAllocation, stackSegment, stackPointer;
    uint16_t checksum, instructionPointer, codeSegment, relocationTableOffset, overlayNumber;
};

constexpr uint16_t mzHeaderBytes = 32;

// The whole .EXE file.
std::vector<uint8_t> writeMzExecutable(const MzLayout& layout);

// Reads the fields back from a file's first 28 bytes; returns false when the
// file is too short or lacks the MZ signature.
bool readMzHeader(const std::vector<uint8_t>& file, MzHeaderFields& fields);
