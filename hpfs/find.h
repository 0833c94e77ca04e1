// DOS searches: an 8.3 pattern in which "?" stands for any one character, an
// attribute mask, and one matching entry per call. Names are tested, and
// returned, upper-cased through the volume's code page; only names that fit
// 8.3 can match.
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

// True when the name, folded through table (the volume's upper-case table)
// or through DOS's table, matches the state's pattern; a matching name is
// left folded through table in place, so that DOS is given a name that opens
// as it is and as it is shown. "." and ".." match as FAT drives match them.
bool matchPattern(const uint8_t* table, const FindState& state, uint8_t* name, uint16_t length);

// Starts a search for path (directory part and pattern, as in requestPath)
// and returns the first match, the block it lies in put in buffer. On nothing,
// pathMissing (when given) tells whether the directory part did not resolve.
DirEntry* findFirst(VolumeRecord& volume, const char* path, uint8_t mask, FindState& state, EntryBuffer& buffer,
                    bool* pathMissing = nullptr);

// The next match of a search whose patterns, mask and position are set.
DirEntry* findNext(VolumeRecord& volume, FindState& state, EntryBuffer& buffer);

// A search for the volume label alone, for DOS's label probe (search
// attribute exactly 08h): the label entry when the volume has one that
// matches the pattern, in whatever directory the path names, or nothing;
// never a file. The state is filled as by findFirst with mask 08h, but its
// walk is already over (rootNode 0, counter FFFEh), so findNext on it, or on
// a search data block kept from it, yields nothing.
DirEntry* findVolumeLabel(VolumeRecord& volume, const char* path, FindState& state, EntryBuffer& buffer);
