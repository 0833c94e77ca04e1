// The C++ side of the INT 2Fh door: where it is and where it passes calls on.
#include "platform/platform.h"
#include "platform/resident.h"

extern "C" {
void redirectorEntry();
extern uint16_t doorPreviousHandler[2];
}

namespace {

uint16_t codeSegment()
{
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// The door's variables sit in the code segment.
FarPtr inCodeSegment(const void* symbol)
{
    return makeFarPtr(codeSegment(), static_cast<uint16_t>(reinterpret_cast<uintptr_t>(symbol)));
}

}  // namespace

namespace platform {

INSTALL_ONLY FarPtr redirectorEntryAddress() { return inCodeSegment(reinterpret_cast<const void*>(&redirectorEntry)); }

INSTALL_ONLY void setPreviousHandler(FarPtr handler)
{
    farWrite32(inCodeSegment(doorPreviousHandler), farPtrToDword(handler));
}

FarPtr previousHandler() { return farPtrFromDword(farRead32(inCodeSegment(doorPreviousHandler))); }

}  // namespace platform
