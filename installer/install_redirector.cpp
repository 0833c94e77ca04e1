/*
 * Puts the driver into the INT 2Fh chain.
 */
#include "installer/install_redirector.h"

#include "platform/dos_services.h"
#include "platform/platform.h"

namespace {
constexpr uint8_t multiplexInterrupt = 0x2F;
}  // namespace

void installRedirector()
{
    // Stack fill and old vector come first, since calls can reach the door once it is hooked.
    platform::markPrivateStack();
    platform::setPreviousHandler(dos::interruptVector(multiplexInterrupt));
    dos::setInterruptVector(multiplexInterrupt, platform::redirectorEntryAddress());
}
