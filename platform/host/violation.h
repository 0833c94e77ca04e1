// Violations: things the driver must never do on the simulated PC (write a
// disk, call DOS while serving a request, touch memory through a pointer that
// has no far address, ...). By default a violation prints its message to
// stderr and aborts the test run. A test that wants to prove a refusal installs
// a ViolationTrap, which either throws sim::Violation or only records.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

class Violation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using ViolationHandler = std::function<void(const std::string& message)>;

// Installs a handler for the whole process; an empty handler restores the
// default (stderr and abort). Returns the handler that was in place.
ViolationHandler setViolationHandler(ViolationHandler handler);

// Reports a violation. If the handler returns, the caller goes on with the
// failure answer its interface has (an error status, a zero value, ...).
void reportViolation(const std::string& message);

// For violations after which nothing sensible can continue: aborts if the
// handler returns.
[[noreturn]] void fatalViolation(const std::string& message);

// Catches violations while it lives. Mode::raise throws sim::Violation at the
// point of the violation; Mode::record lets the simulated call go on with its
// failure answer. Either way every message is kept.
class ViolationTrap {
public:
    enum class Mode { raise, record };
    explicit ViolationTrap(Mode mode = Mode::raise);
    ~ViolationTrap();
    ViolationTrap(const ViolationTrap&) = delete;
    ViolationTrap& operator=(const ViolationTrap&) = delete;

    const std::vector<std::string>& messages() const { return messages_; }
    bool caught() const { return !messages_.empty(); }
    void clear() { messages_.clear(); }

private:
    Mode mode_;
    std::vector<std::string> messages_;
    ViolationHandler previous_;
};

}  // namespace sim
