#include "redirector/last_search.h"

#include "platform/resident.h"

RESIDENT LastSearch lastSearch = {nullNode(), 0, nullNode(), 0, nullptr, 0};

void rememberSearch(const VolumeRecord& volume, const DirectoryPosition& position)
{
    lastSearch.rootNode = position.rootNode;
    lastSearch.cachedPrefix = position.cachedPrefix;
    lastSearch.cachedNode = position.cachedNode;
    lastSearch.counter = position.counter;
    lastSearch.volume = &volume;
    lastSearch.dotTime = position.dotTime;
}

// Two volumes may each hold a directory whose root node lies at the same
// sector: the volume is part of the test.
void recallSearch(const VolumeRecord& volume, DirectoryPosition& position)
{
    bool same = lastSearch.volume == &volume && lastSearch.rootNode == position.rootNode &&
                lastSearch.counter == position.counter;
    position.cachedPrefix = same ? lastSearch.cachedPrefix : 0;
    position.cachedNode = same ? lastSearch.cachedNode : nullNode();
    position.dotTime = same ? lastSearch.dotTime : 0;
}
