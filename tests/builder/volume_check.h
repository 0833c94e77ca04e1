// A whole volume checked from its bytes alone, as a strict HPFS reader
// would: every structure found from the superblock and spare block down
// (bitmap list and bitmaps, bad-block list, directory band and its bitmap,
// hotfix list and its spare sectors, spare DirectoryNodes, code page, every
// directory and file) lies inside the volume, on a multiple of 4 where it
// is 4 sectors long, and shares no sector with another; the directory band's
// bitmap is set exactly on its nodes that no directory uses; the directory
// flag is set exactly on directories' FileNodes; and the free-space bitmaps
// are set exactly on the sectors that nothing uses.
#pragma once
#include <string>
#include <vector>

#include "image_probe.h"

namespace probe {

// Every fault found, one line each (the first few dozen).
std::vector<std::string> checkVolume(const Volume& volume);

}  // namespace probe
