#include "installer/drive_assignment.h"

#include "hpfs/volume.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "redirector/dos_records.h"

namespace {

constexpr uint8_t driveLetterCount = 26;  // A: to Z:; DOS has no letter for a further entry
constexpr uint16_t takenDriveFlags = cdsEntry::flagNetwork | cdsEntry::flagPhysical;
constexpr uint16_t rootBackslash = 2;

bool isFree(FarPtr entry) { return (platform::farRead16(fieldOf(entry, cdsEntry::driveFlags)) & takenDriveFlags) == 0; }

// Makes the entry a redirected drive that the dispatcher recognises as ours.
// Writes only the fields named in dos_records.h. The path is the drive's
// root as FAT drives have it, "D:\": DOS builds the canonical names it hands
// out (TRUENAME) from it, and they must open again.
void takeDrive(FarPtr entry, uint16_t volumeIndex, char letter)
{
    FarPtr path = fieldOf(entry, cdsEntry::currentPath);
    for (uint16_t i = 0; i < cdsEntry::currentPathBytes; ++i) platform::farWrite8(farAdvance(path, i), 0);
    writeFarPointer(fieldOf(entry, cdsEntry::dpb), FarPtr{0, 0});
    platform::farWrite16(fieldOf(entry, cdsEntry::redirectorData), volumeIndex);
    platform::farWrite16(fieldOf(entry, cdsEntry::redirectorTag), cdsEntry::ownTag);
    platform::farWrite8(farAdvance(path, 0), static_cast<uint8_t>(letter));
    platform::farWrite8(farAdvance(path, 1), ':');
    platform::farWrite8(farAdvance(path, 2), '\\');
    platform::farWrite16(fieldOf(entry, cdsEntry::driveFlags), takenDriveFlags);
    platform::farWrite16(fieldOf(entry, cdsEntry::rootOffset), rootBackslash);
}

}  // namespace

uint16_t assignDrives(FarPtr cdsArray, uint8_t lastDrive)
{
    const uint8_t entries = lastDrive < driveLetterCount ? lastDrive : driveLetterCount;
    const uint16_t entrySize = cdsEntrySize();
    uint16_t taken = 0;
    uint32_t entryEnd = static_cast<uint32_t>(cdsArray.offset) + entrySize;  // never wraps, unlike an offset
    for (uint8_t drive = 1; taken < volumeCount; ++drive, entryEnd += entrySize) {
        // Past the last entry, or an entry that would wrap around its segment:
        // the array ends here, and nothing is written beyond it.
        if (drive > entries || entryEnd > 0x10000u) {
            printFormatted("Cannot mount all partitions - please increase LASTDRIVE!\n");
            break;
        }
        FarPtr entry = makeFarPtr(cdsArray.segment, static_cast<uint16_t>(entryEnd - entrySize));
        if (isFree(entry)) {
            printFormatted("Mounting drive %c:\n", 0x40 + drive);
            countFreeSectors(volumeTable[taken]);
            takeDrive(entry, taken, static_cast<char>(0x40 + drive));
            ++taken;
        }
    }
    return taken;
}
