// Far memory on a real-mode PC: FS addresses the foreign segment, DS and ES
// stay on the driver's data segment throughout.
#include "platform/platform.h"

namespace platform {

uint8_t farRead8(FarPtr at)
{
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(at.segment), "r"(uint32_t{at.offset})
                 : "memory");
    return value;
}

uint16_t farRead16(FarPtr at)
{
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(at.segment), "r"(uint32_t{at.offset})
                 : "memory");
    return value;
}

uint32_t farRead32(FarPtr at)
{
    uint32_t value;
    asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(at.segment), "r"(uint32_t{at.offset})
                 : "memory");
    return value;
}

void farWrite8(FarPtr at, uint8_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "r"(at.segment), "r"(uint32_t{at.offset}), "q"(value)
                 : "memory");
}

void farWrite16(FarPtr at, uint16_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)"
                 :
                 : "r"(at.segment), "r"(uint32_t{at.offset}), "r"(value)
                 : "memory");
}

void farWrite32(FarPtr at, uint32_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovl %2, %%fs:(%1)"
                 :
                 : "r"(at.segment), "r"(uint32_t{at.offset}), "r"(value)
                 : "memory");
}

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
