// DOS searches: an 8.3 pattern in which "?" stands for any one character, an
// attribute mask, and one matching entry per call. Names are tested, and
// returned, upper-cased; only names that fit 8.3 can match.
#pragma once
#include <stdint.h>

#include "hpfs/directory_walk.h"
#include "hpfs/records.h"
#include "hpfs/volume.h"

struct FindState {
    uint8_t namePattern[9];       // before the pattern's last dot, NUL-terminated
    uint8_t extensionPattern[4];  // after it, NUL-terminated; empty without a dot
    uint8_t nameLengthMin;
    uint8_t nameLengthMax;
    uint8_t extensionLengthMin;
    uint8_t extensionLengthMax;
    uint8_t attributeMask;
    DirectoryPosition position;
};

// 0 when all count positions match ("?" matches anything), else the pattern
// byte minus the name byte at the first that does not.
int16_t compareWild(const uint8_t* pattern, const uint8_t* name, uint16_t count);

// True when the name matches the state's pattern; upper-cases the name in place.
bool matchPattern(FindState& state, uint8_t* name, uint16_t length);

// Starts a search for path (directory part and pattern, as in requestPath)
// and returns the first match, its buffer recorded in buffer.
DirEntry* findFirst(VolumeRecord& volume, const char* path, uint8_t mask, FindState& state, void*& buffer);

// The next match of a search whose patterns, mask and position are set.
DirEntry* findNext(VolumeRecord& volume, FindState& state, void*& buffer);

// A search for the volume label alone, for DOS's label probe (search
// attribute exactly 08h): the label entry when the volume has one that
// matches the pattern, in whatever directory the path names, or nothing;
// never a file. The state is filled as by findFirst with mask 08h, but its
// walk is already over (rootNode 0, counter FFFEh), so findNext on it, or on
// a search data block kept from it, yields nothing.
DirEntry* findVolumeLabel(VolumeRecord& volume, const char* path, FindState& state, void*& buffer);
