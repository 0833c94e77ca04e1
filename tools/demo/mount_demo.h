// The main job's look at a sample volume as a folder on Linux: morvane mount
// of the first disk image, ls -l of the volume's root and of a directory,
// getfattr of a file with extended attributes, then fusermount3 -u. Left
// out, with a line saying so, where FUSE is not at hand.
#pragma once
#include <string>

namespace demo {

// image: the first disk of the sample; work: a directory for the mount point.
void showMountedVolume(const std::string& morvane, const std::string& image, const std::string& work);

}  // namespace demo
