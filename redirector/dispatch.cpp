#include "platform/entry_frame.h"

namespace {

constexpr uint16_t installationCheck = 0x1100;
constexpr uint16_t installedAnswer = 0x00FF;

void setLowWord(uint32_t& reg, uint16_t value) { reg = (reg & 0xFFFF0000u) | value; }

}  // namespace

// For now the door answers the installation check and passes everything else on.
extern "C" void dispatchRequest(EntryFrame* frame)
{
    frame->requestHandled = 0;
    if (static_cast<uint16_t>(frame->eax) != installationCheck) return;
    setLowWord(frame->eax, installedAnswer);
    frame->callerFlags = static_cast<uint16_t>(frame->callerFlags & ~carryFlag);
    frame->requestHandled = 1;
}
