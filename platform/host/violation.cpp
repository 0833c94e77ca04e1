/*
 * Sends violations through one process-wide handler: reportViolation calls it or, when it is
 * empty, prints and aborts, while a ViolationTrap puts its own handler in and restores the earlier
 * one when destroyed.
 */
#include "platform/host/violation.h"

#include <cstdio>
#include <cstdlib>

namespace sim {
namespace {

ViolationHandler& currentHandler()
{
    // Built on first use, so a violation during another file's static initialisation still finds a
    // valid, empty handler.
    static ViolationHandler handler;
    return handler;
}

void defaultHandler(const std::string& message)
{
    std::fprintf(stderr, "SIMULATED PC VIOLATION: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace

ViolationHandler setViolationHandler(ViolationHandler handler)
{
    ViolationHandler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

void reportViolation(const std::string& message)
{
    if (currentHandler())
        currentHandler()(message);
    else
        defaultHandler(message);
}

void fatalViolation(const std::string& message)
{
    reportViolation(message);
    std::fprintf(stderr, "SIMULATED PC VIOLATION (cannot go on): %s\n", message.c_str());
    std::abort();
}

ViolationTrap::ViolationTrap(Mode mode) : mode_(mode)
{
    // The lambda holds this, so nested traps must end in reverse order of creation.
    previous_ = setViolationHandler([this](const std::string& message) {
        messages_.push_back(message);
        if (mode_ == Mode::raise) throw Violation(message);
    });
}

ViolationTrap::~ViolationTrap() { setViolationHandler(std::move(previous_)); }

}  // namespace sim
