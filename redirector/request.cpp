/*
 * Holds the one request being served in resident globals that the handlers share, and gives the
 * fixed answers.
 */
#include "redirector/request.h"

#include "platform/resident.h"

RESIDENT RequestRegisters requestRegisters;
RESIDENT FarPtr requestSft;
RESIDENT FarPtr requestCds;
RESIDENT char requestName[requestNameBytes];
RESIDENT VolumeRecord* currentVolume;

namespace {
constexpr uint16_t installedAnswer = 0x00FF;
}  // namespace

void failRequest(uint16_t code)
{
    // The OR sets carry and leaves the other flag bits as they were.
    requestRegisters.flags = static_cast<uint16_t>(requestRegisters.flags | carryFlag);
    requestRegisters.ax = code;
}

void refuseRequest() { failRequest(dosError::accessDenied); }

void answerInstallCheck() { requestRegisters.ax = installedAnswer; }
