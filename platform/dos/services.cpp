// BIOS and DOS calls, the console, and what the program knows of itself.
#include "platform/platform.h"
#include "platform/resident.h"

// The assembly routines take their arguments on the stack, whatever
// convention the compiled code uses among its own functions.
extern "C" {
__attribute__((regparm(0))) void dosInterrupt21(platform::DosRegisters* image);
__attribute__((regparm(0))) void biosInterrupt13(platform::DiskRegisters* image);
__attribute__((regparm(0))) void biosTeletype(uint32_t character);

// Set by the start-up code.
RESIDENT uint16_t dosPspSegment;

// The disk address packet of every extended read; the data segment is the
// resident data area.
RESIDENT uint8_t diskPacket[platform::diskPacketBytes];

// Bounds from the linker script.
extern uint8_t __heap_start[];
extern uint8_t __heap_end[];
extern uint8_t __bss_start[];  // the zeroed data: the sector cache's bytes
}

static_assert(__builtin_offsetof(platform::DosRegisters, ds) == 12, "register image layout");
static_assert(__builtin_offsetof(platform::DosRegisters, flags) == 16, "register image layout");
static_assert(__builtin_offsetof(platform::DiskRegisters, es) == 8, "register image layout");
static_assert(__builtin_offsetof(platform::DiskRegisters, ds) == 12, "register image layout");
static_assert(__builtin_offsetof(platform::DiskRegisters, flags) == 14, "register image layout");

namespace platform {

INSTALL_ONLY void callDos(DosRegisters& registers) { dosInterrupt21(&registers); }

void callDiskBios(DiskRegisters& registers) { biosInterrupt13(&registers); }

uint8_t* diskPacketArea() { return diskPacket; }

void writeConsole(const char* text, uint16_t length)
{
    for (uint16_t i = 0; i < length; ++i) biosTeletype(static_cast<uint8_t>(text[i]));
}

INSTALL_ONLY uint16_t pspSegment() { return dosPspSegment; }

uint16_t dataSegment()
{
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

INSTALL_ONLY uint8_t* heapAreaBegin() { return __heap_start; }
INSTALL_ONLY uint8_t* heapAreaEnd() { return __heap_end; }
INSTALL_ONLY uint8_t* installHeapBegin() { return __bss_start; }

// Runs on the start-up stack, in the transient part, so the area is free.
INSTALL_ONLY void markPrivateStack()
{
    for (uint8_t* p = __heap_end; p < reinterpret_cast<uint8_t*>(privateStackTop); ++p) *p = privateStackFill;
}

}  // namespace platform
