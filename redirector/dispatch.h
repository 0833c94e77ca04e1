// The INT 2Fh redirector door and its dispatcher. The door (platform/dos/
// door.S, or the host's stand-in) passes on every call that is not AH = 11h
// with AL up to 2Eh; dispatchRequest (platform/entry_frame.h) decides about
// the rest: it finds the function's handler in functionTable, asks
// isOwnRequest whether the request concerns one of our drives, prepares the
// request context and runs the handler. Everything else goes on to the
// previous handler exactly as it came.
#pragma once
#include <stdint.h>

#include "platform/entry_frame.h"
#include "platform/redirector_calls.h"

using RequestHandler = void (*)();

constexpr uint8_t functionTableSize = redirectorCall::highestFunction + 1;

// One entry per redirector function; null passes the function on.
extern RequestHandler functionTable[functionTableSize];

// True when the request in requestRegisters concerns one of our drives; sets
// requestSft, and requestCds when the request names a drive of ours. The
// drive's CDS comes from the SFT entry of a handle request, from ES:DI for a
// disk-space request, and from the SDA's currentCds otherwise; a find next
// is ours when its search block carries our tag.
bool isOwnRequest();

// Copies the SDA's fileName1 into requestName and selects currentVolume from
// requestCds. False when fileName1 holds no terminating NUL.
bool prepareRequest();
