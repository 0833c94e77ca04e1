// morvane: reads HPFS disk images on Linux, without root, with the driver's
// own disk and HPFS code running on the simulated PC.
#include "command_line.h"

int main(int argc, char** argv) { return morvane::runCommandLine(argc, argv); }
