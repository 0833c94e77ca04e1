/*
 * Finds manifest records by exact, case-sensitive name or path with a linear scan; a hit points
 * into the manifest's own vectors and holds only until they change, a miss gives nullptr.
 */
#include "mkhpfs/manifest.h"

namespace mkhpfs {

const FileRecord* VolumeManifest::file(const std::string& path) const
{
    for (const FileRecord& record : files)
        if (record.path == path) return &record;
    return nullptr;
}

const DirectoryRecord* VolumeManifest::directory(const std::string& path) const
{
    for (const DirectoryRecord& record : directories)
        if (record.path == path) return &record;
    return nullptr;
}

const VolumeManifest* Manifest::volume(const std::string& name) const
{
    for (const VolumeManifest& record : volumes)
        if (record.name == name) return &record;
    return nullptr;
}

}  // namespace mkhpfs
