// The directory a path resolution passed through last: its path and its
// entry. DOS sends several requests for paths in one directory (a get
// attributes and an open for a COPY, a find first and the opens after a
// DIR), and a path that starts with the remembered directory's path is
// resolved from there instead of from the root. The volumes are read-only,
// so what was found once stays true.
#pragma once
#include <stdint.h>

#include "hpfs/records.h"
#include "hpfs/volume.h"

// When path starts with the remembered directory's path and a backslash on
// the same volume: copies that directory's entry over current and returns
// the rest of the path after the backslash. Otherwise returns path.
const char* resumeFromMemo(const VolumeRecord& volume, const char* path, DirEntry& current);

// Remembers that the first prefixLength bytes of path name the directory
// whose entry is given. Prefixes or entries too long for the memo are not kept.
void rememberDirectory(const VolumeRecord& volume, const char* path, uint16_t prefixLength, const DirEntry& directory);

// Forgets the remembered directory.
void forgetPathMemo();
