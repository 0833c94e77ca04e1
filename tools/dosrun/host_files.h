// Files on the host and inside FAT images, for the harness: whole files read
// and written, and mtools copies into and out of an image.
#pragma once
#include <string>

namespace dosrun {

bool fileExists(const std::string& path);
std::string readWholeFile(const std::string& path);
bool writeWholeFile(const std::string& path, const std::string& bytes);

// mtools refuses FAT partitions whose geometry fields disagree with ours.
void quietMtools();

// imageSpec is an image path, optionally with mtools' "@@offset".
bool mcopyToImage(const std::string& image, const std::string& hostPath, const std::string& dosName,
                  std::string& error);
// The file's bytes; empty when it is missing. scratch is a host path to use on the way.
std::string mcopyFromImage(const std::string& imageSpec, const std::string& dosPath, const std::string& scratch);

}  // namespace dosrun
