#include "redirector/dispatch.h"

#include "platform/heap.h"
#include "platform/redirector_calls.h"
#include "redirector/dos_records.h"
#include "redirector/request.h"
#include "redirector/search_block.h"

namespace {

// Close to unlock region: ES:DI is an SFT entry.
constexpr uint8_t firstHandleFunction = redirectorCall::close;
constexpr uint8_t lastHandleFunction = redirectorCall::unlockRegion;

uint8_t lowByte(uint32_t reg) { return static_cast<uint8_t>(reg & 0xFFu); }
uint16_t lowWord(uint32_t reg) { return static_cast<uint16_t>(reg & 0xFFFFu); }
void setLowWord(uint32_t& reg, uint16_t value) { reg = (reg & 0xFFFF0000u) | value; }

uint8_t requestFunction() { return static_cast<uint8_t>(requestRegisters.ax & 0xFFu); }

void captureRegisters(const EntryFrame& frame)
{
    requestRegisters.ax = lowWord(frame.eax);
    requestRegisters.bx = lowWord(frame.ebx);
    requestRegisters.cx = lowWord(frame.ecx);
    requestRegisters.dx = lowWord(frame.edx);
    requestRegisters.si = lowWord(frame.esi);
    requestRegisters.di = lowWord(frame.edi);
    requestRegisters.es = frame.es;
    requestRegisters.flags = frame.callerFlags;
}

// Only the low words change; ES and DS go back as they came.
void giveBackRegisters(EntryFrame& frame)
{
    setLowWord(frame.eax, requestRegisters.ax);
    setLowWord(frame.ebx, requestRegisters.bx);
    setLowWord(frame.ecx, requestRegisters.cx);
    setLowWord(frame.edx, requestRegisters.dx);
    setLowWord(frame.esi, requestRegisters.si);
    setLowWord(frame.edi, requestRegisters.di);
    frame.callerFlags = requestRegisters.flags;
}

bool namesSftEntry(uint8_t function)
{
    return (function >= firstHandleFunction && function <= lastHandleFunction) ||
           function == redirectorCall::seekFromEnd;
}

// A drive of ours: our tag, no DPB, and a volume index we handed out. A
// pointer whose entry would wrap around its segment is nobody's CDS.
bool isOwnDrive(FarPtr cds)
{
    if (cds == FarPtr{0, 0} || !fitsInSegment(cds, cdsEntry::fieldsEnd)) return false;
    return platform::farRead16(fieldOf(cds, cdsEntry::redirectorTag)) == cdsEntry::ownTag &&
           readFarPointer(fieldOf(cds, cdsEntry::dpb)) == FarPtr{0, 0} &&
           platform::farRead16(fieldOf(cds, cdsEntry::redirectorData)) < volumeCount;
}

// The CDS of a handle request comes from its SFT entry, that of a disk-space
// request from ES:DI (FreeDOS leaves the SDA's currentCds stale for it), of
// any other from the SDA.
FarPtr cdsOfRequest(uint8_t function)
{
    if (function == redirectorCall::diskSpace) return requestSft;
    if (!namesSftEntry(function)) return readFarPointer(sdaField::currentCds());
    if (!fitsInSegment(requestSft, sftEntry::fieldsEnd)) return FarPtr{0, 0};
    return readFarPointer(fieldOf(requestSft, sftEntry::devicePointer));
}

VolumeRecord* volumeOfDrive(FarPtr cds)
{
    if (cds == FarPtr{0, 0}) return nullptr;
    uint16_t index = platform::farRead16(fieldOf(cds, cdsEntry::redirectorData));
    return index < volumeCount ? &volumeTable[index] : nullptr;
}

}  // namespace

bool isOwnRequest()
{
    const uint8_t function = requestFunction();
    if (function == redirectorCall::installationCheck) return true;
    requestSft = makeFarPtr(requestRegisters.es, requestRegisters.di);
    // A find next names no drive; the tag in its search block says it is ours.
    if (function == redirectorCall::findNext) return platform::farRead8(requestSft) == searchBlock::ownTag;
    FarPtr cds = cdsOfRequest(function);
    if (!isOwnDrive(cds)) return false;
    requestCds = cds;
    return true;
}

bool prepareRequest()
{
    platform::farCopyIn(requestName, sdaField::fileName1(), requestNameBytes);
    bool terminated = false;
    for (uint16_t i = 0; i < requestNameBytes && !terminated; ++i) terminated = requestName[i] == '\0';
    requestName[requestNameBytes - 1] = '\0';
    currentVolume = volumeOfDrive(requestCds);
    return terminated;
}

// Runs on the private stack; the door has cleared the direction flag.
extern "C" void dispatchRequest(EntryFrame* frame)
{
    frame->requestHandled = 0;
    const uint8_t function = lowByte(frame->eax);
    if (function >= functionTableSize) return;
    // Blocks released by earlier requests are not reused: each request
    // allocates from the top of the heap.
    heap::emptyFreeList();
    RequestHandler handler = functionTable[function];
    if (handler == nullptr) return;
    captureRegisters(*frame);
    if (!isOwnRequest()) return;

    frame->requestHandled = 1;
    requestRegisters.ax = 0;
    requestRegisters.flags = static_cast<uint16_t>(requestRegisters.flags & ~carryFlag);
    // A find next names no drive and no file (fileName1 is stale): its handler
    // takes the volume from the search block.
    if (function == redirectorCall::installationCheck || function == redirectorCall::findNext || prepareRequest())
        handler();
    else
        failRequest(dosError::pathNotFound);
    giveBackRegisters(*frame);
}
