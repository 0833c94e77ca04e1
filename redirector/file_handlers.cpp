#include "redirector/file_handlers.h"

#include "hpfs/case_folding.h"
#include "hpfs/code_page.h"
#include "hpfs/file_read.h"
#include "hpfs/lookup.h"
#include "platform/platform.h"
#include "redirector/conversions.h"
#include "redirector/dos_records.h"
#include "redirector/open_file_table.h"
#include "redirector/request.h"

namespace {

constexpr uint16_t remoteUnwrittenFile = 0x8040;  // bit 15 remote, bit 6 not written; bit 7 (device) clear
constexpr uint8_t openModeMask = 0x7F;            // bit 7 (no inherit) and the high byte cleared
constexpr uint16_t actionIfExists = 0x0F;
constexpr uint16_t actionIfMissing = 0xF0;
constexpr uint16_t failIfExists = 0x00;
constexpr uint16_t replaceIfExists = 0x02;
constexpr uint16_t fileOpened = 1;  // the extended open's CX: the action taken

FarPtr sftField(uint16_t offset) { return fieldOf(requestSft, offset); }

constexpr uint16_t noSftIndex = 0xFFFF;  // MS-DOS's FCB open

// The slot for the open: the one of the SDA's SFT index (valid only while the
// open is served; MS-DOS resets it afterwards), or for an open without one a
// free unindexed slot. openFileTableSize when there is none.
uint16_t slotOfOpen()
{
    const uint16_t sftIndex = platform::farRead16(sdaField::sftIndex());
    if (sftIndex == noSftIndex) return freeUnindexedSlot();
    return sftIndex < sftSlotCount ? sftIndex : openFileTableSize;
}

// An open that cannot have a slot: 5 for an FCB open (MS-DOS hangs on 4
// there), 4 for the rest.
void refuseWithoutSlot()
{
    const bool unindexed = platform::farRead16(sdaField::sftIndex()) == noSftIndex;
    failRequest(unindexed ? dosError::accessDenied : dosError::tooManyOpenFiles);
}

// The entry the request's path names, or null after failing the request
// with 2 (the file is not there; errorIfMissing), 3 (a directory on the way
// is missing or is a file) or 5 (a directory). On success buffer holds the
// entry's block.
DirEntry* fileToOpen(EntryBuffer& buffer, uint16_t errorIfMissing)
{
    PathMiss miss = PathMiss::lastComponent;
    DirEntry* entry = resolvePath(*currentVolume, requestPath(), PathRule::anyEntry, buffer, &miss);
    if (entry == nullptr) {
        failRequest(miss == PathMiss::directory ? dosError::pathNotFound : errorIfMissing);
        return nullptr;
    }
    // The synthetic root entry carries no attributes; it names a directory too.
    if (entry->isDirectory() || entry->fileNode == currentVolume->rootFnode) {
        failRequest(dosError::accessDenied);
        return nullptr;
    }
    return entry;
}

// Opens the file for slotIndex with the given open mode; the request has
// already been refused when it cannot be.
void openFile(DirEntry& entry, uint16_t openMode, uint16_t slotIndex)
{
    platform::farWrite16(sftField(sftEntry::openMode), static_cast<uint16_t>(openMode & openModeMask));
    setUpOpenFile(entry, slotIndex);
}

}  // namespace

void handleOpen()
{
    EntryBuffer buffer;  // the entry's block, released on every way out
    const uint16_t slotIndex = slotOfOpen();
    if (slotIndex >= openFileTableSize) return refuseWithoutSlot();
    DirEntry* entry = fileToOpen(buffer, dosError::fileNotFound);
    if (entry == nullptr) return;
    openFile(*entry, platform::farRead8(sdaField::accessMode()), slotIndex);
}

