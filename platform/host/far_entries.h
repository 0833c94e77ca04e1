// Far entry points: far addresses in the simulated memory at which host code
// stands in for machine code (the BIOS, DOS, the driver's door). A far call or
// an interrupt to an address looks the address up here; an address without an
// entry is a violation.
//
// Calling convention: the callback gets the caller's register image (for an
// interrupt, flags as the INT pushed them) and leaves in it what the caller
// continues with.
#pragma once
#include <functional>
#include <map>
#include <string>

#include "platform/far_ptr.h"
#include "platform/host/cpu_registers.h"

namespace sim {

using FarEntryCallback = std::function<void(CpuRegisters&)>;

class FarEntryTable {
public:
    // Registers code at an address; two entries on one linear address are a
    // setup error (std::logic_error).
    void define(FarPtr address, std::string name, FarEntryCallback callback);
    bool has(FarPtr address) const;
    // The entry's name, or an empty string.
    std::string nameAt(FarPtr address) const;

    // Runs the code at address; a violation if there is none.
    void call(FarPtr address, CpuRegisters& registers) const;

private:
    struct Entry {
        FarPtr address;
        std::string name;
        FarEntryCallback callback;
    };
    std::map<uint32_t, Entry> entries_;  // by linear address
};

}  // namespace sim
