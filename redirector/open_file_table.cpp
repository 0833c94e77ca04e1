#include "redirector/open_file_table.h"

#include "platform/resident.h"

RESIDENT OpenFileSlot openFileTable[openFileTableSize];
