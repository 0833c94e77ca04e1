// What the INT 2Fh door hands to the dispatcher: the caller's registers as the
// door saved them on the private stack, plus the flags and the verdict.
#pragma once
#include <stdint.h>

#include "platform/cpu_flags.h"

struct EntryFrame {
    // In the order a 32-bit PUSHA leaves them in memory.
    uint32_t edi;
    uint32_t esi;
    uint32_t ebp;
    uint32_t esp;  // not restored by POPA
    uint32_t ebx;
    uint32_t edx;
    uint32_t ecx;
    uint32_t eax;
    uint16_t gs;
    uint16_t fs;
    uint16_t es;
    uint16_t ds;
    // The caller's flags as they were on entry; on a call answered here the
    // dispatcher replaces them by the request's flags.
    uint16_t callerFlags;
    // 1 when the call is answered here, 0 when it goes on to the previous handler.
    uint8_t requestHandled;
    uint8_t reserved;
};

// Offsets the assembly door relies on.
static_assert(sizeof(EntryFrame) == 44, "door frame layout");
static_assert(__builtin_offsetof(EntryFrame, eax) == 28, "door frame layout");
static_assert(__builtin_offsetof(EntryFrame, callerFlags) == 40, "door frame layout");
static_assert(__builtin_offsetof(EntryFrame, requestHandled) == 42, "door frame layout");

// Serves one INT 2Fh call with AH = 11h and AL at most 2Eh. Called by the door
// on the private stack, with DS = ES = SS = the resident data segment.
extern "C" void dispatchRequest(EntryFrame* frame);
