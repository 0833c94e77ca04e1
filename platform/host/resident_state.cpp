#include "platform/host/resident_state.h"

#include <cstring>
#include <vector>

// The linker brackets every section whose name is an identifier with these.
// Weak, so that a link without any resident global still works.
extern "C" uint8_t __start_morvane_state[] __attribute__((weak));
extern "C" uint8_t __stop_morvane_state[] __attribute__((weak));

namespace sim {
namespace {

std::vector<uint8_t> takePristineCopy()
{
    return std::vector<uint8_t>(__start_morvane_state, __start_morvane_state + residentStateSize());
}

// Taken during static initialisation, before any test has run the driver: the
// driver's globals are constant-initialised, so the section already holds
// their initial values.
const std::vector<uint8_t>& pristineCopy()
{
    static const std::vector<uint8_t> copy = takePristineCopy();
    return copy;
}
const bool pristineCopyTaken = !pristineCopy().empty() || true;

}  // namespace

uint8_t* residentStateBegin() { return __start_morvane_state; }

size_t residentStateSize()
{
    if (__start_morvane_state == nullptr || __stop_morvane_state == nullptr) return 0;
    return static_cast<size_t>(__stop_morvane_state - __start_morvane_state);
}

void restoreResidentState()
{
    (void)pristineCopyTaken;
    const std::vector<uint8_t>& copy = pristineCopy();
    if (!copy.empty()) std::memcpy(__start_morvane_state, copy.data(), copy.size());
}

}  // namespace sim
