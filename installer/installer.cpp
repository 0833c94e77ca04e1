#include "installer/installer.h"

#include "hpfs/case_folding.h"
#include "installer/discovery.h"
#include "installer/drive_assignment.h"
#include "installer/install_redirector.h"
#include "installer/version.h"
#include "platform/dos_services.h"
#include "platform/format.h"
#include "platform/heap.h"
#include "platform/platform.h"
#include "redirector/dispatch.h"
#include "redirector/dos_records.h"

namespace {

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

// Keeps the PSP, all of the code and the resident data area.
uint16_t residentParagraphs()
{
    return static_cast<uint16_t>(platform::dataSegment() + residentDataParagraphs - platform::pspSegment());
}

// What DOS makes of the bytes of 80h and above in a name before it sends it;
// none (each byte itself) when DOS does not say.
void keepDosFileNameTable()
{
    uint8_t table[upperCaseTableBytes];
    if (dos::fileNameUpperCaseTable(table))
        keepDosUpperCaseTable(table);
    else
        forgetDosUpperCaseTable();
}

}  // namespace

int morvaneMain()
{
    printBanner();
    if (hasArguments()) {
        printFormatted("Syntax is: MORVANE\n");
        return refused;
    }
    const dos::Version version = dos::version();
    const char* refusal = versionRefusal(version);
    if (refusal != nullptr) {
        printFormatted(refusal);
        return refused;
    }
    selectDosLayouts(version.major);
    keepDosFileNameTable();
    if (findVolumes() == 0) {
        printFormatted("Sorry, there are no HPFS partitions to install.\n");
        return refused;
    }
    keepSdaAddress(dos::swappableDataArea());
    FarPtr lists = dos::listOfLists();
    FarPtr cdsArray = readFarPointer(fieldOf(lists, listOfLists::cdsArray));
    if (cdsArray == noCdsArray) {
        printFormatted("Your operating system has no CDS support (this program won't run under OS/2)!\n");
        return refused;
    }
    printFormatted("\n");
    // From the first drive taken on, DOS's records are changed for good.
    if (assignDrives(cdsArray, platform::farRead8(fieldOf(lists, listOfLists::lastDrive))) == 0) return refused;
    // Requests are served from the resident heap alone; the bytes below it
    // belong to the sector cache from now on.
    heap::initialize(platform::heapAreaBegin(), platform::heapAreaEnd());
    installRedirector();
    dos::stayResident(0, residentParagraphs());
    return 0;
}
