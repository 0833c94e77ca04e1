// The answers to DOS's requests about names and directories: find first and
// find next (listings), get attributes, change directory and disk space.
// Each runs under the handler contract of redirector/request.h.
#pragma once

// AL = 1Bh, find first. Reads requestPath (directory part and 8.3 pattern),
// the SDA's searchAttributes and currentDta. Search attribute exactly 08h is
// DOS's volume-label probe: it finds the label or nothing, in whatever
// directory the path names. Any other is widened to (attribute OR 21h) AND
// 3Fh. On success writes the search data block and the found entry at the
// DTA (redirector/search_block.h: tag, patterns, mask, counter, root node,
// volume bytes 13h-14h; name, attribute, time, date, size) and lastSearch.
// Nothing found, or a DTA that would wrap around its segment: error 18,
// nothing written. No register but AX and FLAGS changes (CX stays as DOS
// sent it: FreeDOS reads it as a status).
void handleFindFirst();

// AL = 1Ch, find next. Reads only the search data block at the SDA's
// currentDta: the SDA's currentCds and fileName1 are stale for this call,
// so the volume comes from block bytes 13h-14h and becomes currentVolume.
// On success rewrites the block's counter and root node, the found entry
// and lastSearch. Error 18 when the walk is over (then again on every later
// call), after a label probe, for a block whose word at 0Dh (the counter) is
// FFFFh, or when bytes 13h-14h name no mounted volume; nothing written then.
// CX stays as DOS sent it.
void handleFindNext();

// AL = 0Fh, get file attributes. Reads requestPath. AX = CX = the entry's
// attributes, BX:DI = its size; DX untouched. The root itself (requestPath
// empty) answers 10h with size 0. Error 2 when the path does not resolve.
void handleGetAttributes();

// AL = 05h, change directory; DOS's "is this a directory?" test as well.
// Reads requestName, requestPath and requestCds. Succeeds for the root and
// for directories only, copying requestName with its NUL into the CDS's
// currentPath; writes nothing else. Error 3 for a missing path, a path
// through or to a file, and a name too long for the 67-byte currentPath
// (which then keeps its old value). CX stays as DOS sent it.
void handleChangeDirectory();

// AL = 0Ch, get disk space, of currentVolume (the drive of the CDS that DOS
// passes in ES:DI). AX = 0040h (64 sectors per cluster), BX = total
// clusters, CX = 0200h (bytes per sector), DX = free clusters. Counts that
// do not fit 16 bits (volumes of 2 GB and more) are held at 65535, and free
// never exceeds total, so AL * BX * CX stays below 2^31. Never fails.
void handleDiskSpace();
