/*
 * Replays the file reading of TYPE and COPY against the simulated kernel and records every reply.
 * Both commands open the file into the caller's SFT entry, share one read loop and close; a failed
 * open ends the command at once, with nothing to close.
 */
#include "platform/host/dos_shell.h"

namespace sim {
namespace {

constexpr uint8_t readOnly = 0x00;

// Reads of count bytes until one gives 0 or fails.
void readToTheEnd(DosKernel& kernel, uint16_t sftIndex, uint16_t count, FileTransfer& transfer)
{
    for (;;) {
        // The reply is stored before it is tested, so the final empty or failed one is kept too. A
        // short read does not end the loop: 700 bytes read by TYPE give 512, 188 and 0.
        transfer.reads.push_back(kernel.readFile(sftIndex, count));
        const DosReply& read = transfer.reads.back();
        if (read.failed || read.data.empty()) return;
        transfer.bytes.insert(transfer.bytes.end(), read.data.begin(), read.data.end());
    }
}

}  // namespace

bool FileTransfer::failed() const
{
    // A failed close is not counted.
    if (open.failed) return true;
    for (const DosReply& read : reads)
        if (read.failed) return true;
    return false;
}

std::vector<RedirectorResult> FileTransfer::calls() const
{
    std::vector<RedirectorResult> all = open.calls;
    for (const DosReply& read : reads) all.insert(all.end(), read.calls.begin(), read.calls.end());
    all.insert(all.end(), close.calls.begin(), close.calls.end());
    return all;
}

FileTransfer typeFile(DosKernel& kernel, const std::string& path, uint16_t sftIndex)
{
    FileTransfer transfer;
    transfer.open = kernel.openFile(path, readOnly, sftIndex);
    if (transfer.open.failed) return transfer;
    readToTheEnd(kernel, sftIndex, typeReadBytes, transfer);
    transfer.close = kernel.closeFile(sftIndex);
    return transfer;
}

FileTransfer copyFile(DosKernel& kernel, const std::string& path, uint16_t sftIndex)
{
    FileTransfer transfer;
    transfer.open = kernel.openFile(path, readOnly, sftIndex);
    if (transfer.open.failed) return transfer;
    transfer.deviceInformation = kernel.deviceInformation(sftIndex);
    readToTheEnd(kernel, sftIndex, copyReadBytes, transfer);
    // Taken before the close, while the SFT entry still belongs to this file.
    auto [time, date] = kernel.fileTimeAndDate(sftIndex);
    transfer.fileTime = time;
    transfer.fileDate = date;
    transfer.close = kernel.closeFile(sftIndex);
    return transfer;
}

}  // namespace sim
