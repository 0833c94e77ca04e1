#include "installer/installer.h"

#include "installer/version.h"
#include "platform/dos_services.h"
#include "platform/format.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t multiplexInterrupt = 0x2F;
constexpr uint16_t residentDataParagraphs = 0x800;  // the first 32 KB of the data segment

void printBanner()
{
    printFormatted("MORVANE " MORVANE_VERSION " - HPFS volumes as DOS drives\n");
    printFormatted("MORVANE (read-only) file system driver.\n\n");
}

void installRedirector()
{
    platform::markPrivateStack();
    platform::setPreviousHandler(dos::interruptVector(multiplexInterrupt));
    dos::setInterruptVector(multiplexInterrupt, platform::redirectorEntryAddress());
}

// Keeps the PSP, all of the code and the resident data area.
uint16_t residentParagraphs()
{
    return static_cast<uint16_t>(platform::dataSegment() + residentDataParagraphs - platform::pspSegment());
}

}  // namespace

int morvaneMain()
{
    printBanner();
    installRedirector();
    dos::stayResident(0, residentParagraphs());
    return 0;
}
