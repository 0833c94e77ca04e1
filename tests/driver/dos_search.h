// A search as DOS drives it: between requests only the search data block
// (patterns, mask, root node, counter) survives, beside one shared
// one-entry cache of the latest search's position, keyed by the volume as
// well. Each find next rebuilds its FindState from the block, taking the
// cached node only when root node and counter match.
#pragma once
#include <stdint.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "hpfs/find.h"

namespace dirtest {

constexpr size_t searchLimit = 70000;  // more results than any 16-bit walk can give

struct SearchBlock {
    uint8_t namePattern[8];
    uint8_t extensionPattern[3];
    uint8_t attributeMask;
    uint32_t rootNode;
    uint16_t counter;
};

struct LastSearch {
    const VolumeRecord* volume = nullptr;
    DirectoryPosition position{};
};

class DosSearch {
public:
    DosSearch(VolumeRecord& volume, LastSearch& last, bool useCache = true)
        : volume_(volume),
          last_(last),
          useCache_(useCache)
    {}

    // The name found (its buffer released), or nothing.
    std::optional<std::string> first(const std::string& path, uint8_t mask)
    {
        FindState state;
        EntryBuffer buffer;
        DirEntry* entry = findFirst(volume_, path.c_str(), mask, state, buffer);
        if (entry == nullptr) return std::nullopt;
        std::memcpy(block_.namePattern, state.namePattern, sizeof block_.namePattern);
        std::memcpy(block_.extensionPattern, state.extensionPattern, sizeof block_.extensionPattern);
        block_.attributeMask = mask;
        keep(state);
        return nameOf(*entry);
    }

    std::optional<std::string> next()
    {
        FindState state{};
        std::memcpy(state.namePattern, block_.namePattern, sizeof block_.namePattern);
        std::memcpy(state.extensionPattern, block_.extensionPattern, sizeof block_.extensionPattern);
        state.attributeMask = block_.attributeMask;
        state.position.rootNode = block_.rootNode;
        state.position.counter = block_.counter;
        if (useCache_ && last_.volume == &volume_ && last_.position.rootNode == block_.rootNode &&
            last_.position.counter == block_.counter) {
            state.position.cachedPrefix = last_.position.cachedPrefix;
            state.position.cachedNode = last_.position.cachedNode;
            state.position.dotTime = last_.position.dotTime;
        }
        EntryBuffer buffer;
        DirEntry* entry = findNext(volume_, state, buffer);
        if (entry == nullptr) return std::nullopt;
        keep(state);
        return nameOf(*entry);
    }

    // find first, then find next until nothing.
    std::vector<std::string> all(const std::string& path, uint8_t mask)
    {
        std::vector<std::string> names;
        for (std::optional<std::string> name = first(path, mask); name && names.size() < searchLimit; name = next())
            names.push_back(*name);
        return names;
    }

private:
    static std::string nameOf(const DirEntry& entry)
    {
        return std::string(reinterpret_cast<const char*>(entry.name()), entry.nameLength);
    }

    void keep(const FindState& state)
    {
        block_.rootNode = state.position.rootNode;
        block_.counter = state.position.counter;
        last_.volume = &volume_;
        last_.position = state.position;
    }

    VolumeRecord& volume_;
    LastSearch& last_;
    bool useCache_;
    SearchBlock block_{};
};

}  // namespace dirtest
