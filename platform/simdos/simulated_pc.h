// The simulated PC the tests and host tools use: the machine of
// platform/host with the small DOS of this folder running on it.
#pragma once
#include "platform/host/machine.h"
#include "platform/simdos/simulated_dos.h"

namespace sim {

class SimulatedPc : public Machine {
public:
    explicit SimulatedPc(const DosConfig& dos = DosConfig{}) : dos_(*this, dos) {}

    SimulatedDos& dos() { return dos_; }

private:
    SimulatedDos dos_;
};

}  // namespace sim
