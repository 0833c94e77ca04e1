// The program's one run from the DOS command line.
#pragma once

// Runs the installation; returns the exit code of a run that does not stay
// resident. A run that stays resident ends inside (on DOS it never returns).
int morvaneMain();
