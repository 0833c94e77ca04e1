#include "installer/installer.h"

#include "disk/discovery.h"
#include "installer/version.h"
#include "platform/dos_services.h"
#include "platform/format.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t multiplexInterrupt = 0x2F;
constexpr uint16_t residentDataParagraphs = 0x800;  // the first 32 KB of the data segment
constexpr uint16_t commandTailOffset = 0x80;        // in the PSP: length byte, then the text
constexpr int refused = 1;

void printBanner()
{
    printFormatted("MORVANE " MORVANE_VERSION " - HPFS volumes as DOS drives\n");
    printFormatted("MORVANE (read-only) file system driver.\n\n");
}

// The program takes no argument; a command tail of blanks only is none.
bool hasArguments()
{
    FarPtr tail = makeFarPtr(platform::pspSegment(), commandTailOffset);
    uint8_t length = platform::farRead8(tail);
    for (uint8_t i = 1; i <= length && i < 0x80; ++i) {
        uint8_t c = platform::farRead8(farAdvance(tail, i));
        if (c == '\r') break;
        if (c != ' ' && c != '\t') return true;
    }
    return false;
}

// DOS 3.10 to 3.x and DOS 5 or later; the message of a refusal, or null.
const char* versionRefusal(dos::Version version)
{
    if (version.major < 3 || (version.major == 3 && version.minor < 10)) return "DOS 3.10 or higher required.\n";
    if (version.major == 4) return "DOS 4.x not supported.\n";
    return nullptr;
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
    if (hasArguments()) {
        printFormatted("Syntax is: MORVANE\n");
        return refused;
    }
    const char* refusal = versionRefusal(dos::version());
    if (refusal != nullptr) {
        printFormatted(refusal);
        return refused;
    }
    if (findVolumes() == 0) {
        printFormatted("Sorry, there are no HPFS partitions to install.\n");
        return refused;
    }
    installRedirector();
    dos::stayResident(0, residentParagraphs());
    return 0;
}
