// The shell's TYPE and COPY of a file on a redirected drive through the
// simulated DOS kernel, as FreeCOM makes them and as MS-DOS 7.1's
// COMMAND.COM makes them: the same redirector calls in the same order, and
// what the command gets out of them.
//
// FreeCOM:
//   TYPE: open (mode 0), reads of 200h bytes until one gives 0, close.
//   COPY: get attributes of the source, open (mode 0), the device
//   information word (AX=4400h, answered by DOS from the SFT entry), the
//   destination created, reads of F000h bytes until one gives 0, the time
//   and date (AX=5700h, from the SFT entry) the copy is stamped with, close.
// COMMAND.COM of MS-DOS 7.1:
//   TYPE: extended open (action 0101h, mode 0040h), seek from the end for the
//   size (21h; the seek back to 0 is DOS's own), reads of F000h bytes or the
//   rest of the size, close. TYPE shows the text up to the first ^Z.
//   COPY: extended open (0101h, 0040h) and close, get attributes, find first
//   (attribute 25h), extended open (0101h, 1040h), the device information
//   word, the destination created, reads of F000h until one comes back
//   short, the time and date, close, find next (which ends the copy with
//   "no more files").
// Both copy in text mode, up to the first ^Z, when the device information
// word says "character device" (bit 7).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/simdos/dos_kernel.h"

namespace sim {

struct FileTransfer {
    DosReply open;
    std::vector<DosReply> reads;  // the last one gave 0 bytes or came back short, or failed
    DosReply close;
    std::vector<uint8_t> bytes;  // everything the reads delivered, in order
    // COPY only:
    std::vector<uint8_t> copied;     // what the copy gets: bytes, or in text mode those before the first ^Z
    uint16_t deviceInformation = 0;  // what AX=4400h gave
    bool textMode = false;           // bit 7 of it: a character device
    uint16_t fileTime = 0;           // what the copy is stamped with
    uint16_t fileDate = 0;
    bool sourceMissing = false;  // the command gave up before its open (attributes or find first failed)

    // The open or a read failed, or the source was not there.
    bool failed() const;
    // Every redirector call of the command, in order.
    std::vector<RedirectorResult> calls() const { return calls_; }
    // Adds a reply's calls to the command's; gives back the reply.
    const DosReply& record(const DosReply& reply);

private:
    std::vector<RedirectorResult> calls_;
};

// destination, when given, is a file on a local drive that DOS serves
// itself: COPY opens it (localOpen) before the reads and closes it after.
FileTransfer typeFile(DosKernel& kernel, const std::string& path, uint16_t sftIndex);
FileTransfer copyFile(DosKernel& kernel, const std::string& path, uint16_t sftIndex,
                      const std::string& destination = "", uint16_t destinationSft = 0);
FileTransfer msDosTypeFile(DosKernel& kernel, const std::string& path, uint16_t sftIndex);
FileTransfer msDosCopyFile(DosKernel& kernel, const std::string& path, uint16_t sftIndex,
                           const std::string& destination = "", uint16_t destinationSft = 0);

// The bytes before the first ^Z (1Ah): what a text-mode reader takes.
std::vector<uint8_t> textBefore(const std::vector<uint8_t>& bytes);

constexpr uint16_t typeReadBytes = 0x200;
constexpr uint16_t copyReadBytes = 0xF000;

}  // namespace sim
