#include "hpfs/volume.h"

#include "platform/bytes.h"
#include "platform/format.h"
#include "platform/heap.h"

namespace {

constexpr uint32_t superblockSector = 16;
constexpr uint32_t spareBlockSector = 17;
constexpr uint32_t superblockSignature = 0xF995E849u;
constexpr uint32_t spareBlockSignature = 0xF9911849u;

struct VolumeBlocks {
    uint8_t* boot;
    uint8_t* super;
    uint8_t* spare;
};

uint16_t word16(const uint8_t* block, uint16_t offset)
{
    return static_cast<uint16_t>(block[offset] | (block[offset + 1] << 8));
}

uint32_t word32(const uint8_t* block, uint16_t offset)
{
    return word16(block, offset) | (static_cast<uint32_t>(word16(block, static_cast<uint16_t>(offset + 2))) << 16);
}

bool anyByteSet(const uint8_t* block, uint16_t first, uint16_t last)
{
    for (uint16_t i = first; i <= last; ++i)
        if (block[i] != 0) return true;
    return false;
}

void releaseBlocks(VolumeBlocks& blocks)
{
    heap::release(blocks.boot);
    heap::release(blocks.super);
    heap::release(blocks.spare);
}

// Loads the boot block, the superblock and the spare block, in this order; a
// failed read (already reported) leaves nothing loaded.
bool loadBlocks(const DiskLocation& location, VolumeBlocks& blocks)
{
    blocks = VolumeBlocks{nullptr, nullptr, nullptr};
    blocks.boot = static_cast<uint8_t*>(loadSectors(location, 0, 1));
    if (blocks.boot != nullptr) blocks.super = static_cast<uint8_t*>(loadSectors(location, superblockSector, 1));
    if (blocks.super != nullptr) blocks.spare = static_cast<uint8_t*>(loadSectors(location, spareBlockSector, 1));
    if (blocks.spare != nullptr) return true;
    releaseBlocks(blocks);
    return false;
}

bool isHpfsIdentity(const VolumeBlocks& b)
{
    return word16(b.boot, 510) == 0xAA55 && word32(b.super, 0) == superblockSignature &&
           word32(b.spare, 0) == spareBlockSignature && b.boot[38] == 0x28 && sameBytes(b.boot + 54, "HPFS    ", 8) &&
           word16(b.boot, 11) == 512;
}

// Prints each warning whose condition holds, all seven always evaluated;
// true when at least one was printed.
bool printWarnings(const VolumeBlocks& b)
{
    const char* possibleError = "Warning: Detected a possible HPFS error. Please run OS/2 CHKDSK! [W0%i]\n";
    bool conditions[7] = {
        word32(b.spare, 8) != 0,
        word32(b.spare, 24) != word32(b.spare, 28),
        word32(b.super, 28) != 0,
        word32(b.super, 36) != 0,
        word32(b.super, 44) != 0,
        anyByteSet(b.super, 64, 95),
        anyByteSet(b.super, 100, 511),
    };
    bool printed = false;
    for (int i = 0; i < 7; ++i) {
        if (!conditions[i]) continue;
        if (i == 0) printFormatted("Warning: Drive was improperly stopped. Please run OS/2 CHKDSK! [W01]\n");
        else printFormatted(possibleError, i + 1);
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

// The label as NAME.EXT from the boot block's 8 + 3 bytes at 43; its length
// ends at the last byte that is neither a blank nor a dot.
void formLabel(VolumeRecord& record, const uint8_t* boot)
{
    if (boot[43] == 0) {
        record.labelLength = 0;
        return;
    }
    copyLabelPart(record.label, boot + 43, 8);
    record.label[8] = '.';
    copyLabelPart(record.label + 9, boot + 51, 3);
    uint16_t length = labelBytes;
    while (length > 0 && (record.label[length - 1] == ' ' || record.label[length - 1] == '.')) --length;
    record.labelLength = length;
}

}  // namespace

bool mountVolume(VolumeRecord& record)
{
    VolumeBlocks blocks;
    if (!loadBlocks(record.location, blocks)) return false;
    if (!isHpfsIdentity(blocks)) {
        printFormatted("Error: Boot block is not HPFS! [E01]\n");
        releaseBlocks(blocks);
        return false;
    }
    if (word32(blocks.spare, 16) != 0) {
        printFormatted("Error: Detected a HPFS error. Please run OS/2 CHKDSK! [E02]\n");
        releaseBlocks(blocks);
        return false;
    }
    if (printWarnings(blocks)) printFormatted("         Proceeding. Operation may be unreliable.\n\n");
    formLabel(record, blocks.boot);
    record.rootFnode = word32(blocks.super, 12);
    record.sectorCount = word32(blocks.super, 16);
    record.bitmapListSector = word32(blocks.super, 24);
    record.freeSectors = notCounted;
    releaseBlocks(blocks);
    return true;
}
