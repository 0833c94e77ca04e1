// Running external programs for the harness: with arguments (no shell), an
// optional timeout and environment settings of its own, and the output collected.
#pragma once
#include <string>
#include <vector>

namespace dosrun {

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;   // -1 when killed by a signal
    std::string output;  // stdout and stderr together
};

// environment: "NAME=value" settings added to the child's environment.
ProcessResult runProcess(const std::vector<std::string>& arguments, int timeoutSeconds = 0,
                         const std::vector<std::string>& environment = {});

bool programOnPath(const std::string& name);

}  // namespace dosrun