void handleExtendedOpen()
{
    EntryBuffer buffer;  // the entry's block, released on every way out
    const uint16_t slotIndex = slotOfOpen();
    if (slotIndex >= openFileTableSize) return refuseWithoutSlot();
    const uint16_t action = platform::farRead16(sdaField::extOpenAction());
    const uint16_t errorIfMissing = (action & actionIfMissing) != 0 ? dosError::accessDenied : dosError::fileNotFound;
    DirEntry* entry = fileToOpen(buffer, errorIfMissing);
    if (entry == nullptr) return;
    const uint16_t ifExists = action & actionIfExists;
    if (ifExists == failIfExists || ifExists == replaceIfExists)
        return failRequest(ifExists == failIfExists ? dosError::fileExists : dosError::accessDenied);
    openFile(*entry, platform::farRead16(sdaField::extOpenMode()), slotIndex);
    requestRegisters.cx = fileOpened;
}

void setUpOpenFile(DirEntry& entry, uint16_t slotIndex)
{
    foldInPlace(upperCaseOf(*currentVolume), entry.name(), entry.nameLength);
    platform::farWrite8(sftField(sftEntry::fileAttribute), entry.attributes);
    toDosDateTime(entry.writeTime, sftField(sftEntry::fileTime));
    toFcbName(entry.nameLength, entry.name(), sftField(sftEntry::fcbName));
    platform::farWrite32(sftField(sftEntry::fileSize), entry.fileSize);
    platform::farWrite32(sftField(sftEntry::filePosition), 0);
    platform::farWrite16(sftField(sftEntry::deviceInfo), remoteUnwrittenFile);
    platform::farWrite8(sftField(sftEntry::dirEntryIndex), 0);
    platform::farWrite16(sftField(sftEntry::relativeCluster), 0);
    platform::farWrite16(sftField(sftEntry::dirSector), 0);
    platform::farWrite16(sftField(static_cast<uint16_t>(sftEntry::dirSector + 2)), 0);
    platform::farWrite16(sftField(sftEntry::startCluster), slotIndex);
    writeFarPointer(sftField(sftEntry::devicePointer), requestCds);
    openFileTable[slotIndex] = OpenFileSlot{entry.fileNode, 0, 0, 0};
}

void handleRead()
{
    const uint16_t slotIndex = platform::farRead16(sftField(sftEntry::startCluster));
    if (slotIndex >= openFileTableSize) {
        requestRegisters.cx = 0;
        return;
    }
    OpenFileSlot& slot = openFileTable[slotIndex];
    ReadCursor cursor{slot.fileNode,
                      platform::farRead32(sftField(sftEntry::filePosition)),
                      platform::farRead32(sftField(sftEntry::fileSize)),
                      slot.runFileSector,
                      slot.runDiskSector,
                      slot.runLength};
    // The same bytes at the lowest offset: no piece of the read can wrap
    // around the end of the caller's segment.
    const FarPtr destination = normalizeFarPtr(readFarPointer(sdaField::currentDta()));
    requestRegisters.cx = readFile(*currentVolume, cursor, destination, requestRegisters.cx);
    platform::farWrite32(sftField(sftEntry::filePosition), cursor.position);
    slot.runFileSector = cursor.runFileSector;
    slot.runDiskSector = cursor.runDiskSector;
    slot.runLength = cursor.runLength;
}

void handleSeekFromEnd()
{
    const uint32_t offset = (static_cast<uint32_t>(requestRegisters.cx) << 16) | requestRegisters.dx;
    const uint32_t position = platform::farRead32(sftField(sftEntry::fileSize)) + offset;
    platform::farWrite32(sftField(sftEntry::filePosition), position);
    requestRegisters.dx = static_cast<uint16_t>(position >> 16);
    requestRegisters.ax = static_cast<uint16_t>(position & 0xFFFFu);
}

void handleClose()
{
    const uint16_t count = platform::farRead16(sftField(sftEntry::handleCount));
    if (count != 0) platform::farWrite16(sftField(sftEntry::handleCount), static_cast<uint16_t>(count - 1));
    if (count <= 1) releaseUnindexedSlot(platform::farRead16(sftField(sftEntry::startCluster)));
}

void handleCommit() {}
