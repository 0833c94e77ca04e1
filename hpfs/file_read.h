// Reading a byte range of a file: file sectors are mapped to volume sectors
// through the file's allocation tree, with the last run found kept in the
// cursor, and whole sectors go straight into the caller's buffer, physically
// consecutive ones with one BIOS call.
#pragma once
#include <stdint.h>

#include "hpfs/records.h"
#include "hpfs/volume.h"
#include "platform/far_ptr.h"

struct ReadCursor {
    uint32_t fileNode;  // 0: no file, nothing can be read
    uint32_t position;  // byte offset of the next byte to read
    uint32_t fileSize;
    uint32_t runFileSector;  // the cached run: its first file sector,
    uint32_t runDiskSector;  // the volume sector holding it,
    uint32_t runLength;      // and its length; 0 when nothing is cached
};

// Copies up to count bytes from the cursor's position to destination and
// returns the bytes copied: 0 at the end of the file; after a failure (already
// shown on the error line) the bytes delivered before it, with the position
// just after them.
uint16_t readFile(const VolumeRecord& volume, ReadCursor& cursor, FarPtr destination, uint16_t count);

// The volume sector holding a file sector, or noSector.
uint32_t mapFileSector(const VolumeRecord& volume, ReadCursor& cursor, uint32_t fileSector);

// Searches the tree below heldNode (the FileNode or AllocationNode whose tree
// is given) for a file sector; heldNode gives back each node as the search
// descends past it and holds the next. On success the cursor's run is set.
uint32_t searchAllocationTree(const VolumeRecord& volume, ReadCursor& cursor, AllocationTree tree, uint32_t fileSector,
                              OwnedBlock<void>& heldNode);
