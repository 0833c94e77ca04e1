// The simulated DOS's own picture of its records. Written from what DOS keeps,
// independently of the driver's record definitions, so that a misreading in
// one shows up as a disagreement with the other.
#pragma once
#include <stdint.h>

namespace sim::dos_layout {

// List of lists (INT 21h AH=52h, ES:BX)
namespace lol {
constexpr uint16_t cdsArray = 0x16;   // far pointer; FFFFh:FFFFh when DOS keeps none
constexpr uint16_t lastDrive = 0x21;  // byte
constexpr uint16_t size = 0x60;
}  // namespace lol

// Current directory structure entry
namespace cds {
constexpr uint16_t currentPath = 0x00;  // 67 bytes
constexpr uint16_t currentPathSize = 67;
constexpr uint16_t driveFlags = 0x43;
constexpr uint16_t dpb = 0x45;             // far pointer
constexpr uint16_t redirectorData = 0x49;  // word (start cluster of a local drive)
constexpr uint16_t word4B = 0x4B;          // word
constexpr uint16_t redirectorTag = 0x4D;   // word
constexpr uint16_t rootOffset = 0x4F;
constexpr uint16_t entrySizeDos3 = 0x51;
constexpr uint16_t entrySizeDos4 = 0x58;   // DOS 4 and later
constexpr uint16_t dos4TailOffset = 0x51;  // DOS 4+: 7 bytes of its own behind rootOffset
constexpr uint16_t dos4TailSize = 7;

constexpr uint16_t flagNetwork = 0x8000;
constexpr uint16_t flagPhysical = 0x4000;
constexpr uint16_t unusedWord = 0xFFFF;  // 49h, 4Bh, 4Dh of an entry nobody has taken
}  // namespace cds

// Swappable data area: one set of offsets per layout
struct SdaLayout {
    uint16_t currentDta;        // far pointer
    uint16_t fileName1;         // 128 bytes
    uint16_t fileName2;         // 128 bytes: the new name of a rename
    uint16_t searchAttributes;  // byte
    uint16_t accessMode;        // byte
    uint16_t currentCds;        // far pointer
    uint16_t sftIndex;          // word
    uint16_t extOpenAction;     // word; 0 where the layout has none
    uint16_t extOpenAttribute;  // word
    uint16_t extOpenMode;       // word
    uint16_t size;              // bytes DOS swaps
};
constexpr uint16_t fileNameSize = 128;
constexpr uint16_t sdaInDosFlag = 0x01;

constexpr SdaLayout sdaDos3{0x0C, 0x92, 0x112, 0x23A, 0x23B, 0x26C, 0x274, 0, 0, 0, 0x300};
constexpr SdaLayout sdaDos4{0x0C, 0x9E, 0x11E, 0x24D, 0x24E, 0x282, 0x28A, 0x2DD, 0x2DF, 0x2E1, 0x780};

// System file table: a block header, then the entries
namespace sft {
constexpr uint16_t blockNext = 0x00;   // far pointer, FFFFh:FFFFh for the last block
constexpr uint16_t blockCount = 0x04;  // word
constexpr uint16_t blockHeaderSize = 0x06;

constexpr uint16_t handleCount = 0x00;
constexpr uint16_t openMode = 0x02;
constexpr uint16_t fileAttribute = 0x04;
constexpr uint16_t deviceInfo = 0x05;
constexpr uint16_t devicePointer = 0x07;  // far pointer
constexpr uint16_t startCluster = 0x0B;
constexpr uint16_t fileTime = 0x0D;
constexpr uint16_t fileDate = 0x0F;
constexpr uint16_t fileSize = 0x11;      // dword
constexpr uint16_t filePosition = 0x15;  // dword
constexpr uint16_t relativeCluster = 0x19;
constexpr uint16_t dirSector = 0x1B;  // dword (two words under DOS 3.x)
constexpr uint16_t dirEntryIndex = 0x1F;
constexpr uint16_t fcbName = 0x20;  // 11 bytes
constexpr uint16_t fcbNameSize = 11;
constexpr uint16_t entrySizeDos3 = 0x35;
constexpr uint16_t entrySizeDos4 = 0x3B;
}  // namespace sft

// Search block at the start of a DTA, and the found entry behind it
namespace dta {
constexpr uint16_t searchBlockSize = 0x15;
constexpr uint16_t foundEntry = 0x15;
constexpr uint16_t foundEntrySize = 0x20;
constexpr uint16_t size = searchBlockSize + foundEntrySize;
}  // namespace dta

}  // namespace sim::dos_layout

namespace sim::dos_layout {

// Inside the SDA: the search block DOS keeps for a find call on a redirected
// drive (a copy of the caller's 21 bytes), and the found entry behind it.
namespace sdaSearch {
constexpr uint16_t blockDos3 = 0x192;
constexpr uint16_t blockDos4 = 0x19E;
}  // namespace sdaSearch

// The caller's find data that DOS builds from the found entry (AH=4Eh/4Fh)
namespace findData {
constexpr uint16_t attribute = 0x15;
constexpr uint16_t time = 0x16;
constexpr uint16_t date = 0x18;
constexpr uint16_t size = 0x1A;
constexpr uint16_t name = 0x1E;  // "NAME.EXT" and a NUL, 13 bytes
constexpr uint16_t nameSize = 13;
}  // namespace findData

// The 32-byte directory entry a redirector leaves at DTA+15h
namespace dirEntry {
constexpr uint16_t name = 0x00;  // 11-byte FCB name
constexpr uint16_t attribute = 0x0B;
constexpr uint16_t time = 0x16;
constexpr uint16_t date = 0x18;
constexpr uint16_t size = 0x1C;
}  // namespace dirEntry

}  // namespace sim::dos_layout
