// How one particular DOS kernel talks to a redirector: what it puts into the
// registers, the SDA and the SFT entry before each call, and what it makes of
// the answer. The simulated kernel (dos_kernel.h) does the work the same way
// for every DOS and asks its personality at each point where DOSes differ.
//
// Two personalities: the FreeDOS kernel of the end-to-end tests, and MS-DOS
// 7.1 as a logging redirector measured it beside FreeDOS
// (docs/dos-and-bios-facts.md). What each fills in is listed above its
// factory below.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/far_ptr.h"
#include "platform/simdos/simulated_dos.h"

namespace sim {

// What an INT 21h caller gets back from DOS.
struct DosReply {
    bool failed = false;
    uint16_t error = 0;                   // the DOS error code when failed
    std::vector<RedirectorResult> calls;  // the redirector calls DOS made, in order
    // What the file operations hand their INT 21h caller on success.
    uint16_t action = 0;        // extended open: CX, the action taken
    uint32_t position = 0;      // seek from end: DX:AX
    std::vector<uint8_t> data;  // read: the bytes read, from the caller's buffer

    bool succeeded() const { return !failed; }
    // Any call went on to DOS's own INT 2Fh handler.
    bool reachedPreviousHandler() const;
    // Every byte the calls changed outside the program's resident data area.
    std::vector<ByteRange> written() const;

    static DosReply failure(uint16_t error);
};

// How the program loader (INT 21h AX=4B00h) opens and reads a program file.
struct LoaderSteps {
    uint8_t openMode;      // the SDA's accessMode of its 16h
    uint16_t openCx;       // CX it enters 16h with
    uint16_t headerBytes;  // the first read, of the header; then DOS seeks back to 0 itself
    uint16_t imageBytes;   // each read of the image
};

class DosPersonality {
public:
    virtual ~DosPersonality() = default;
    virtual std::string name() const = 0;

    // ---- The records as the kernel finds them ----
    // Called once when the kernel is made: what the DOS has left in its
    // records by the time the session starts.
    virtual void prepareRecords(SimulatedDos&) const {}

    // ---- Entering the redirector ----
    // BX, CX, DX, SI, BP and FLAGS as the kernel enters the redirector.
    virtual CpuRegisters entryRegisters(uint8_t function) const = 0;
    // DS of the call: DOS's data segment, or the caller's.
    virtual uint16_t dataSegment(uint8_t function) const = 0;
    // ES:DI of a call that names a path (remove, make or change directory,
    // delete, rename, attributes).
    virtual FarPtr pathCallObject(FarPtr cds) const = 0;
    // CX of a set-attributes call (0Eh).
    virtual uint16_t setAttributesCx(uint8_t attribute) const = 0;
    // The SDA's accessMode and extended-open attribute of an open (16h), a
    // create (17h) or an extended open (2Eh, with its action): fills what
    // this DOS sets and leaves the rest empty, so that it stays as it was.
    virtual void fillOpenSda(uint8_t function, uint16_t action, uint16_t mode, uint8_t attribute,
                             SdaFields& sda) const = 0;
    // Prepares the SFT entry at index for an open (16h, 2Eh) or create (17h)
    // with this mode and attribute and returns its address.
    virtual FarPtr handOverSft(SimulatedDos& dos, uint8_t function, uint16_t index, uint16_t mode,
                               uint8_t attribute) const = 0;
    // What the kernel does after an open, create or extended open has come
    // back (the loader's open is byLoader).
    virtual void afterOpen(SimulatedDos& dos, uint16_t index, bool succeeded, bool byLoader) const = 0;
    // True when a disk-free call (0Ch) sets the SDA's currentCds to its drive.
    virtual bool setsCurrentCdsForDiskFree() const = 0;
    // The SDA's currentCds while the kernel qualifies a name (23h) on the
    // drive whose CDS is cds.
    virtual FarPtr currentCdsWhileQualifying(FarPtr cds, FarPtr before) const = 0;
    virtual LoaderSteps loader() const = 0;

    // ---- Reading the answer ----
    // Adds what the kernel makes of one call's answer to reply.
    virtual void readAnswer(uint8_t function, const RedirectorResult& result, DosReply& reply) const = 0;
    // Where the redirector is shown the search block of a find call (the
    // SDA's currentDta and ES:DI of a find next): the caller's DTA, or a copy
    // of its 21 bytes that DOS keeps itself.
    virtual FarPtr searchBlockFor(const SimulatedDos& dos, FarPtr callerDta) const = 0;
    // True when DOS answers a find next on this block itself, with "no more
    // files", without calling the redirector.
    virtual bool answersFindNextItself(const std::vector<uint8_t>& block) const = 0;
    // True when DOS answers get attributes of this canonical name itself.
    virtual bool answersAttributesItself(const std::string& canonicalName) const = 0;
    // The device information word INT 21h AX=4400h hands its caller for an
    // SFT entry holding word.
    virtual uint16_t deviceWordSeen(uint16_t word) const = 0;
};

// The kernel of the FreeDOS boot floppy: CX = 0, carry clear and DS = DOS's
// data on entry, ES:DI 0:0 for name calls; an open gets a zero-filled SFT
// entry; CX is a status after 05h, 1Bh, 1Ch and the opens; currentCds stays
// stale for 0Ch; DOS answers a find next after a label probe, or on a block
// whose word at 0Dh is FFFFh, and get attributes of the root itself.
std::unique_ptr<DosPersonality> freeDosPersonality();

// MS-DOS 7.1: carry set on entry for 01h, 03h, 05h, 0Ch, 0Eh, 0Fh, 11h and
// 13h; CX not 0 for 06h, 0Ch, 0Fh, 11h, 13h, 0Eh (the new attribute) and the
// loader's 16h (1000h); ES:DI the drive's CDS for name calls; DS the caller's
// for 21h; the SFT entry handed over used (handle count FFFFh, every other
// field left over) and the SDA's sftIndex FFFFh again after the open; the
// accessMode stale for 17h and for extended opens that would create; the
// extended-open attribute not ORed with 20h; currentCds set for 0Ch and of
// offset FFFFh during 23h; bit 12 of the device word set after the loader's
// open; CX on return ignored (the extended open's caller gets CX = 0); every
// find next and every get attributes sent on; 4400h gives the low byte only.
std::unique_ptr<DosPersonality> msDos71Personality();

}  // namespace sim
