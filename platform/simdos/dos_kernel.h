// The file-system side of a DOS kernel on the simulated PC: what DOS does
// with an INT 21h file call on a redirected drive. An operation takes a path
// or an SFT entry, builds the canonical name, fills the SDA and the object of
// the call (CDS, SFT entry, search block) the way the kernel does, issues INT
// 2Fh AX=11xxh and reads the answer the way the kernel reads it, giving back
// what the INT 21h caller would get.
//
// How a particular DOS fills a call and reads its answer is its personality
// (dos_personality.h): FreeDOS, the kernel of the end-to-end tests, or MS-DOS
// 7.1.
//
// Only redirected drives are simulated: an operation on a drive whose CDS
// has no network bit, or on a local file, is a setup error
// (std::invalid_argument).
#pragma once
#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/far_ptr.h"
#include "platform/host/memory_map.h"
#include "platform/simdos/dos_personality.h"
#include "platform/simdos/simulated_dos.h"

namespace sim {

class SimulatedPc;

// ---- Searches, attributes and disk space: what the INT 21h caller gets ----

// The caller's view of a match, as DOS builds it in the caller's DTA from the
// redirector's found entry (INT 21h AH=4Eh/4Fh): attribute at 15h, time at
// 16h, date at 18h, size at 1Ah, the name as "NAME.EXT" and a NUL at 1Eh.
struct FindData {
    uint8_t attributes = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t size = 0;
    std::string name;
};

struct AttributesReply {
    DosReply reply;
    uint16_t attributes = 0;  // AX of INT 21h AX=4300h
};

// The redirector's answer to 0Ch.
struct DiskFreeReply {
    DosReply reply;
    uint8_t sectorsPerCluster = 0;  // AL
    uint16_t totalClusters = 0;     // BX
    uint16_t bytesPerSector = 0;    // CX
    uint16_t freeClusters = 0;      // DX

    uint64_t bytesFree() const { return uint64_t{sectorsPerCluster} * bytesPerSector * freeClusters; }
};

class DosKernel {
public:
    // The personality prepares DOS's records as that DOS leaves them.
    explicit DosKernel(SimulatedPc& pc, std::unique_ptr<DosPersonality> personality = freeDosPersonality());

    const DosPersonality& personality() const { return *personality_; }
    SimulatedPc& pc() { return pc_; }
    // Record the bytes each call writes (DosReply::written); on by default.
    void setRecordWrites(bool record) { recordWrites_ = record; }
    // Every redirector call made since the last clearCallLog(), in order.
    const std::vector<RedirectorResult>& callLog() const { return callLog_; }
    void clearCallLog() { callLog_.clear(); }

    // ---- Names and drives ----
    // The name as DOS hands it to a redirector in fileName1: the drive's root
    // prefix (the first rootOffset + 1 characters of its CDS currentPath:
    // "D:\" on a drive MORVANE took), then the components upper-cased with
    // this DOS's file-name table, cut to 8.3, '*' expanded to '?', "." and
    // ".." resolved. A path without a
    // backslash after "X:" goes on from the drive's current directory.
    std::string canonicalName(const std::string& path) const;
    // The letters of the drives whose CDS carries the network bit, e.g. "DE".
    std::string redirectedDrives() const;
    // The drive's current directory as INT 21h AH=47h gives it, after the
    // drive's letter and ":\": "SUB\DEEP", or "" at the root.
    std::string currentDirectory(char drive) const;
    // 23h, qualify name, which the kernel sends for every name on every drive
    // before it works on it; the SDA's currentCds is as the personality has
    // it meanwhile, and is given back afterwards.
    DosReply qualifyName(const std::string& path);

    // ---- Directories ----
    DosReply removeDirectory(const std::string& path);  // INT 21h AH=3Ah: 01h
    DosReply makeDirectory(const std::string& path);    // AH=39h: 03h
    // AH=3Bh: 05h; on success DOS copies the name into the CDS's currentPath.
    DosReply changeDirectory(const std::string& path);

    // ---- Searches, attributes and disk space ----
    // AH=4Eh: 1Bh for path (directory and pattern) with the search
    // attributes; the result lands in the caller's DTA as DOS leaves it.
    DosReply findFirst(const std::string& path, uint8_t attributes, FarPtr dta = defaultFindDta());
    // AH=4Fh: 1Ch on the search the caller's DTA holds.
    DosReply findNext(FarPtr dta = defaultFindDta());
    // What the last successful find left in the caller's DTA.
    FindData findData(FarPtr dta = defaultFindDta()) const;
    AttributesReply getAttributes(const std::string& path);  // AX=4300h: 0Fh
    // AH=36h: 0Ch with ES:DI the drive's CDS; the SDA's currentCds is left
    // as the last name call set it (FreeDOS) or set to the drive (MS-DOS).
    DiskFreeReply diskFree(char drive);
    static FarPtr defaultFindDta();

