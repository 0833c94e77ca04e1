// The thin platform layer: everything that differs between a real DOS machine
// and the simulated PC of the host build. One implementation lives in
// platform/dos, the other in platform/host. Everything above it is portable.
#pragma once
#include "platform/far_ptr.h"
#include <stdint.h>

namespace platform {

// ---- Far memory: bytes anywhere in the first megabyte ----------------------
uint8_t farRead8(FarPtr at);
uint16_t farRead16(FarPtr at);
uint32_t farRead32(FarPtr at);
void farWrite8(FarPtr at, uint8_t value);
void farWrite16(FarPtr at, uint16_t value);
void farWrite32(FarPtr at, uint32_t value);
// Copies count bytes between far memory and the driver's own data.
void farCopyIn(void* destination, FarPtr source, uint16_t count);
void farCopyOut(FarPtr destination, const void* source, uint16_t count);

// Far address of a byte inside the resident data area (heap buffers, the
// private stack). Used to give the BIOS a destination in ES:BX.
FarPtr farAddressOf(const void* residentByte);

// ---- BIOS disk services, INT 13h --------------------------------------------
// The register image of one INT 13h call; the call reads and writes it whole.
// DS:SI is the disk address packet of an extended read; flags comes back
// with the carry flag in bit 0.
struct DiskRegisters {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    uint16_t es;
    uint16_t si;
    uint16_t ds;
    uint16_t flags;
};
void callDiskBios(DiskRegisters& registers);
// 16 bytes of the resident data area for the disk address packet of an
// extended read (AH=42h), which the BIOS reads through DS:SI.
constexpr uint16_t diskPacketBytes = 16;
uint8_t* diskPacketArea();

// ---- DOS kernel services, INT 21h (installation only) -----------------------
// The register image of one INT 21h call. flags comes back with the carry
// flag in bit 0.
struct DosRegisters {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    uint16_t si;
    uint16_t di;
    uint16_t ds;
    uint16_t es;
    uint16_t flags;
};
void callDos(DosRegisters& registers);

// ---- Direct console output ---------------------------------------------------
// Writes text at the cursor straight to the screen, without DOS: the only
// output the resident part has.
void writeConsole(const char* text, uint16_t length);

// ---- The running program ----------------------------------------------------
uint16_t pspSegment();
// The segment of the resident data area (globals, heap, private stack).
uint16_t dataSegment();
// Bounds of the resident heap inside the resident data area.
uint8_t* heapAreaBegin();
uint8_t* heapAreaEnd();
// The installation's heap runs from here to heapAreaEnd(): the resident heap
// and the bytes of the sector cache below it, which the cache does not use
// before the installation is over (nothing is cached while installing).
uint8_t* installHeapBegin();

// The private stack of the INT 2Fh door: from heapAreaEnd() up to its top at
// 7FFEh of the resident data area. Filling it with privateStackFill before
// the door is installed lets a test read back how deep it was ever used.
constexpr uint16_t privateStackTop = 0x7FFE;
constexpr uint8_t privateStackFill = 0x5A;
void markPrivateStack();

// ---- The INT 2Fh door ----------------------------------------------------------
// Far address of the INT 2Fh entry that DOS is to call.
FarPtr redirectorEntryAddress();
// The handler every call not answered here goes on to.
void setPreviousHandler(FarPtr handler);
FarPtr previousHandler();

}  // namespace platform
