// Commands take IMAGE... before their paths: the first argument is always an
// image, and so is each one after it that names an existing file (or block
// device) on the host; the first that does not begins the paths. A path on
// the volume that happens to name a host file too can be given with its
// volume ("1:README.TXT"), which no host file name starts with.
#pragma once
#include <string>
#include <vector>

namespace morvane {

struct SplitArguments {
    std::vector<std::string> images;
    std::vector<std::string> rest;
};

SplitArguments splitImages(const std::vector<std::string>& arguments);

}  // namespace morvane
