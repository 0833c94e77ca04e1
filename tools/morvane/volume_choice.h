// [VOLUME:]PATH arguments: which mounted volume a command reads, and the
// path inside it. VOLUME is the volume's number (1 for the first one
// discovery mounted), its drive letter as MORVANE.EXE would give it, or its
// label (a-z matched as A-Z); a single letter is a drive letter first.
// Without VOLUME the first volume is meant. HPFS names cannot hold ":",
// so the first colon ends VOLUME.
#pragma once
#include <string>

#include "machine.h"

namespace morvane {

struct Target {
    bool hasVolume = false;
    std::string volume;
    std::string path;
};

Target splitTarget(const std::string& argument);

// The volume named, or null with the reason in error.
const Volume* chooseVolume(Machine& machine, const Target& target, std::string& error);

// Why an image gave no volume: no HPFS partition, or the mount errors of
// the ones found.
std::string whyNoVolume(const Machine& machine);

// "SYSTEM" or "no label", as UTF-8.
std::string labelText(const Volume& volume);

}  // namespace morvane
