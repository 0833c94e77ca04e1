/*
 * Answers DOS's find first, find next, get attributes, change directory and disk space requests
 * from the volume in currentVolume, leaving results in DOS's own records or in requestRegisters.
 * The dispatcher has already cleared AX and carry and, except for find next, filled requestName
 * and currentVolume, so a handler that succeeds sets only its own answers and one that fails calls
 * failRequest and returns. Between calls a search lives in the block at the SDA's currentDta: find
 * first stores patterns, mask, position and volume there, and find next rebuilds its FindState
 * from them, takes one step and stores the new position.
 */
#include "redirector/directory_handlers.h"

#include "hpfs/find.h"
#include "hpfs/lookup.h"
#include "platform/platform.h"
#include "redirector/conversions.h"
#include "redirector/dos_records.h"
#include "redirector/last_search.h"
#include "redirector/request.h"
#include "redirector/search_block.h"

namespace {

constexpr uint8_t alwaysAdmitted = attributeReadOnly | attributeArchive;
constexpr uint8_t dosAttributeBits = 0x3F;
// Compared with the whole attribute byte, so a request that has this bit among others goes through
// the ordinary search.
constexpr uint8_t labelProbe = attributeLabel;

constexpr uint16_t sectorsPerCluster = 64;
// Must stay the base-2 logarithm of sectorsPerCluster (2^6 = 64), since clampedCount shifts
// instead of dividing.
constexpr uint8_t sectorsPerClusterShift = 6;
constexpr uint16_t bytesPerSector = 512;
constexpr uint32_t largestCount = 0xFFFF;

uint16_t textLength(const char* text)
{
    // The text must hold a NUL; for requestName, prepareRequest guarantees one by overwriting the
    // last byte.
    uint16_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// The DTA of a find request, or 0:0 when its bytes would wrap around the
// segment.
FarPtr findDta()
{
    FarPtr dta = readFarPointer(sdaField::currentDta());
    return fitsInSegment(dta, foundEntry::end) ? dta : FarPtr{0, 0};
}

// The index is the distance from the start of volumeTable, so the reference must be to an element
// of that table, not to a copy.
uint8_t indexOf(const VolumeRecord& volume) { return static_cast<uint8_t>(&volume - volumeTable); }

// The volume bytes 13h-14h of a block name, or null.
VolumeRecord* volumeOfBlock(FarPtr dta)
{
    uint8_t index = platform::farRead8(fieldOf(dta, searchBlock::volumeIndex));
    uint8_t check = platform::farRead8(fieldOf(dta, searchBlock::volumeCheck));
    // The cast is needed because ~ works on an int: index 2 gives FFFFFFFDh, which equals the
    // stored check byte FDh only after narrowing. A block with both bytes zero is turned away, as
    // index 0 requires FFh.
    if (static_cast<uint8_t>(~index) != check || index >= volumeCount) return nullptr;
    return &volumeTable[index];
}

void writePosition(FarPtr dta, const DirectoryPosition& position)
{
    platform::farWrite16(fieldOf(dta, searchBlock::counter), position.counter);
    platform::farWrite32(fieldOf(dta, searchBlock::rootNode), position.rootNode);
}

void writeSearchBlock(FarPtr dta, const FindState& state, const VolumeRecord& volume)
{
    // isOwnRequest tests this byte to claim a later find next, which names no drive.
    platform::farWrite8(fieldOf(dta, searchBlock::tag), searchBlock::ownTag);
    platform::farCopyOut(fieldOf(dta, searchBlock::namePattern), state.namePattern, searchBlock::namePatternBytes);
    platform::farCopyOut(fieldOf(dta, searchBlock::extensionPattern), state.extensionPattern,
                         searchBlock::extensionPatternBytes);
    platform::farWrite8(fieldOf(dta, searchBlock::attributeMask), state.attributeMask);
    writePosition(dta, state.position);
    uint8_t index = indexOf(volume);
    platform::farWrite8(fieldOf(dta, searchBlock::volumeIndex), index);
    platform::farWrite8(fieldOf(dta, searchBlock::volumeCheck), static_cast<uint8_t>(~index));
}

// The search as the block keeps it; the length bounds are findNext's to compute.
void readSearchBlock(FarPtr dta, FindState& state)
{
    // The caller's FindState is not initialised, so both patterns are cleared whole; elements
    // beyond the copied bytes, if there are any, then read as zero.
    for (uint8_t& byte : state.namePattern) byte = 0;
    for (uint8_t& byte : state.extensionPattern) byte = 0;
    platform::farCopyIn(state.namePattern, fieldOf(dta, searchBlock::namePattern), searchBlock::namePatternBytes);
    platform::farCopyIn(state.extensionPattern, fieldOf(dta, searchBlock::extensionPattern),
                        searchBlock::extensionPatternBytes);
    state.nameLengthMin = state.nameLengthMax = state.extensionLengthMin = state.extensionLengthMax = 0;
    state.attributeMask = platform::farRead8(fieldOf(dta, searchBlock::attributeMask));
    state.position.counter = platform::farRead16(fieldOf(dta, searchBlock::counter));
    state.position.rootNode = platform::farRead32(fieldOf(dta, searchBlock::rootNode));
}

// The name comes upper-cased from the find engine.
void writeFoundEntry(FarPtr dta, const DirEntry& entry)
{
    toFcbName(entry.nameLength, entry.name(), fieldOf(dta, foundEntry::name));
    platform::farWrite8(fieldOf(dta, foundEntry::attribute), entry.attributes);
    // Fills the date word as well, which lies directly above the time word.
    toDosDateTime(entry.writeTime, fieldOf(dta, foundEntry::time));
    platform::farWrite32(fieldOf(dta, foundEntry::size), entry.fileSize);
}

// Read-only and archive files are always admitted; bits 6 and 7 mean nothing to a search.
uint8_t searchMask(uint8_t searchAttributes)
{
    // For example, 10h becomes 31h, and FFh becomes 3Fh.
    return static_cast<uint8_t>((searchAttributes | alwaysAdmitted) & dosAttributeBits);
}

uint16_t clampedCount(uint32_t sectors)
{
    // The shift rounds down, so 100 sectors count as 1 cluster. The limit has to be applied before
    // narrowing: 4194304 sectors make 65536 clusters, which would turn into 0 in 16 bits but is
    // held at 65535.
    uint32_t clusters = sectors >> sectorsPerClusterShift;
    return static_cast<uint16_t>(clusters > largestCount ? largestCount : clusters);
}

}  // namespace

void handleFindFirst()
{
    EntryBuffer buffer;  // the found entry's block, released on every way out
    FarPtr dta = findDta();
    // Every failure in this handler returns before the first write to the DTA, so an unsuccessful
    // search leaves its bytes as they were.
    if (dta == FarPtr{0, 0} || currentVolume == nullptr) {
        failRequest(dosError::noMoreFiles);
        return;
    }
    uint8_t asked = platform::farRead8(sdaField::searchAttributes());
    FindState state;
    // The label search is not given this flag, so a failed label probe always ends in noMoreFiles,
    // never in pathNotFound.
    bool pathMissing = false;
    DirEntry* entry = asked == labelProbe
                          ? findVolumeLabel(*currentVolume, requestPath(), state, buffer)
                          : findFirst(*currentVolume, requestPath(), searchMask(asked), state, buffer, &pathMissing);
    if (entry == nullptr) {
        failRequest(pathMissing ? dosError::pathNotFound : dosError::noMoreFiles);
        return;
    }
    writeSearchBlock(dta, state, *currentVolume);
    rememberSearch(*currentVolume, state.position);
    writeFoundEntry(dta, *entry);
}

void handleFindNext()
{
    EntryBuffer buffer;  // the found entry's block, released on every way out
    FarPtr dta = findDta();
    VolumeRecord* volume = dta == FarPtr{0, 0} ? nullptr : volumeOfBlock(dta);
    if (volume == nullptr) {
        failRequest(dosError::noMoreFiles);
        return;
    }
    // prepareRequest is skipped for find next, so until this assignment currentVolume does not
    // reflect the volume of this search.
    currentVolume = volume;
    FindState state;
    readSearchBlock(dta, state);
    // No find of ours leaves FFFFh there (it would start the walk again at
    // "."); FreeDOS answers such a block itself, MS-DOS sends it on.
    if (state.position.counter == positionFreshlyOpened) {
        failRequest(dosError::noMoreFiles);
        return;
    }
    recallSearch(*volume, state.position);
    DirEntry* entry = findNext(*volume, state, buffer);
    if (entry == nullptr) {
        failRequest(dosError::noMoreFiles);
        return;
    }
    // Only the position moves from one step to the next; tag, patterns, mask and volume bytes stay
    // as find first wrote them.
    writePosition(dta, state.position);
    rememberSearch(*volume, state.position);
    writeFoundEntry(dta, *entry);
}

void handleGetAttributes()
{
    EntryBuffer buffer;  // the entry's block, released on every way out
    if (requestPath()[0] == 0) {
        // The root has no entry of its own; it is a directory.
        requestRegisters.ax = requestRegisters.cx = attributeDirectory;
        requestRegisters.bx = requestRegisters.di = 0;
        return;
    }
    // Keeps this value when there is no volume and resolvePath is not called, which makes the
    // answer fileNotFound.
    PathMiss miss = PathMiss::lastComponent;
    const DirEntry* entry = currentVolume == nullptr
                                ? nullptr
                                : resolvePath(*currentVolume, requestPath(), PathRule::anyEntry, buffer, &miss);
    if (entry == nullptr) {
        failRequest(miss == PathMiss::directory ? dosError::pathNotFound : dosError::fileNotFound);
        return;
    }
    requestRegisters.ax = requestRegisters.cx = entry->attributes;
    // The size is split over BX:DI: 00012345h gives BX = 0001h and DI = 2345h.
    requestRegisters.bx = static_cast<uint16_t>(entry->fileSize >> 16);
    requestRegisters.di = static_cast<uint16_t>(entry->fileSize & 0xFFFFu);
}

void handleChangeDirectory()
{
    // Measures the full name with its prefix, because that is what gets copied. With a currentPath
    // of 67 bytes, 66 characters and the NUL just fit and 67 are refused. The check comes before
    // requestPath() is used, so a name shorter than the prefix never gets that far.
    uint16_t length = textLength(requestName);
    // The name and its NUL must fit currentPath; nothing behind it may be touched.
    if (length < rootPrefixLength || length >= cdsEntry::currentPathBytes || currentVolume == nullptr) {
        failRequest(dosError::pathNotFound);
        return;
    }
    // An empty path is the root, which has no entry to resolve and is accepted without a lookup.
    if (requestPath()[0] != 0) {
        EntryBuffer buffer;
        if (resolvePath(*currentVolume, requestPath(), PathRule::directoriesOnly, buffer) == nullptr) {
            failRequest(dosError::pathNotFound);
            return;
        }
    }
    // Reached only once the target is known to be a directory, so a failed change keeps the old
    // path. Bytes of currentPath behind the new NUL are not cleared.
    platform::farCopyOut(fieldOf(requestCds, cdsEntry::currentPath), requestName, static_cast<uint16_t>(length + 1));
}

void handleDiskSpace()
{
    // Without a volume both counts stay 0, and the request still succeeds with the usual cluster
    // and sector sizes.
    uint16_t total = 0, free = 0;
    if (currentVolume != nullptr) {
        total = clampedCount(currentVolume->sectorCount);
        // notCounted is a marker and not a quantity, so it must be replaced before the shift; the
        // drive then reports no free space.
        uint32_t freeSectors = currentVolume->freeSectors == notCounted ? 0 : currentVolume->freeSectors;
        free = clampedCount(freeSectors);
        // Keeps the answer consistent even if the volume's record holds more free sectors than
        // sectors in total.
        if (free > total) free = total;
    }
    requestRegisters.ax = sectorsPerCluster;
    requestRegisters.bx = total;
    requestRegisters.cx = bytesPerSector;
    requestRegisters.dx = free;
}
