/*
 * Keeps host callbacks by linear address and runs them in place of machine code. Different
 * segment:offset pairs for the same place share one entry, so 1000:0010 finds what was defined at
 * 1001:0000.
 */
#include "platform/host/far_entries.h"

#include <sstream>
#include <stdexcept>

#include "platform/host/violation.h"

namespace sim {

void FarEntryTable::define(FarPtr address, std::string name, FarEntryCallback callback)
{
    uint32_t linear = linearAddress(address);
    // Checked before the assignment below, which would otherwise silently replace the earlier
    // entry.
    if (entries_.count(linear) != 0) throw std::logic_error("two far entries at one address: " + name);
    entries_[linear] = Entry{address, std::move(name), std::move(callback)};
}

bool FarEntryTable::has(FarPtr address) const { return entries_.count(linearAddress(address)) != 0; }

std::string FarEntryTable::nameAt(FarPtr address) const
{
    auto found = entries_.find(linearAddress(address));
    return found == entries_.end() ? std::string() : found->second.name;
}

void FarEntryTable::call(FarPtr address, CpuRegisters& registers) const
{
    auto found = entries_.find(linearAddress(address));
    if (found == entries_.end()) {
        std::ostringstream message;
        message << "far call to " << std::hex << std::uppercase << address.segment << ':' << address.offset
                << ", where no code is";
        reportViolation(message.str());
        // Reached only if the violation handler returns; the caller then sees carry set, its other
        // registers unchanged.
        registers.setCarry(true);
        return;
    }
    // A copy, so that a callback may define further entries while it runs.
    FarEntryCallback callback = found->second.callback;
    callback(registers);
}

}  // namespace sim
