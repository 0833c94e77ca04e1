// The one-entry cache beside the search data blocks: the position of the
// latest successful find, whichever search it belonged to, and the volume it
// walked. A find next that goes on where that find stopped, on the same
// volume, takes its cached node; any other starts from the root node again.
// It is a hint only: without it a walk finds the same entries.
#pragma once
#include <stdint.h>

#include "hpfs/directory_walk.h"
#include "hpfs/volume.h"

struct LastSearch {
    VolumeSector rootNode;
    uint32_t cachedPrefix;
    VolumeSector cachedNode;
    uint16_t counter;
    const VolumeRecord* volume;  // null until the first successful find
    uint32_t dotTime;
};

extern LastSearch lastSearch;

// Overwrites lastSearch whole with a successful find's position.
void rememberSearch(const VolumeRecord& volume, const DirectoryPosition& position);

// Gives a position rebuilt from a search data block (rootNode and counter
// set) the cached prefix and node when lastSearch is the same search at the
// same place on the same volume, and 0 for both otherwise.
void recallSearch(const VolumeRecord& volume, DirectoryPosition& position);
