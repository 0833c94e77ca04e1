// DOS's own records as the redirector reads and writes them, in place in DOS's
// memory through far pointers: the list of lists, the current directory
// structure (CDS) entry, the swappable data area (SDA) and the system file
// table (SFT) entry. The offsets are DOS's. The CDS entry size and the SDA
// offsets come in two layouts, DOS 3.x and DOS 5 and later, chosen once at
// start-up from the DOS major version; everything else is the same in both.
//
// Only the fields named here are ever read or written; every other byte of
// these records belongs to DOS.
#pragma once
#include <stdint.h>

#include "platform/far_ptr.h"
#include "platform/platform.h"

// List of lists (INT 21h AH=52h, ES:BX). Read at installation only.
namespace listOfLists {
constexpr uint16_t cdsArray = 0x16;   // far pointer to the entry of A:
constexpr uint16_t lastDrive = 0x21;  // byte: number of CDS entries
}  // namespace listOfLists

constexpr FarPtr noCdsArray{0xFFFF, 0xFFFF};  // cdsArray of a DOS that keeps none

// One CDS entry per drive letter, A: first.
namespace cdsEntry {
constexpr uint16_t currentPath = 0x00;  // NUL-terminated current directory
constexpr uint16_t currentPathBytes = 67;
constexpr uint16_t driveFlags = 0x43;
constexpr uint16_t dpb = 0x45;             // far pointer; 0:0 for a redirected drive
constexpr uint16_t redirectorData = 0x49;  // for our drives: the volume's index in volumeTable
constexpr uint16_t redirectorTag = 0x4D;
constexpr uint16_t rootOffset = 0x4F;  // index of the root's backslash in currentPath
constexpr uint16_t fieldsEnd = 0x51;   // no field of ours lies at or beyond this offset

constexpr uint16_t sizeDos3 = 0x51;
constexpr uint16_t sizeLater = 0x58;

constexpr uint16_t flagNetwork = 0x8000;
constexpr uint16_t flagPhysical = 0x4000;
constexpr uint16_t ownTag = 0x5346;  // marks a drive this program took
}  // namespace cdsEntry

// One SFT entry; the same layout of the fields used in every accepted DOS.
namespace sftEntry {
constexpr uint16_t handleCount = 0x00;
constexpr uint16_t openMode = 0x02;
constexpr uint16_t fileAttribute = 0x04;  // byte
constexpr uint16_t deviceInfo = 0x05;
constexpr uint16_t devicePointer = 0x07;  // far pointer: for our files, the drive's CDS
constexpr uint16_t startCluster = 0x0B;   // for our files: the openFileTable slot
constexpr uint16_t fileTime = 0x0D;
constexpr uint16_t fileDate = 0x0F;
constexpr uint16_t fileSize = 0x11;      // 32 bits
constexpr uint16_t filePosition = 0x15;  // 32 bits
constexpr uint16_t relativeCluster = 0x19;
constexpr uint16_t dirSector = 0x1B;      // 32 bits, as two words
constexpr uint16_t dirEntryIndex = 0x1F;  // byte
constexpr uint16_t fcbName = 0x20;        // 11 bytes
constexpr uint16_t fcbNameBytes = 11;
constexpr uint16_t fieldsEnd = 0x2B;
}  // namespace sftEntry

// Offsets of the SDA fields in one layout.
struct SdaLayout {
    uint16_t currentDta;        // far pointer
    uint16_t fileName1;         // 128 bytes
    uint16_t searchAttributes;  // byte
    uint16_t accessMode;        // byte
    uint16_t currentCds;        // far pointer
    uint16_t sftIndex;          // word
};
constexpr SdaLayout sdaLayoutDos3{0x0C, 0x92, 0x23A, 0x23B, 0x26C, 0x274};
constexpr SdaLayout sdaLayoutLater{0x0C, 0x9E, 0x24D, 0x24E, 0x282, 0x28A};
constexpr uint16_t fileName1Bytes = 128;
// Only DOS 5 and later issue the extended open, so these have one offset.
constexpr uint16_t sdaExtOpenAction = 0x2DD;
constexpr uint16_t sdaExtOpenMode = 0x2E1;

// ---- The layout of the running DOS ---------------------------------------------

// Chooses the layouts: major version 3 selects DOS 3.x, any other DOS 5 and later.
void selectDosLayouts(uint8_t dosMajorVersion);
uint16_t cdsEntrySize();

// The SDA's address, obtained once at installation and kept for every request.
void keepSdaAddress(FarPtr sda);

// Far addresses of the SDA's fields in the chosen layout.
namespace sdaField {
FarPtr currentDta();
FarPtr fileName1();
FarPtr searchAttributes();
FarPtr accessMode();
FarPtr currentCds();
FarPtr sftIndex();
FarPtr extOpenAction();
FarPtr extOpenMode();
}  // namespace sdaField

// ---- Access in place -------------------------------------------------------------

// The far address of the field at offset of the record at record.
constexpr FarPtr fieldOf(FarPtr record, uint16_t offset) { return farAdvance(record, offset); }

// A far pointer stored in DOS's memory: the offset word, then the segment word.
inline FarPtr readFarPointer(FarPtr at) { return farPtrFromDword(platform::farRead32(at)); }
inline void writeFarPointer(FarPtr at, FarPtr value) { platform::farWrite32(at, farPtrToDword(value)); }

// True when size bytes from at stay inside at's segment, so that no field of
// a record that starts there wraps around to the segment's start.
constexpr bool fitsInSegment(FarPtr at, uint16_t size) { return static_cast<uint32_t>(at.offset) + size <= 0x10000u; }
