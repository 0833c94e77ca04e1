// The handle requests on files of our drives: open, extended open, read,
// seek from the end, close and commit. Opening fills DOS's SFT entry and the
// open-file slot of its SFT index; later requests find the slot through the
// entry's startCluster. Nothing here writes a disk, and the writing requests
// never get here: the function table refuses them.
//
// Every handler follows the contract of redirector/request.h. Its own inputs,
// outputs and errors are in the comment above it.
#pragma once
#include <stdint.h>

#include "hpfs/records.h"

// 16h open existing file.
// Reads: requestPath; the SDA's accessMode and sftIndex.
// Writes on success: the SFT entry at requestSft (openMode := accessMode AND
//   7Fh, then the fields setUpOpenFile writes) and the slot; no register.
// Errors: 4 sftIndex has no slot (255 or more), 2 no such file, 5 a directory
//   (the root included). A refusal writes nothing.
void handleOpen();

// 2Eh extended open or create (DOS 5 and later).
// Reads: requestPath; the SDA's extOpenAction, extOpenMode and sftIndex.
// Writes on success: the SFT entry (openMode := extOpenMode AND 7Fh, then the
//   fields setUpOpenFile writes), the slot, and CX := 1 (file opened).
// Errors: 4 sftIndex has no slot; for a missing file 5 when the action would
//   create it (bits 4-7 not 0), else 2; 5 a directory; for an existing file
//   80 when the action fails on it (bits 0-3 = 0), 5 when it replaces it
//   (bits 0-3 = 2); any other action opens it. A refusal writes nothing.
void handleExtendedOpen();

// The step both opens end with. Upper-cases the entry's name in place and
// writes the SFT entry's fileAttribute, deviceInfo (8040h), devicePointer
// (requestCds), startCluster (slotIndex), fileTime, fileDate, fileSize,
// filePosition (0), relativeCluster, dirSector, dirEntryIndex (0) and
// fcbName, and fills the slot at slotIndex (below openFileTableSize). Every
// field a later request reads is written here: the entry may arrive with
// whatever its previous file left in it.
void setUpOpenFile(DirEntry& entry, uint16_t slotIndex);

// 08h read from file.
// Reads: the SFT entry's startCluster, filePosition and fileSize; CX, the
//   count; the SDA's currentDta, the destination.
// Writes: the bytes read at currentDta, CX := the count read, the SFT entry's
//   filePosition, the slot's cached run.
// Errors: none. End of file, a disk error (shown on the error line) and an
//   entry whose startCluster names no slot give CX = 0 or a short count.
void handleRead();

// 21h seek from end of file (DOS sends it for files opened deny-none or
// deny-read only).
// Reads: CX:DX, the caller's signed offset from the end; the SFT entry's
//   fileSize.
// Writes: filePosition := fileSize + offset (modulo 2^32), DX:AX := it.
// Errors: none.
void handleSeekFromEnd();

// 06h close file. DOS leaves the count of handles to the redirector.
// Writes: handleCount := handleCount - 1, not below 0.
// Errors: none.
void handleClose();

// 07h commit file: nothing is ever written, so there is nothing to commit.
// Errors: none.
void handleCommit();
