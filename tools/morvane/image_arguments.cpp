/*
 * Splits an argument list by looking at the host's files, keeping the order within both halves.
 */
#include "image_arguments.h"

#include <sys/stat.h>

namespace morvane {
namespace {

bool isHostFile(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links; an existing directory ends the images.
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

SplitArguments splitImages(const std::vector<std::string>& arguments)
{
    SplitArguments split;
    size_t i = 0;
    while (i < arguments.size() && (i == 0 || isHostFile(arguments[i]))) split.images.push_back(arguments[i++]);
    split.rest.assign(arguments.begin() + static_cast<long>(i), arguments.end());
    return split;
}

}  // namespace morvane
