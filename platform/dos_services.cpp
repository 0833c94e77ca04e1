#include "platform/dos_services.h"
#include "platform/heap.h"
#include "platform/platform.h"

namespace dos {
namespace {

platform::DosRegisters registersFor(uint16_t ax)
{
    platform::DosRegisters r{};
    r.ax = ax;
    r.ds = platform::dataSegment();
    r.es = platform::dataSegment();
    return r;
}

}  // namespace

Version version()
{
    platform::DosRegisters r = registersFor(0x3000);
    platform::callDos(r);
    return Version{static_cast<uint8_t>(r.ax & 0xFF), static_cast<uint8_t>(r.ax >> 8)};
}

FarPtr listOfLists()
{
    platform::DosRegisters r = registersFor(0x5200);
    platform::callDos(r);
    return makeFarPtr(r.es, r.bx);
}

FarPtr swappableDataArea()
{
    platform::DosRegisters r = registersFor(0x5D06);
    platform::callDos(r);
    return makeFarPtr(r.ds, r.si);
}

FarPtr interruptVector(uint8_t number)
{
    platform::DosRegisters r = registersFor(static_cast<uint16_t>(0x3500 | number));
    platform::callDos(r);
    return makeFarPtr(r.es, r.bx);
}

void setInterruptVector(uint8_t number, FarPtr handler)
{
    platform::DosRegisters r = registersFor(static_cast<uint16_t>(0x2500 | number));
    r.ds = handler.segment;
    r.dx = handler.offset;
    platform::callDos(r);
}

// The text passes through a heap block so that DOS reads it from the resident
// data area on either target, wherever the caller keeps it.
void writeStdout(const char* bytes, uint16_t length)
{
    constexpr uint16_t chunkSize = 128;
    char* chunk = static_cast<char*>(heap::allocate(chunkSize));
    if (chunk == nullptr) return;
    FarPtr source = platform::farAddressOf(chunk);
    while (length > 0) {
        uint16_t piece = length < chunkSize ? length : chunkSize;
        for (uint16_t i = 0; i < piece; ++i) chunk[i] = bytes[i];
        platform::DosRegisters r = registersFor(0x4000);
        r.bx = 1;
        r.cx = piece;
        r.ds = source.segment;
        r.dx = source.offset;
        platform::callDos(r);
        bytes += piece;
        length -= piece;
    }
    heap::release(chunk);
}

// The answer lands in a heap block, which DOS can reach on either target:
// an info ID byte (04h), then the table's far address. At the table, a length
// word (128) and the 128 bytes.
bool fileNameUpperCaseTable(uint8_t* table)
{
    constexpr uint16_t answerBytes = 5;
    constexpr uint8_t fileNameTableId = 0x04;
    constexpr uint16_t tableLength = 128;
    uint8_t* answer = static_cast<uint8_t*>(heap::allocate(answerBytes));
    if (answer == nullptr) return false;
    FarPtr destination = platform::farAddressOf(answer);
    platform::DosRegisters r = registersFor(0x6504);
    r.bx = 0xFFFF;  // the active code page
    r.dx = 0xFFFF;  // of the active country
    r.cx = answerBytes;
    r.es = destination.segment;
    r.di = destination.offset;
    platform::callDos(r);
    bool answered = (r.flags & 1) == 0 && answer[0] == fileNameTableId;
    FarPtr at = makeFarPtr(static_cast<uint16_t>(answer[3] | (answer[4] << 8)),
                           static_cast<uint16_t>(answer[1] | (answer[2] << 8)));
    heap::release(answer);
    if (!answered || platform::farRead16(at) != tableLength) return false;
    platform::farCopyIn(table, farAdvance(at, 2), tableLength);
    return true;
}

void stayResident(uint8_t exitCode, uint16_t paragraphs)
{
    platform::DosRegisters r = registersFor(static_cast<uint16_t>(0x3100 | exitCode));
    r.dx = paragraphs;
    platform::callDos(r);
}

void exitProgram(uint8_t exitCode)
{
    platform::DosRegisters r = registersFor(static_cast<uint16_t>(0x4C00 | exitCode));
    platform::callDos(r);
}

}  // namespace dos
