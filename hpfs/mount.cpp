#include "hpfs/volume.h"

#include "hpfs/code_page.h"
#include "hpfs/records.h"
#include "hpfs/system_blocks.h"

#include "platform/bytes.h"
#include "platform/format.h"
#include "platform/owned_block.h"

namespace {

// The three blocks a mount reads. They go back together, in one call on
// each way out of the function that holds them.
struct VolumeBlocks {
    OwnedBlock<BootBlock> boot;
    OwnedBlock<Superblock> super;
    OwnedBlock<SpareBlock> spare;
    __attribute__((noinline)) ~VolumeBlocks() = default;
};

bool anyByteSet(const uint8_t* bytes, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i)
        if (bytes[i] != 0) return true;
    return false;
}

// Loads the boot block, the superblock and the spare block, in this order,
// into empty blocks; false after a failed read (already reported).
bool loadBlocks(const DiskLocation& location, VolumeBlocks& blocks)
{
    blocks.boot.reset(static_cast<BootBlock*>(loadSectors(location, bootBlockSector(), sectors(1))));
    if (blocks.boot)
        blocks.super.reset(static_cast<Superblock*>(loadSectors(location, superblockSector(), sectors(1))));
    if (blocks.super)
        blocks.spare.reset(static_cast<SpareBlock*>(loadSectors(location, spareBlockSector(), sectors(1))));
    return static_cast<bool>(blocks.spare);
}

// The identity checks, in the order they are made; the first that fails
// decides.
bool isHpfsIdentity(const VolumeBlocks& b)
{
    return b.boot->signature == bootBlockSignature && b.super->signature == superblockSignature &&
           b.spare->signature == spareBlockSignature && b.boot->extendedSignature == extendedBootSignature &&
           sameBytes(b.boot->fileSystemType, "HPFS    ", 8) && b.boot->bytesPerSector == sectorBytes;
}

// Prints each warning whose condition holds, all seven always evaluated;
// true when at least one was printed.
bool printWarnings(const VolumeBlocks& b)
{
    const char* possibleError = "Warning: Detected a possible HPFS error. Please run OS/2 CHKDSK! [W0%i]\n";
    bool conditions[7] = {
        b.spare->statusFlags != 0,
        b.spare->directoryNodesFree != b.spare->directoryNodes,
        b.super->reservedWord1 != 0,
        b.super->reservedWord3 != 0,
        b.super->lastOptimized != 0,
        anyByteSet(b.super->volumeName, sizeof(b.super->volumeName)),
        anyByteSet(b.super->reserved, sizeof(b.super->reserved)),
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
void formLabel(VolumeRecord& record, const BootBlock& boot)
{
    if (boot.labelName[0] == 0) {
        record.labelLength = 0;
        return;
    }
    copyLabelPart(record.label, boot.labelName, labelNameBytes);
    record.label[labelNameBytes] = '.';
    copyLabelPart(record.label + labelNameBytes + 1, boot.labelExtension, labelExtensionBytes);
    uint16_t length = labelBytes;
    while (length > 0 && (record.label[length - 1] == ' ' || record.label[length - 1] == '.')) --length;
    record.labelLength = length;
}

// Checks the three blocks and takes the volume's facts from them; false,
// with its line printed, when the volume is not to be mounted. The blocks go
// back before the caller reads the code page.
bool takeVolumeFacts(VolumeRecord& record, VolumeSector& codePageDirectory)
{
    VolumeBlocks blocks;
    if (!loadBlocks(record.location, blocks)) return false;
    if (!isHpfsIdentity(blocks)) {
        printFormatted("Error: Boot block is not HPFS! [E01]\n");
        return false;
    }
    if (blocks.spare->hotfixesInUse != 0) {
        printFormatted("Error: Detected a HPFS error. Please run OS/2 CHKDSK! [E02]\n");
        return false;
    }
    if (printWarnings(blocks)) printFormatted("         Proceeding. Operation may be unreliable.\n\n");
    formLabel(record, *blocks.boot);
    record.rootFnode = blocks.super->rootFileNode;
    record.sectorCount = blocks.super->sectorCount;
    record.bitmapListSector = blocks.super->bitmapList;
    record.freeSectors = notCounted();
    codePageDirectory = blocks.spare->codePageDirectory;
    return true;
}

}  // namespace

bool mountVolume(VolumeRecord& record)
{
    VolumeSector codePageDirectory = nullNode();
    if (!takeVolumeFacts(record, codePageDirectory)) return false;
    readVolumeCodePage(record, codePageDirectory);
    return true;
}
