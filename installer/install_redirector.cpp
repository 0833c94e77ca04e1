#include "platform/dos_services.h"
#include "platform/platform.h"
#include "redirector/dispatch.h"

namespace {
constexpr uint8_t multiplexInterrupt = 0x2F;
}  // namespace

void installRedirector()
{
    platform::markPrivateStack();
    platform::setPreviousHandler(dos::interruptVector(multiplexInterrupt));
    dos::setInterruptVector(multiplexInterrupt, platform::redirectorEntryAddress());
}
