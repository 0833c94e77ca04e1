// The redirector functions we answer. A handler plugs in by taking the place
// of its empty entry (the comment names it).
#include "platform/resident.h"
#include "redirector/directory_handlers.h"
#include "redirector/dispatch.h"
#include "redirector/file_handlers.h"
#include "redirector/request.h"

RESIDENT RequestHandler functionTable[functionTableSize] = {
    answerInstallCheck,     // 00h installation check
    refuseRequest,          // 01h remove directory
    nullptr,                // 02h
    refuseRequest,          // 03h make directory
    nullptr,                // 04h
    handleChangeDirectory,  // 05h change directory
    handleClose,            // 06h close file
    handleCommit,           // 07h commit file
    handleRead,             // 08h read from file
    refuseRequest,          // 09h write to file
    nullptr,                // 0Ah lock region
    nullptr,                // 0Bh unlock region
    handleDiskSpace,        // 0Ch get disk space
    nullptr,                // 0Dh
    refuseRequest,          // 0Eh set file attributes
    handleGetAttributes,    // 0Fh get file attributes
    nullptr,                // 10h
    refuseRequest,          // 11h rename file
    nullptr,                // 12h
    refuseRequest,          // 13h delete file
    nullptr,                // 14h
    nullptr,                // 15h
    handleOpen,             // 16h open existing file
    refuseRequest,          // 17h create or truncate file
    nullptr,                // 18h
    nullptr,                // 19h
    nullptr,                // 1Ah
    handleFindFirst,        // 1Bh find first
    handleFindNext,         // 1Ch find next
    nullptr,                // 1Dh
    nullptr,                // 1Eh
    nullptr,                // 1Fh
    nullptr,                // 20h
    handleSeekFromEnd,      // 21h seek from end of file
    nullptr,                // 22h
    nullptr,                // 23h
    nullptr,                // 24h
    nullptr,                // 25h
    nullptr,                // 26h
    nullptr,                // 27h
    nullptr,                // 28h
    nullptr,                // 29h
    nullptr,                // 2Ah
    nullptr,                // 2Bh
    nullptr,                // 2Ch
    nullptr,                // 2Dh
    handleExtendedOpen,     // 2Eh extended open or create
};
