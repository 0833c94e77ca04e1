// Running external programs for the harness: with arguments (no shell), an
// optional timeout, and the output collected.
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

ProcessResult runProcess(const std::vector<std::string>& arguments, int timeoutSeconds = 0);

bool programOnPath(const std::string& name);

}  // namespace dosrun
