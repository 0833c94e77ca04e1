// The host counterpart of the driver's INT 2Fh door, a far entry in the
// program's code segment. It does what the DOS door does:
//  - AH other than 11h, or AL above 2Eh: the call goes on to the previous
//    handler with every register unchanged;
//  - otherwise it builds an EntryFrame (callerFlags = the caller's flags with
//    IF and TF cleared, as the INT leaves them; requestHandled = 0), marks
//    itself as serving a redirector call and calls the dispatcher;
//  - requestHandled 1: AX, BX, CX, DX, SI, DI come back from the frame and
//    FLAGS = frame.callerFlags, DS and ES as they came; requestHandled 0: the
//    original image goes on to the previous handler.
// Entering the door again while it serves a call is a violation, and so is a
// frame change that the DOS door, which hands the whole frame back (32-bit
// registers, BP, segment registers; to the previous handler too), would let
// through: any register change on a call passed on; on an answered call a
// change of BP, a segment register or the high word of a register.
#pragma once
#include <stdint.h>

#include <functional>

#include "platform/entry_frame.h"
#include "platform/far_ptr.h"
#include "platform/host/cpu_registers.h"

namespace sim {

class FarEntryTable;

class HostDoor {
public:
    using Dispatcher = std::function<void(EntryFrame*)>;

    HostDoor(FarEntryTable& entries, FarPtr address);

    FarPtr address() const { return address_; }
    void setPreviousHandler(FarPtr handler) { previous_ = handler; }
    FarPtr previousHandler() const { return previous_; }
    bool serving() const { return serving_; }
    // Calls that reached the dispatcher.
    uint32_t dispatchCount() const { return dispatches_; }

    // The driver's dispatchRequest unless a test puts its own in place.
    void setDispatcher(Dispatcher dispatcher);
    // Back to the state before any program ran: no previous handler, the
    // driver's dispatcher, no dispatches counted.
    void reset();

private:
    void enter(CpuRegisters& registers);
    void passOn(CpuRegisters& registers);
    static EntryFrame frameFor(const CpuRegisters& registers);

    FarEntryTable& entries_;
    FarPtr address_;
    FarPtr previous_{0, 0};
    Dispatcher dispatcher_;
    bool serving_ = false;
    uint32_t dispatches_ = 0;
};

}  // namespace sim
