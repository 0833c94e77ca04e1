// The shell's TYPE and COPY of a file on a redirected drive, as FreeCOM
// makes them, through the simulated DOS kernel: the same redirector calls in
// the same order, and what the command gets out of them.
//
//   TYPE: open (mode 0), reads of 200h bytes until one gives 0, close.
//   COPY (the source side): open (mode 0), the device information word
//   (AX=4400h, answered by DOS from the SFT entry), reads of F000h bytes
//   until one gives 0, the time and date (AX=5700h, from the SFT entry) that
//   the copy is given, close. FreeCOM's get attributes before the open is
//   left out.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/dos_kernel.h"

namespace sim {

struct FileTransfer {
    DosReply open;
    std::vector<DosReply> reads;  // the last one gave 0 bytes, or failed
    DosReply close;
    std::vector<uint8_t> bytes;   // everything the reads delivered, in order
    uint16_t deviceInformation = 0;  // COPY only
    uint16_t fileTime = 0;           // COPY only: what the copy is stamped with
    uint16_t fileDate = 0;

    // The open or a read failed.
    bool failed() const;
    // Every redirector call of the command, in order.
    std::vector<RedirectorResult> calls() const;
};

FileTransfer typeFile(DosKernel& kernel, const std::string& path, uint16_t sftIndex);
FileTransfer copyFile(DosKernel& kernel, const std::string& path, uint16_t sftIndex);

constexpr uint16_t typeReadBytes = 0x200;
constexpr uint16_t copyReadBytes = 0xF000;

}  // namespace sim
