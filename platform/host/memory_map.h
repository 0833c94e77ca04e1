// Where things live in the simulated PC's real-mode memory. The DOS record
// layouts themselves are in dos_layout.h.
#pragma once
#include <stdint.h>

#include "platform/far_ptr.h"

namespace sim::memory_map {

// 0000:0000  interrupt vector table (256 far pointers)
constexpr uint16_t ivtSegment = 0x0000;

// 0070:xxxx  DOS code: the far entries of INT 21h and of DOS's own INT 2Fh handler
constexpr FarPtr dosInt21Entry = makeFarPtr(0x0070, 0x0100);
constexpr FarPtr dosInt2FEntry = makeFarPtr(0x0070, 0x0200);

// 0100:xxxx  DOS data segment: list of lists, DPBs, SDA, CDS array, SFT
constexpr uint16_t dosDataSegment = 0x0100;
constexpr uint16_t listOfListsOffset = 0x0026;
constexpr uint16_t dpbOffset = 0x0100;  // one 20h-byte stand-in DPB per physical drive
constexpr uint16_t dpbStride = 0x0020;
constexpr uint16_t sdaOffset = 0x0320;
constexpr uint16_t sdaReserved = 0x0800;     // room for either SDA layout
constexpr uint16_t cdsArrayOffset = 0x1000;  // up to 26 entries of 58h bytes
constexpr uint16_t sftBlockOffset = 0x2000;  // 6-byte block header, then the entries
constexpr uint16_t sftEntryCount = 40;
constexpr uint16_t fileNameTableOffset = 0x3000;  // length word, then 128 bytes

// 0800:xxxx  the memory of the program that DOS serves: its DTA and buffers
constexpr uint16_t callerSegment = 0x0800;
constexpr FarPtr defaultDta = makeFarPtr(0x0800, 0x0080);
constexpr FarPtr callerBuffer = makeFarPtr(0x0800, 0x0100);  // up to 0800:FFFF

// 2000:0000  MORVANE: PSP, code, data
constexpr uint16_t programPspSegment = 0x2000;
constexpr uint16_t programCodeSegment = 0x2010;                                      // right behind the 100h-byte PSP
constexpr uint16_t programCodeParagraphs = 0x0400;                                   // 16 KB of code
constexpr uint16_t programDataSegment = programCodeSegment + programCodeParagraphs;  // 2410h
constexpr FarPtr doorEntry = makeFarPtr(programCodeSegment, 0x0000);

// The resident data area: the first 32 KB of the data segment. The host keeps
// the driver's globals (the sector cache among them) in host memory, so the
// area holds the heap, the disk address packet below it (and, on DOS, the
// private stack at its top). The heap is as small as MORVANE.EXE's may be
// (its linker script keeps at least 6 KB), so that a request that needs more
// fails on the host too; the installation's heap is larger, as on DOS, where
// it takes in the bytes of the sector cache.
constexpr uint16_t residentDataSize = 0x8000;
constexpr uint16_t diskPacketOffset = 0x0FF0;  // the 16-byte packet of extended reads
constexpr uint16_t installHeapBeginOffset = 0x1000;
constexpr uint16_t heapBeginOffset = 0x5800;
constexpr uint16_t heapEndOffset = 0x7000;
constexpr uint16_t privateStackTop = 0x7FFE;

// F000:E3FE  the BIOS's INT 13h entry
constexpr FarPtr biosInt13Entry = makeFarPtr(0xF000, 0xE3FE);

}  // namespace sim::memory_map
