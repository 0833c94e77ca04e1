// The few C library routines the compiler may call on its own.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count)
{
    void* d = destination;
    // The upward order is what memmove relies on when the destination overlaps from below.
    asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
    return destination;
}

void* memmove(void* destination, const void* source, size_t count)
{
    uint8_t* d = static_cast<uint8_t*>(destination);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    // Copying upward overwrites unread source bytes only when the destination starts inside the
    // source: s = 100 and count = 4 send d = 101 to 103 backwards.
    if (count == 0 || d <= s || d >= s + count) return memcpy(destination, source, count);
    // Overlapping with the destination above the source: copy backwards.
    uint8_t* lastDestination = d + count - 1;
    const uint8_t* lastSource = s + count - 1;
    // cld restores the upward direction that the other string instructions here assume.
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(lastDestination), "+S"(lastSource), "+c"(count) : : "memory");
    return destination;
}

void* memset(void* destination, int value, size_t count)
{
    void* d = destination;
    // stosb stores AL, so just the low byte of value counts.
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return destination;
}

int memcmp(const void* a, const void* b, size_t count)
{
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < count; ++i) {
        // The bytes compare as unsigned: 80h against 7Fh gives 1.
        if (x[i] != y[i]) return x[i] - y[i];
    }
    return 0;
}
}
