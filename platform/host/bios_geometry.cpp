/*
 * Converts register-style cylinder, head and sector values into absolute sector numbers, and works
 * out which geometry a BIOS model shows for a disk. It is integer arithmetic with no shared state:
 * an address from decodeChs() goes into sectorOf() or uncheckedSectorOf(), together with a
 * geometry such as translatedGeometry() returns.
 */
#include "platform/host/bios_geometry.h"

namespace sim {
namespace {

constexpr uint32_t chsCylinders = 1024;  // what 10 cylinder bits name
constexpr uint32_t largeLimit = 131072;  // cylinders x heads a doubling still serves
constexpr uint16_t largestIdeHeads = 16;

DiskGeometry largeTranslation(const PhysicalGeometry& disk)
{
    uint32_t cylinders = disk.cylinders;
    uint32_t heads = disk.heads;
    // 4096 cylinders with 16 heads become 2048 with 32, then 1024 with 64. Stopping above 127
    // heads keeps a doubled count at 254 or less.
    while (cylinders > chsCylinders && heads <= 127) {
        cylinders >>= 1;
        heads <<= 1;
    }
    return DiskGeometry{disk.sectorsPerTrack, static_cast<uint16_t>(heads > 255 ? 255 : heads)};
}

DiskGeometry lbaTranslation(uint32_t sectors)
{
    uint32_t tracks = sectors / 63;
    uint32_t heads = tracks / chsCylinders;
    // The quotient is rounded down: 16514064 sectors make 262128 tracks, quotient 255, so 255
    // heads.
    uint16_t chosen = heads > 128 ? 255 : heads > 64 ? 128 : heads > 32 ? 64 : heads > 16 ? 32 : 16;
    return DiskGeometry{63, chosen};
}

}  // namespace

ChsAddress decodeChs(uint8_t ch, uint8_t cl, uint8_t dh)
{
    return ChsAddress{static_cast<uint16_t>(ch | ((cl & 0xC0) << 2)), dh, static_cast<uint16_t>(cl & 0x3F)};
}

std::optional<uint32_t> sectorOf(const DiskGeometry& geometry, const ChsAddress& address)
{
    if (address.sector == 0 || address.sector > geometry.sectorsPerTrack) return std::nullopt;
    if (address.head >= geometry.heads) return std::nullopt;
    // The cylinder is not checked, so the result can lie past the disk's end; the caller has to
    // compare it with the disk's size.
    return (static_cast<uint32_t>(address.cylinder) * geometry.heads + address.head) * geometry.sectorsPerTrack +
           address.sector - 1;
}

int64_t uncheckedSectorOf(const DiskGeometry& geometry, const ChsAddress& address)
{
    // Signed, because cylinder 0, head 0, sector 0 gives -1.
    return (static_cast<int64_t>(address.cylinder) * geometry.heads + address.head) * geometry.sectorsPerTrack +
           address.sector - 1;
}

DiskGeometry translatedGeometry(BiosModel model, const PhysicalGeometry& disk, uint32_t sectors)
{
    DiskGeometry own{disk.sectorsPerTrack, disk.heads};
    if (model == BiosModel::dosBox) return own;
    if (disk.cylinders <= chsCylinders && disk.heads <= largestIdeHeads) return own;
    if (disk.cylinders * disk.heads <= largeLimit) return largeTranslation(disk);
    return lbaTranslation(sectors);
}

uint16_t reportedHighestCylinder(BiosModel model, const DiskGeometry& geometry, uint32_t sectors)
{
    uint32_t cylinders = sectors / (static_cast<uint32_t>(geometry.sectorsPerTrack) * geometry.heads);
    if (model == BiosModel::dosBox) return static_cast<uint16_t>(cylinders == 0 ? 0 : (cylinders - 1) % chsCylinders);
    if (cylinders > chsCylinders) cylinders = chsCylinders;
    // With 1024 cylinders SeaBIOS reports 1022 and Bochs 1023.
    uint32_t fewer = model == BiosModel::seaBios ? 2 : 1;
    return static_cast<uint16_t>(cylinders < fewer ? 0 : cylinders - fewer);
}

}  // namespace sim
