// The command line of morvane, parsed with CLI11.
#pragma once

namespace morvane {

// Runs the command the arguments name; returns the exit status (2 for a
// usage error, after its message on standard error).
int runCommandLine(int argc, char** argv);

}  // namespace morvane
