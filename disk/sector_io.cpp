/*
 * Turns a sector counted from a partition's start into one BIOS disk call. readSectors forms the
 * absolute sector, then chooses cylinder addressing or a disk address packet by where the last
 * sector falls, using the geometry and extendedReads flag that getDiskGeometry fills in.
 * loadSectors wraps that read in a heap buffer. All calls share diskRegisters, so an answer must
 * be taken out before the next call overwrites it.
 */
#include "disk/disk.h"
#include "platform/bios_disk.h"
#include "platform/bytes.h"
#include "platform/cpu_flags.h"
#include "platform/owned_block.h"
#include "platform/platform.h"
#include "platform/resident.h"

namespace {

using namespace biosDisk;
constexpr uint16_t largestLoad = 127;  // sectors whose bytes still fit a 16-bit size

// The disk address packet of an extended read, as the BIOS reads it.
struct DiskAddressPacket {
    uint8_t size;
    uint8_t reserved;
    uint16_t count;
    uint16_t bufferOffset;
    uint16_t bufferSegment;
    uint32_t sectorLow;
    uint32_t sectorHigh;
};

// The record is copied to the packet area byte for byte, so padding would shift the fields the
// BIOS reads.
static_assert(sizeof(DiskAddressPacket) == platform::diskPacketBytes, "disk address packet layout");

// The one register record every BIOS disk call goes through.
RESIDENT platform::DiskRegisters diskRegisters;

uint8_t statusOf(const platform::DiskRegisters& r) { return static_cast<uint8_t>(r.ax >> 8); }

// Sets AX and DX whole and leaves the rest, so other inputs must be in place first. DH becomes 0,
// which is why readByCylinder, with its head in DH, does not come through here.
void callBios(uint8_t function, uint8_t al, uint8_t drive)
{
    diskRegisters.ax = static_cast<uint16_t>((function << 8) | al);
    diskRegisters.dx = drive;
    platform::callDiskBios(diskRegisters);
}

// INT 13h AH=41h: the BIOS has extended reads when it answers with carry
// clear, BX=AA55h and CX bit 0 set.
bool hasExtendedReads(uint8_t drive)
{
    diskRegisters = platform::DiskRegisters{};
    diskRegisters.bx = extensionsAsked;
    callBios(checkExtensionsFunction, 0, drive);
    return (diskRegisters.flags & carryFlag) == 0 && diskRegisters.bx == extensionsPresent &&
           (diskRegisters.cx & packetAccess) != 0;
}

// The cylinder/head/sector registers of an absolute sector at or below
// cylinder 1023: CH the low 8 cylinder bits, CL the sector with cylinder
// bits 8-9 on top, DH the head alone.
void encodeChs(const DiskLocation& location, uint32_t absolute, platform::DiskRegisters& r)
{
    // With 63 sectors and 255 heads, absolute 5000000 gives sector 6, track 79365, head 60 and
    // cylinder 311 (137h), so CH is 37h and CL is 46h.
    uint32_t sector = absolute % location.sectorsPerTrack + 1;
    uint32_t track = absolute / location.sectorsPerTrack;
    uint32_t head = track % location.headCount;
    uint32_t cylinder = track / location.headCount;
    uint32_t cl = sector | (((cylinder >> 8) & 3u) << 6);
    r.cx = static_cast<uint16_t>(((cylinder & 0xFFu) << 8) | (cl & 0xFFu));
    r.dx = static_cast<uint16_t>((head << 8) | location.biosDrive);
}

bool readByCylinder(const DiskLocation& location, uint32_t absolute, uint8_t count, FarPtr destination)
{
    encodeChs(location, absolute, diskRegisters);
    diskRegisters.ax = static_cast<uint16_t>((readFunction << 8) | count);
    diskRegisters.bx = destination.offset;
    diskRegisters.es = destination.segment;
    platform::callDiskBios(diskRegisters);
    return statusOf(diskRegisters) == 0;
}

bool readBySectorNumber(const DiskLocation& location, uint64_t absolute, uint8_t count, FarPtr destination)
{
    const DiskAddressPacket fields{sizeof(DiskAddressPacket),
                                   0,
                                   count,
                                   destination.offset,
                                   destination.segment,
                                   static_cast<uint32_t>(absolute),
                                   static_cast<uint32_t>(absolute >> 32)};
    uint8_t* area = platform::diskPacketArea();
    copyBytes(area, &fields, sizeof fields);
    FarPtr packet = platform::farAddressOf(area);
    // Clearing comes before SI and DS are set, since it would wipe the packet's address.
    diskRegisters = platform::DiskRegisters{};
    diskRegisters.si = packet.offset;
    diskRegisters.ds = packet.segment;
    callBios(extendedReadFunction, 0, location.biosDrive);
    return statusOf(diskRegisters) == 0 && (diskRegisters.flags & carryFlag) == 0;
}

}  // namespace

INSTALL_ONLY bool getDiskGeometry(uint8_t drive, DiskLocation& location)
{
    diskRegisters = platform::DiskRegisters{};
    callBios(getParametersFunction, 0, drive);
    uint8_t diskCount = static_cast<uint8_t>(diskRegisters.dx & 0xFF);
    // The low seven bits are the drive's index from 0: 81h is index 1 and needs a count of at
    // least 2.
    if (diskCount <= (drive & 0x7F)) return false;
    if (statusOf(diskRegisters) != 0) return false;
    location.biosDrive = drive;
    location.startSector = 0;
    location.sectorsPerTrack = static_cast<uint16_t>(diskRegisters.cx & 0x3F);
    // Sixteen bits are needed: a highest head of 255 makes 256 heads.
    location.headCount = static_cast<uint16_t>((diskRegisters.dx >> 8) + 1);
    // This call reuses diskRegisters, so it must follow the reads of CX and DX above.
    location.extendedReads = hasExtendedReads(drive) ? 1 : 0;
    return true;
}

bool readSectors(const DiskLocation& location, VolumeSector sector, uint8_t count, FarPtr destination)
{
    uint32_t reach = cylinderReach(location);
    if (reach == 0) return false;
    // Added in 64 bits, so a sum past FFFFFFFFh cannot wrap round to a low sector.
    uint64_t absolute = static_cast<uint64_t>(location.startSector) + sector.value;
    uint64_t last = absolute + (count == 0 ? 0 : count - 1);
    // The last sector decides for the whole read: with a reach of 16450560, four sectors from
    // 16450558 go by packet.
    if (last < reach) return readByCylinder(location, static_cast<uint32_t>(absolute), count, destination);
    if (location.extendedReads == 0 || count == 0 || count > largestLoad) return false;
    return readBySectorNumber(location, absolute, count, destination);
}

void* loadSectors(const DiskLocation& location, VolumeSector sector, SectorCount count)
{
    if (sector.isNone()) return nullptr;
    // 127 sectors make 65024 bytes; 128 would make 65536, which wraps to 0 in the 16-bit size. The
    // bound also lets the count fit the uint8_t below.
    if (count.value == 0 || count.value > largestLoad) return nullptr;
    OwnedBlock<void> buffer = OwnedBlock<void>::allocate(static_cast<uint16_t>(count.value * sectorBytes));
    if (!buffer) return nullptr;
    if (!readSectors(location, sector, static_cast<uint8_t>(count.value), platform::farAddressOf(buffer.get()))) {
        reportError("Disk read error");
        return nullptr;
    }
    // Only a successful read gives the buffer up to the caller.
    return buffer.disown();
}
