#include "hpfs/find.h"

#include "hpfs/case_folding.h"
#include "hpfs/code_page.h"
#include "hpfs/lookup.h"
#include "platform/bytes.h"

namespace {

constexpr uint8_t wildcard = '?';
constexpr uint8_t namePartCapacity = 8;
constexpr uint8_t extensionCapacity = 3;
constexpr uint16_t longestMatchingName = namePartCapacity + 1 + extensionCapacity;
constexpr int16_t noDot = -1;

// The length of a zero-terminated pattern part, at most capacity.
uint8_t partLength(const uint8_t* part, uint8_t capacity)
{
    uint8_t length = 0;
    while (length < capacity && part[length] != 0) ++length;
    return length;
}

// Trailing "?" may also match nothing.
uint8_t shortestMatch(const uint8_t* part, uint8_t length)
{
    while (length > 0 && part[length - 1] == wildcard) --length;
    return length;
}

void computeBounds(FindState& state)
{
    state.nameLengthMax = partLength(state.namePattern, namePartCapacity);
    state.nameLengthMin = shortestMatch(state.namePattern, state.nameLengthMax);
    state.extensionLengthMax = partLength(state.extensionPattern, extensionCapacity);
    state.extensionLengthMin = shortestMatch(state.extensionPattern, state.extensionLengthMax);
}

int16_t lastIndexOf(const uint8_t* bytes, uint16_t length, uint8_t wanted)
{
    for (uint16_t i = length; i > 0; --i)
        if (bytes[i - 1] == wanted) return static_cast<int16_t>(i - 1);
    return noDot;
}

// A name part fits when its length lies within the bounds (never beyond the
// pattern's own field) and every position matches.
bool partFits(const uint8_t* pattern, uint8_t capacity, uint8_t shortest, uint8_t longest, const uint8_t* part,
              uint16_t length)
{
    if (longest > capacity) longest = capacity;
    return length >= shortest && length <= longest && compareWild(pattern, part, length) == 0;
}

// Copies a pattern part and its terminating zero; false when it is too
// long for its field, which is then left alone.
bool storePart(uint8_t* field, uint8_t capacity, const char* part, uint16_t length)
{
    if (length > capacity) return false;
    copyBytes(field, part, length);
    field[length] = 0;
    return true;
}

uint16_t textLength(const char* text)
{
    uint16_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// Splits the pattern at its last dot into the state's two pattern fields.
// A pattern that does not fit 8.3 is refused: it could only be stored cut,
// and a cut pattern would match names that were not asked for.
bool storePattern(FindState& state, const char* pattern)
{
    uint16_t length = textLength(pattern);
    int16_t dot = lastIndexOf(reinterpret_cast<const uint8_t*>(pattern), length, '.');
    if (dot == noDot) return storePart(state.namePattern, namePartCapacity, pattern, length);
    uint16_t nameLength = static_cast<uint16_t>(dot);
    return storePart(state.namePattern, namePartCapacity, pattern, nameLength) &&
           storePart(state.extensionPattern, extensionCapacity, pattern + nameLength + 1,
                     static_cast<uint16_t>(length - nameLength - 1));
}

// The part of a search path after its last backslash; a path without one is
// a pattern in the root directory.
const char* patternOf(const char* path, bool& inRoot)
{
    const char* pattern = path;
    for (const char* at = path; *at != 0; ++at)
        if (*at == '\\') pattern = at + 1;
    inRoot = pattern == path;
    return pattern;
}

// What every search starts with: a zeroed state holding the pattern, its
// bounds and the mask, and the searched directory's FileNode and time. False
// when the pattern does not fit or the directory does not resolve (then
// pathMissing is set).
bool beginSearch(VolumeRecord& volume, const char* path, uint8_t mask, FindState& state, uint32_t& fileNode,
                 bool& inRoot, bool& pathMissing)
{
    fillBytes(&state, 0, sizeof state);
    pathMissing = false;
    if (!storePattern(state, patternOf(path, inRoot))) return false;
    computeBounds(state);
    state.attributeMask = mask;
    EntryBuffer buffer;
    const DirEntry* directory = resolvePath(volume, path, PathRule::directoriesOnly | PathRule::stopBeforeLast, buffer);
    if (directory == nullptr) {
        pathMissing = true;
        return false;
    }
    state.position.cachedPrefix = 0;
    state.position.dotTime = directory->writeTime;
    fileNode = directory->fileNode;
    return true;
}

bool labelMatches(VolumeRecord& volume, FindState& state)
{
    return volume.labelLength != 0 && matchPattern(upperCaseOf(volume), state, volume.label, volume.labelLength);
}

// The volume label as an entry, in a buffer of its own; nothing when no
// buffer can be had. matchPattern has upper-cased the label and taken its
// length as at most 12.
DirEntry* labelEntry(const VolumeRecord& volume, EntryBuffer& buffer)
{
    DirEntry* entry = newSyntheticEntry(buffer);
    if (entry == nullptr) return nullptr;
    entry->attributes = attributeLabel;
    entry->writeTime = 0;
    entry->fileSize = 0;
    // A zero byte ends the name, as it ended the name that matched.
    uint8_t length = 0;
    while (length < volume.labelLength && volume.label[length] != 0) {
        entry->name()[length] = volume.label[length];
        ++length;
    }
    entry->nameLength = length;
    return entry;
}

// "." and ".." as FAT keeps them: in the 11 bytes of a name field, the dots
// then blanks. DOS matches its FAT entries field against field, "?" for any
// byte, and the same comparison gives what FAT drives answer for them: "*"
// (name all "?", extension blank) takes both, "?.*" only ".".
bool isDotName(const uint8_t* name, uint16_t length)
{
    return (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
}

bool fieldMatches(const uint8_t* pattern, uint8_t width, const uint8_t* text, uint16_t textLength)
{
    const uint8_t patternLength = partLength(pattern, width);
    for (uint8_t i = 0; i < width; ++i) {
        uint8_t wanted = i < patternLength ? pattern[i] : ' ';
        uint8_t byte = i < textLength ? text[i] : ' ';
        if (wanted != wildcard && wanted != byte) return false;
    }
    return true;
}

bool dotNameFits(const FindState& state, const uint8_t* name, uint16_t length)
{
    return fieldMatches(state.namePattern, namePartCapacity, name, length) &&
           fieldMatches(state.extensionPattern, extensionCapacity, name, 0);
}

// The name folded through table fits the pattern: its parts split at the last
// dot, each within its bounds and matching position by position.
bool foldedFits(const uint8_t* table, const FindState& state, const uint8_t* name, uint16_t used)
{
    uint8_t copy[longestMatchingName];
    for (uint16_t i = 0; i < used; ++i) copy[i] = foldedThrough(table, name[i]);
    if (isDotName(copy, used)) return dotNameFits(state, copy, used);
    int16_t dot = lastIndexOf(copy, used, '.');
    uint16_t namePart = dot == noDot ? used : static_cast<uint16_t>(dot);
    if (state.extensionPattern[0] != 0) {
        if (dot != noDot) {
            const uint8_t* extension = copy + namePart + 1;
            if (!partFits(state.extensionPattern, extensionCapacity, state.extensionLengthMin, state.extensionLengthMax,
                          extension, static_cast<uint16_t>(used - namePart - 1)))
                return false;
        } else if (state.extensionLengthMin != 0) {
            return false;
        }
    } else if (dot != noDot) {
        return false;
    }
    return partFits(state.namePattern, namePartCapacity, state.nameLengthMin, state.nameLengthMax, copy, namePart);
}

// The pattern's bytes before its first "?": every name it matches begins
// with them in the tree's order. The prefix also stops before a byte of 80h
// or more and before a byte DOS's table makes out of one (FreeDOS sends E for
// an e with an accent): a stored name holding the accented byte matches, but
// sorts elsewhere.
NamePrefix fixedPrefixOf(const FindState& state)
{
    uint8_t length = 0;
    while (length < namePartCapacity) {
        const uint8_t c = state.namePattern[length];
        if (c == 0 || c == wildcard || c >= firstHighByte || dosFoldsHighByteInto(c)) break;
        ++length;
    }
    return NamePrefix{state.namePattern, length};
}

// Entries from the walk until one passes the mask (tested first, as it costs
// nothing) and the pattern. The walk passes over subtrees that cannot hold a
// match.
DirEntry* nextMatch(const VolumeRecord& volume, FindState& state, EntryBuffer& buffer)
{
    const NamePrefix prefix = fixedPrefixOf(state);
    for (;;) {
        DirEntry* entry = nextDirEntry(volume, state.position, buffer, prefix);
        if (entry == nullptr) return nullptr;
        if ((entry->attributes & ~state.attributeMask) == 0 &&
            matchPattern(upperCaseOf(volume), state, entry->name(), entry->nameLength))
            return entry;
        buffer.reset();
    }
}

}  // namespace

int16_t compareWild(const uint8_t* pattern, const uint8_t* name, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i)
        if (pattern[i] != wildcard && pattern[i] != name[i]) return static_cast<int16_t>(pattern[i] - name[i]);
    return 0;
}

bool matchPattern(const uint8_t* table, const FindState& state, uint8_t* name, uint16_t length)
{
    if (length > longestMatchingName) return false;
    uint16_t used = 0;
    while (used < length && name[used] != 0) ++used;
    // A name typed as stored reaches DOS folded through DOS's own table; the
    // name also matches when it fits the pattern folded that way.
    bool matches = foldedFits(table, state, name, used) || foldedFits(dosUpperCaseTable(), state, name, used);
    if (matches) foldInPlace(table, name, used);
    return matches;
}

DirEntry* findFirst(VolumeRecord& volume, const char* path, uint8_t mask, FindState& state, EntryBuffer& buffer,
                    bool* pathMissing)
{
    uint32_t fileNode = 0;
    bool inRoot = false;
    bool missing = false;
    if (!beginSearch(volume, path, mask, state, fileNode, inRoot, missing)) {
        if (pathMissing != nullptr) *pathMissing = missing;
        return nullptr;
    }
    openDirectory(volume, state.position, fileNode);
    if (inRoot) {
        state.position.counter = 1;  // the root has no "." or ".."
    }
    bool labelOffered = mask == attributeLabel || (inRoot && (mask & attributeLabel) != 0);
    if (labelOffered && labelMatches(volume, state)) return labelEntry(volume, buffer);
    return nextMatch(volume, state, buffer);
}

DirEntry* findVolumeLabel(VolumeRecord& volume, const char* path, FindState& state, EntryBuffer& buffer)
{
    uint32_t fileNode = 0;
    bool inRoot = false;
    bool pathMissing = false;
    if (!beginSearch(volume, path, attributeLabel, state, fileNode, inRoot, pathMissing)) return nullptr;
    DirEntry* label = labelMatches(volume, state) ? labelEntry(volume, buffer) : nullptr;
    // The walk is over before it began: a find next on this state yields nothing.
    state.position.rootNode = 0;
    state.position.cachedPrefix = 0;
    state.position.cachedNode = 0;
    state.position.counter = positionOpenFailed;
    return label;
}

DirEntry* findNext(VolumeRecord& volume, FindState& state, EntryBuffer& buffer)
{
    computeBounds(state);
    return nextMatch(volume, state, buffer);
}
