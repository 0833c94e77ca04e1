// Marks resident state: every global of the driver that must start from its
// initial value in a fresh run. On DOS these are ordinary data; on the host the
// section lets a test put all of them back to their initial values.
#pragma once

#define RESIDENT __attribute__((section("morvane_state")))

// Marks a function that only the installation calls, in a file whose other
// code stays resident: in MORVANE.EXE it goes with the installation's code
// to the transient part, which is given back to DOS (platform/dos/morvane.ld).
#ifdef MORVANE_DOS
#define INSTALL_ONLY __attribute__((section(".install_text")))
#else
#define INSTALL_ONLY
#endif
