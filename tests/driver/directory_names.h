// What the directory tests share: entry names as strings and the manifest's
// expected walk.
#pragma once
#include <string>
#include <vector>

#include "hpfs/records.h"
#include "mkhpfs/manifest.h"
#include "mkhpfs/names.h"

namespace dirtest {

inline std::string nameOf(const DirEntry& entry)
{
    return std::string(reinterpret_cast<const char*>(entry.name()), entry.nameLength);
}

// The entries a walk of the directory reaches, in walk order: those that
// have a 16-bit position.
inline std::vector<std::string> reachableNames(const mkhpfs::DirectoryRecord& directory)
{
    std::vector<std::string> names;
    for (const mkhpfs::ListingRecord& entry : directory.listing)
        if (entry.position) names.push_back(entry.name);
    return names;
}

inline size_t unreachableCount(const mkhpfs::DirectoryRecord& directory)
{
    size_t count = 0;
    for (const mkhpfs::ListingRecord& entry : directory.listing) count += entry.position ? 0 : 1;
    return count;
}

inline const mkhpfs::ListingRecord* listingEntryAt(const mkhpfs::DirectoryRecord& directory,
                                                   const std::vector<int>& digits)
{
    for (const mkhpfs::ListingRecord& entry : directory.listing)
        if (entry.digits == digits) return &entry;
    return nullptr;
}

}  // namespace dirtest
