// The directory hierarchy a volume description asks for: explicit dir lines,
// directories implied by the paths of files, and the files themselves, each
// directory's children in the order the description first names them.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mkhpfs/description.h"

namespace mkhpfs {

struct FsEntry {
    std::string name;
    std::string path;  // "" for the root
    bool isDirectory = false;
    const FileDescription* file = nullptr;  // files only
    const DirDescription* dir = nullptr;    // directories given by a dir line
    FsEntry* parent = nullptr;
    std::vector<std::unique_ptr<FsEntry>> children;
    std::map<std::string, FsEntry*> byFoldedName;

    uint8_t attributes = 0;
    uint32_t time = 0;
    uint32_t fileNode = 0;  // filled when the volume is laid out
};

// Throws DescriptionError for clashing or duplicate names.
std::unique_ptr<FsEntry> buildVolumeTree(const HpfsDescription& described);

}  // namespace mkhpfs
