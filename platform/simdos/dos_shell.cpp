/*
 * Plays TYPE and COPY against the simulated kernel and gathers each reply's redirector calls, in
 * the order made, in one FileTransfer. Each command opens the source, reads it in a loop through
 * the same SFT index and closes it; both COPY variants share the steps between open and close. A
 * failed open returns at once with no close, while a failed read ends the loop but still lets the
 * close run.
 */
#include "platform/simdos/dos_shell.h"

#include <algorithm>

#include "platform/simdos/simulated_pc.h"

namespace sim {
namespace {

constexpr uint8_t readOnly = 0x00;
constexpr uint16_t openIfExists = 0x0101;
constexpr uint16_t denyNone = 0x0040;
constexpr uint16_t denyNoneBit12 = 0x1040;  // as COPY passes it: bit 12 above the access bits
constexpr uint8_t copyFindAttributes = 0x25;
constexpr uint16_t characterDevice = 0x0080;
constexpr uint8_t endOfText = 0x1A;

// Reads of count bytes until one gives 0 (FreeCOM) or fewer than count
// (COMMAND.COM), or fails; or, should a redirector keep giving bytes, once
// they are more than the file holds.
void readToTheEnd(DosKernel& kernel, uint16_t sftIndex, uint16_t count, bool untilShort, FileTransfer& transfer)
{
    // The size is read afresh from the SFT entry each round. With <= a file of 200h bytes read
    // 200h at a time gets a second read, the one that gives 0; with < that call would be missing
    // from the record.
    while (transfer.bytes.size() <= kernel.pc().dos().readSft(sftIndex).fileSize) {
        transfer.reads.push_back(transfer.record(kernel.readFile(sftIndex, count)));
        const DosReply& read = transfer.reads.back();
        if (read.failed || read.data.empty()) return;
        transfer.bytes.insert(transfer.bytes.end(), read.data.begin(), read.data.end());
        // A source of exactly F000h bytes fills its first read, so even here a second read follows
        // and ends the loop by giving 0.
        if (untilShort && read.data.size() < count) return;
    }
}

// What COPY does once its source is open: the device word, the destination,
// the reads, the stamp, both closes.
void copyOpenSource(DosKernel& kernel, uint16_t sftIndex, bool untilShort, const std::string& destination,
                    uint16_t destinationSft, FileTransfer& transfer)
{
    transfer.deviceInformation = kernel.deviceInformation(sftIndex);
    transfer.textMode = (transfer.deviceInformation & characterDevice) != 0;
    if (!destination.empty()) kernel.localOpen(destination, destinationSft);
    readToTheEnd(kernel, sftIndex, copyReadBytes, untilShort, transfer);
    transfer.copied = transfer.textMode ? textBefore(transfer.bytes) : transfer.bytes;
    auto [time, date] = kernel.fileTimeAndDate(sftIndex);
    transfer.fileTime = time;
    transfer.fileDate = date;
    transfer.close = transfer.record(kernel.closeFile(sftIndex));
    if (!destination.empty()) kernel.localClose(destinationSft);
}

}  // namespace

bool FileTransfer::failed() const
{
    // When sourceMissing is set, open is still a default reply that says succeeded, so it can't
    // stand in for this test.
    if (sourceMissing || open.failed) return true;
    for (const DosReply& read : reads)
        if (read.failed) return true;
    return false;
}

const DosReply& FileTransfer::record(const DosReply& reply)
{
    // Only the calls are kept. The reference handed back may be to a temporary, so callers must
    // copy or use it within the same statement.
    calls_.insert(calls_.end(), reply.calls.begin(), reply.calls.end());
    return reply;
}

std::vector<uint8_t> textBefore(const std::vector<uint8_t>& bytes)
{
    // Without a 1Ah find gives the end and all bytes are taken; a leading 1Ah gives an empty
    // result.
    return std::vector<uint8_t>(bytes.begin(), std::find(bytes.begin(), bytes.end(), endOfText));
}

FileTransfer typeFile(DosKernel& kernel, const std::string& path, uint16_t sftIndex)
{
    FileTransfer transfer;
    transfer.open = transfer.record(kernel.openFile(path, readOnly, sftIndex));
    if (transfer.open.failed) return transfer;
    readToTheEnd(kernel, sftIndex, typeReadBytes, false, transfer);
    transfer.close = transfer.record(kernel.closeFile(sftIndex));
    return transfer;
}

FileTransfer copyFile(DosKernel& kernel, const std::string& path, uint16_t sftIndex, const std::string& destination,
                      uint16_t destinationSft)
{
    FileTransfer transfer;
    // A failure here doesn't stop the copy; the open decides.
    AttributesReply source = kernel.getAttributes(path);
    transfer.record(source.reply);
    transfer.open = transfer.record(kernel.openFile(path, readOnly, sftIndex));
    if (transfer.open.failed) return transfer;
    copyOpenSource(kernel, sftIndex, false, destination, destinationSft, transfer);
    return transfer;
}

FileTransfer msDosTypeFile(DosKernel& kernel, const std::string& path, uint16_t sftIndex)
{
    FileTransfer transfer;
    transfer.open = transfer.record(kernel.extendedOpen(path, openIfExists, denyNone, sftIndex));
    if (transfer.open.failed) return transfer;
    const uint32_t size = transfer.record(kernel.seekFromEnd(sftIndex, 0)).position;
    SftEntry entry = kernel.pc().dos().readSft(sftIndex);
    // Set directly in the entry, so the rewind adds no redirector call to the record.
    entry.filePosition = 0;  // AX=4200h: DOS's own
    kernel.pc().dos().writeSft(sftIndex, entry);
    while (transfer.bytes.size() < size) {
        // The minimum is taken in 32 bits before narrowing: a size of 1F000h is read as F000h,
        // F000h and 1000h. The loop condition keeps the subtraction from wrapping.
        const uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(size - transfer.bytes.size(), copyReadBytes));
        transfer.reads.push_back(transfer.record(kernel.readFile(sftIndex, count)));
        const DosReply& read = transfer.reads.back();
        if (read.failed || read.data.empty()) break;
        transfer.bytes.insert(transfer.bytes.end(), read.data.begin(), read.data.end());
    }
    transfer.close = transfer.record(kernel.closeFile(sftIndex));
    return transfer;
}

FileTransfer msDosCopyFile(DosKernel& kernel, const std::string& path, uint16_t sftIndex,
                           const std::string& destination, uint16_t destinationSft)
{
    FileTransfer transfer;
    // This first open only probes for the source. Its reply isn't stored in open, which is kept
    // for the one that is read from.
    if (transfer.record(kernel.extendedOpen(path, openIfExists, denyNone, sftIndex)).failed) {
        transfer.sourceMissing = true;
        return transfer;
    }
    transfer.record(kernel.closeFile(sftIndex));
    transfer.record(kernel.getAttributes(path).reply);
    if (transfer.record(kernel.findFirst(path, copyFindAttributes)).failed) {
        transfer.sourceMissing = true;
        return transfer;
    }
    transfer.open = transfer.record(kernel.extendedOpen(path, openIfExists, denyNoneBit12, sftIndex));
    if (transfer.open.failed) return transfer;
    copyOpenSource(kernel, sftIndex, true, destination, destinationSft, transfer);
    // Its failure is the expected end of the search, so only its calls are recorded and failed()
    // doesn't see it.
    transfer.record(kernel.findNext());
    return transfer;
}

}  // namespace sim
