#include "hpfs/path_memo.h"

#include "platform/bytes.h"
#include "platform/resident.h"

namespace {

constexpr uint16_t longestPrefix = 128;
// A directory DOS names in a path has a name of at most 80 bytes (the
// longest component a lookup takes), and a downNode.
constexpr uint16_t longestEntry = sizeof(DirEntry) + 80 + 4;

struct PathMemo {
    const VolumeRecord* volume;  // null: nothing remembered
    uint16_t prefixLength;
    char prefix[longestPrefix];
    uint8_t entry[longestEntry];
};

RESIDENT PathMemo memo;

}  // namespace

const char* resumeFromMemo(const VolumeRecord& volume, const char* path, DirEntry& current)
{
    if (memo.volume != &volume) return path;
    for (uint16_t i = 0; i < memo.prefixLength; ++i)
        if (path[i] != memo.prefix[i]) return path;  // a shorter path ends in its zero
    if (path[memo.prefixLength] != '\\') return path;
    copyBytes(&current, memo.entry, reinterpret_cast<const DirEntry*>(memo.entry)->entryLength);
    return path + memo.prefixLength + 1;
}

void forgetPathMemo() { memo.volume = nullptr; }

void rememberDirectory(const VolumeRecord& volume, const char* path, uint16_t prefixLength, const DirEntry& directory)
{
    if (prefixLength > longestPrefix || directory.entryLength > longestEntry) {
        forgetPathMemo();
        return;
    }
    memo.volume = &volume;
    memo.prefixLength = prefixLength;
    copyBytes(memo.prefix, path, prefixLength);
    copyBytes(memo.entry, &directory, directory.entryLength);
}
