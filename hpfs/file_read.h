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
    VolumeSector fileNode;  // nullNode(): no file, nothing can be read
    BytePosition position;  // of the next byte to read
    uint32_t fileSize;
    FileSector runFileSector;    // the cached run: its first file sector,
    VolumeSector runDiskSector;  // the volume sector holding it,
    SectorCount runLength;       // and its length; 0 when nothing is cached
};

// Copies up to count bytes from the cursor's position to destination and
// returns the bytes copied: 0 at the end of the file; after a failure (already
// shown on the error line) the bytes delivered before it, with the position
// just after them.
uint16_t readFile(const VolumeRecord& volume, ReadCursor& cursor, FarPtr destination, uint16_t count);

// The volume sector holding a file sector, or VolumeSector::none().
VolumeSector mapFileSector(const VolumeRecord& volume, ReadCursor& cursor, FileSector fileSector);

// Searches the tree below heldNode (the FileNode or AllocationNode whose tree
// is given) for a file sector; heldNode gives back each node as the search
// descends past it and holds the next. On success the cursor's run is set.
VolumeSector searchAllocationTree(const VolumeRecord& volume, ReadCursor& cursor, AllocationTree tree,
                                  FileSector fileSector, OwnedBlock<void>& heldNode);
