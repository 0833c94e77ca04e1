// What a request handler works with: the caller's registers and the request
// context, both filled by the dispatcher before the handler runs.
//
// Contract of every handler: it takes no arguments. When it starts,
// requestRegisters.ax is 0 and the carry bit of requestRegisters.flags is
// clear; requestSft is the caller's ES:DI; requestCds, requestName,
// requestPath() and currentVolume describe the request's drive and name.
// It answers by writing requestRegisters (and the DOS fields it owns) and
// fails only through failRequest. Registers it leaves alone go back to the
// caller as they came (AX as 0); ES and DS always go back as they came.
#pragma once
#include <stdint.h>

#include "hpfs/volume.h"
#include "platform/dos_errors.h"
#include "platform/entry_frame.h"
#include "platform/far_ptr.h"
#include "redirector/dos_records.h"

// The caller's registers for the request being served.
struct RequestRegisters {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    uint16_t si;
    uint16_t di;
    uint16_t es;
    uint16_t flags;
};

// fileName1 is copied whole, so a name of any length DOS can give fits.
constexpr uint16_t requestNameBytes = fileName1Bytes;
constexpr uint16_t rootPrefixLength = 3;  // "X:\" (or whatever DOS put there): not examined

extern RequestRegisters requestRegisters;
extern FarPtr requestSft;                   // the caller's ES:DI
extern FarPtr requestCds;                   // CDS entry of the request's drive
extern char requestName[requestNameBytes];  // the SDA's fileName1, NUL-terminated
extern VolumeRecord* currentVolume;         // the drive's volume; null before any drive request

// The path inside the volume, without its leading backslash; empty for the root.
inline const char* requestPath() { return requestName + rootPrefixLength; }

// Sets the carry bit and puts code into AX; the handler goes on to return.
void failRequest(uint16_t code);

// Handler of every writing function: carry set, AX = 5.
void refuseRequest();
// Handler of the installation check: AX = 00FFh.
void answerInstallCheck();