    // ---- Files by name ----
    DosReply setAttributes(const std::string& path, uint8_t attributes);  // AX=4301h: 0Eh
    DosReply renameFile(const std::string& from, const std::string& to);  // AH=56h: 11h
    DosReply deleteFile(const std::string& path);                         // AH=41h: 13h
    // AH=3Ch: 17h, with the SFT entry at sftIndex as the personality hands it
    // over (FreeDOS: zero-filled).
    DosReply createFile(const std::string& path, uint16_t sftIndex);

    // ---- Files by SFT entry ----
    // AH=40h: 09h on the SFT entry at sftIndex, which must be a remote file
    // (deviceInfo bit 15); the bytes go through the caller's buffer.
    DosReply writeFile(uint16_t sftIndex, const std::vector<uint8_t>& bytes);

    // ---- Files: open, read, seek, close ----
    // AX=3Dmmh: 16h, with fileName1, currentCds, accessMode (mode) and
    // sftIndex in the SDA and ES:DI the SFT entry at sftIndex as the
    // personality hands it over (FreeDOS: zero-filled but for the open mode
    // AND F3h and the attribute 20h; MS-DOS: used, handle count FFFFh).
    // After a success DOS sets the handle count to 1.
    DosReply openFile(const std::string& path, uint8_t mode, uint16_t sftIndex);
    // AX=6C00h (DOS 5 and later): 2Eh, the same with the extended-open
    // action, attribute and mode in the SDA; reply.action is the CX the
    // caller gets.
    DosReply extendedOpen(const std::string& path, uint16_t action, uint16_t mode, uint16_t sftIndex,
                          uint8_t attribute = 0);
    // AH=0Fh, an FCB open: 16h in read-write mode on the SFT entry at
    // sftIndex, with the SDA's sftIndex as the personality sets it for an FCB
    // (MS-DOS: FFFFh). DOS then reads (AH=14h, 21h) through 08h on that entry
    // and closes (AH=10h) through 06h: readFile and closeFile.
    DosReply fcbOpen(const std::string& path, uint16_t sftIndex);
    // AX=4B00h, the program loader's part on a redirected drive: 16h as the
    // personality's loader opens (mode, CX), a read of the header, DOS's own
    // seek back to 0, reads of the image up to the size in the SFT entry or
    // until one comes back short, 06h.
    // reply.data is the image; reply.calls every call made.
    DosReply loadProgram(const std::string& path, uint16_t sftIndex);
    // An open or create of a file on a local drive, which DOS serves itself:
    // only the SDA (fileName1, currentCds, sftIndex) and the SFT entry show
    // it. localClose gives the entry back.
    void localOpen(const std::string& path, uint16_t sftIndex);
    void localClose(uint16_t sftIndex);
    // The first SFT entry from 5 on (0 to 4 are the standard handles) that
    // no handle uses, as DOS picks one for an open.
    uint16_t freeSftIndex(uint16_t after = 4) const;
    // AH=3Fh: 08h on a remote SFT entry, with CX = count and the SDA's DTA
    // at buffer; reply.data holds the bytes the call reports read.
    DosReply readFile(uint16_t sftIndex, uint16_t count, FarPtr buffer = memory_map::callerBuffer);
    // AX=4202h: 21h with CX:DX = offset, but only for a file opened deny-none
    // or deny-read; DOS stores the DX:AX that comes back as the position.
    // Any other file DOS seeks itself, to fileSize + offset, without a call.
    DosReply seekFromEnd(uint16_t sftIndex, int32_t offset);
    // AH=3Eh: 06h. DOS leaves the handle count to the redirector.
    DosReply closeFile(uint16_t sftIndex);
    // AH=68h: 07h.
    DosReply commitFile(uint16_t sftIndex);
    // AX=4400h and AX=5700h: DOS answers from the SFT entry, without a call
    // (MS-DOS hands over only the low byte of the device word).
    uint16_t deviceInformation(uint16_t sftIndex) const;
    std::pair<uint16_t, uint16_t> fileTimeAndDate(uint16_t sftIndex) const;  // time word, date word

private:
    struct Target {
        uint8_t drive;  // 0 for A:
        FarPtr cds;
        std::string name;  // canonical
    };
    Target targetOf(const std::string& path) const;
    DosReply nameCall(uint8_t function, const std::string& path, SdaFields sda = {});
    struct OpenCall {
        uint8_t function;
        uint16_t mode;
        uint16_t action;  // extended open only
        uint8_t attribute;
        bool byLoader;
        bool byFcb = false;
    };
    DosReply openCall(const std::string& path, SdaFields sda, uint16_t sftIndex, const OpenCall& open);
    // The address of an SFT entry that must be a remote file (deviceInfo bit 15).
    FarPtr remoteSft(uint16_t sftIndex) const;
    void deliverFind(FarPtr block, FarPtr dta);
    // cx and dx, when given, replace the CX and DX the personality enters with.
    DosReply issue(uint8_t function, SdaFields sda, FarPtr object, std::optional<uint16_t> cx = {},
                   std::optional<uint16_t> dx = {});

    SimulatedPc& pc_;
    std::unique_ptr<DosPersonality> personality_;
    bool recordWrites_ = true;
    std::vector<RedirectorResult> callLog_;
};

}  // namespace sim
