// A layout the builder does not make on its own: a directory whose root
// DirectoryNode lies at a chosen sector (for instance one whose low word is
// FFFFh, which FreeDOS reads as "no more files" in a search block).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "mkhpfs/builder.h"

namespace testdisks {

// A copy of the build in which the one-node directory at path (manifest
// form) of volume volumeIndex has its root DirectoryNode moved to sector
// (volume-relative, which must be free): the node copied there with its self
// pointer, and the directory's FileNode pointing at it. The manifest stays
// that of the original but for the directory's rootNode.
std::shared_ptr<mkhpfs::BuildResult> withDirectoryNodeAt(const mkhpfs::BuildResult& built, size_t volumeIndex,
                                                         const std::string& path, uint32_t sector);

}  // namespace testdisks
