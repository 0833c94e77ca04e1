// Far memory on a real-mode PC: FS addresses the foreign segment, DS and ES
// stay on the driver's data segment throughout.
#include "platform/platform.h"

namespace platform {

namespace {

// One MOV through FS; %z picks the size suffix (b, w or l) from the value's
// type. "q" keeps a byte in AL to DL, the registers that have a byte form.
template <typename Value>
Value farRead(FarPtr at)
{
    Value value;
    asm volatile("movw %w1, %%fs\n\tmov%z0 %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(at.segment), "r"(uint32_t{at.offset})
                 : "memory");
    return value;
}

template <typename Value>
void farWrite(FarPtr at, Value value)
{
    asm volatile("movw %w0, %%fs\n\tmov%z2 %2, %%fs:(%1)"
                 :
                 : "r"(at.segment), "r"(uint32_t{at.offset}), "q"(value)
                 : "memory");
}

}  // namespace

uint8_t farRead8(FarPtr at) { return farRead<uint8_t>(at); }
uint16_t farRead16(FarPtr at) { return farRead<uint16_t>(at); }
uint32_t farRead32(FarPtr at) { return farRead<uint32_t>(at); }
void farWrite8(FarPtr at, uint8_t value) { farWrite(at, value); }
void farWrite16(FarPtr at, uint16_t value) { farWrite(at, value); }
void farWrite32(FarPtr at, uint32_t value) { farWrite(at, value); }

// 16-bit string moves: SI and DI wrap inside their segments as on any 8086.
void farCopyIn(void* destination, FarPtr source, uint16_t count)
{
    uint32_t si = source.offset;
    uint32_t di = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(destination));
    uint32_t cx = count;
    asm volatile("movw %w3, %%fs\n\trep movsb %%fs:(%%si), %%es:(%%di)"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(source.segment)
                 : "memory");
}

void farCopyOut(FarPtr destination, const void* source, uint16_t count)
{
    uint32_t si = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(source));
    uint32_t di = destination.offset;
    uint32_t cx = count;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb (%%si), %%es:(%%di)\n\tpopw %%es"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(destination.segment)
                 : "memory");
}

FarPtr farAddressOf(const void* residentByte)
{
    return makeFarPtr(dataSegment(), static_cast<uint16_t>(reinterpret_cast<uintptr_t>(residentByte)));
}

}  // namespace platform
