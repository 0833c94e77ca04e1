#include "hpfs/volume.h"

#include "hpfs/code_page.h"

#include "platform/bytes.h"
#include "platform/format.h"
#include "platform/owned_block.h"

namespace {

constexpr uint32_t bootBlockSector = 0;
constexpr uint32_t superblockSector = 16;
constexpr uint32_t spareBlockSector = 17;

// Boot block fields.
constexpr uint16_t bootBytesPerSector = 11;
constexpr uint16_t bootExtendedSignature = 38;
constexpr uint16_t bootLabelName = 43;
constexpr uint16_t bootLabelExtension = 51;
constexpr uint16_t bootFileSystemType = 54;
constexpr uint16_t bootSignature = 510;
constexpr uint8_t extendedBootSignature = 0x28;
constexpr uint16_t bootBlockSignature = 0xAA55;

// Superblock fields.
constexpr uint16_t superSignature = 0;
constexpr uint16_t superRootFnode = 12;
constexpr uint16_t superSectorCount = 16;
constexpr uint16_t superBitmapList = 24;
// Fields that are zero on every sound volume: two reserved words, the time
// of the last optimization, the volume name and the reserved rest.
constexpr uint16_t superReservedWord1 = 28;
constexpr uint16_t superReservedWord3 = 36;
constexpr uint16_t superLastOptimized = 44;
constexpr uint16_t superVolumeNameFirst = 64;
constexpr uint16_t superVolumeNameLast = 95;
constexpr uint16_t superReservedFirst = 100;
constexpr uint16_t superReservedLast = 511;
constexpr uint32_t superblockSignature = 0xF995E849u;

// Spare block fields.
constexpr uint16_t spareSignature = 0;
constexpr uint16_t spareStatusFlags = 8;
constexpr uint16_t spareHotfixesInUse = 16;
constexpr uint16_t spareDirectoryNodesFree = 24;
constexpr uint16_t spareDirectoryNodes = 28;
constexpr uint16_t spareCodePageDirectory = 32;
constexpr uint32_t spareBlockSignature = 0xF9911849u;

constexpr uint16_t labelNameBytes = 8;
constexpr uint16_t labelExtensionBytes = 3;

// The three blocks a mount reads. They go back together, in one call on
// each way out of the function that holds them.
struct VolumeBlocks {
    OwnedBlock<uint8_t> boot;
    OwnedBlock<uint8_t> super;
    OwnedBlock<uint8_t> spare;
    __attribute__((noinline)) ~VolumeBlocks() = default;
};

bool anyByteSet(const uint8_t* block, uint16_t first, uint16_t last)
{
    for (uint16_t i = first; i <= last; ++i)
        if (block[i] != 0) return true;
    return false;
}

// Loads the boot block, the superblock and the spare block, in this order,
// into empty blocks; false after a failed read (already reported).
bool loadBlocks(const DiskLocation& location, VolumeBlocks& blocks)
{
    blocks.boot.reset(static_cast<uint8_t*>(loadSectors(location, bootBlockSector, 1)));
    if (blocks.boot) blocks.super.reset(static_cast<uint8_t*>(loadSectors(location, superblockSector, 1)));
    if (blocks.super) blocks.spare.reset(static_cast<uint8_t*>(loadSectors(location, spareBlockSector, 1)));
    return static_cast<bool>(blocks.spare);
}

// The identity checks, in the order they are made; the first that fails
// decides.
bool isHpfsIdentity(const VolumeBlocks& b)
{
    return le16At(b.boot.get(), bootSignature) == bootBlockSignature &&
           le32At(b.super.get(), superSignature) == superblockSignature &&
           le32At(b.spare.get(), spareSignature) == spareBlockSignature &&
           b.boot.get()[bootExtendedSignature] == extendedBootSignature &&
           sameBytes(b.boot.get() + bootFileSystemType, "HPFS    ", 8) &&
           le16At(b.boot.get(), bootBytesPerSector) == sectorBytes;
}

// Prints each warning whose condition holds, all seven always evaluated;
// true when at least one was printed.
bool printWarnings(const VolumeBlocks& b)
{
    const char* possibleError = "Warning: Detected a possible HPFS error. Please run OS/2 CHKDSK! [W0%i]\n";
    bool conditions[7] = {
        le32At(b.spare.get(), spareStatusFlags) != 0,
        le32At(b.spare.get(), spareDirectoryNodesFree) != le32At(b.spare.get(), spareDirectoryNodes),
        le32At(b.super.get(), superReservedWord1) != 0,
        le32At(b.super.get(), superReservedWord3) != 0,
        le32At(b.super.get(), superLastOptimized) != 0,
        anyByteSet(b.super.get(), superVolumeNameFirst, superVolumeNameLast),
        anyByteSet(b.super.get(), superReservedFirst, superReservedLast),
    };
    bool printed = false;
    for (int i = 0; i < 7; ++i) {
        if (!conditions[i]) continue;
        if (i == 0)
            printFormatted("Warning: Drive was improperly stopped. Please run OS/2 CHKDSK! [W01]\n");
        else
            printFormatted(possibleError, i + 1);
        printed = true;
    }
    return printed;
}

// Copies at most count bytes up to the first zero byte and zero-fills the rest.
void copyLabelPart(uint8_t* destination, const uint8_t* source, uint16_t count)
{
    uint16_t i = 0;
    for (; i < count && source[i] != 0; ++i) destination[i] = source[i];
    for (; i < count; ++i) destination[i] = 0;
}

// The label as NAME.EXT from the boot block's 8 + 3 bytes; its length ends at
// the last byte that is neither a blank nor a dot (zero bytes count).
void formLabel(VolumeRecord& record, const uint8_t* boot)
{
    if (boot[bootLabelName] == 0) {
        record.labelLength = 0;
        return;
    }
    copyLabelPart(record.label, boot + bootLabelName, labelNameBytes);
    record.label[labelNameBytes] = '.';
    copyLabelPart(record.label + labelNameBytes + 1, boot + bootLabelExtension, labelExtensionBytes);
    uint16_t length = labelBytes;
    while (length > 0 && (record.label[length - 1] == ' ' || record.label[length - 1] == '.')) --length;
    record.labelLength = length;
}

// Checks the three blocks and takes the volume's facts from them; false,
// with its line printed, when the volume is not to be mounted. The blocks go
// back before the caller reads the code page.
bool takeVolumeFacts(VolumeRecord& record, uint32_t& codePageDirectory)
{
    VolumeBlocks blocks;
    if (!loadBlocks(record.location, blocks)) return false;
    if (!isHpfsIdentity(blocks)) {
        printFormatted("Error: Boot block is not HPFS! [E01]\n");
        return false;
    }
    if (le32At(blocks.spare.get(), spareHotfixesInUse) != 0) {
        printFormatted("Error: Detected a HPFS error. Please run OS/2 CHKDSK! [E02]\n");
        return false;
    }
    if (printWarnings(blocks)) printFormatted("         Proceeding. Operation may be unreliable.\n\n");
    formLabel(record, blocks.boot.get());
    record.rootFnode = le32At(blocks.super.get(), superRootFnode);
    record.sectorCount = le32At(blocks.super.get(), superSectorCount);
    record.bitmapListSector = le32At(blocks.super.get(), superBitmapList);
    record.freeSectors = notCounted;
    codePageDirectory = le32At(blocks.spare.get(), spareCodePageDirectory);
    return true;
}

}  // namespace

bool mountVolume(VolumeRecord& record)
{
    uint32_t codePageDirectory = 0;
    if (!takeVolumeFacts(record, codePageDirectory)) return false;
    readVolumeCodePage(record, codePageDirectory);
    return true;
}
