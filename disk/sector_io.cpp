#include "disk/disk.h"
#include "platform/heap.h"
#include "platform/platform.h"
#include "platform/resident.h"

namespace {

constexpr uint8_t getParametersFunction = 0x08;
constexpr uint8_t readFunction = 0x02;
constexpr uint16_t largestLoad = 127;  // sectors whose bytes still fit a 16-bit size

// The one register record every BIOS disk call goes through.
RESIDENT platform::DiskRegisters diskRegisters;

uint8_t statusOf(const platform::DiskRegisters& r) { return static_cast<uint8_t>(r.ax >> 8); }

// The cylinder/head/sector registers of an absolute sector: CH the low 8
// cylinder bits, CL the sector with cylinder bits 8-9 on top, DH the head
// with cylinder bits 10-11 on top. Higher cylinder bits are dropped.
void encodeChs(const DiskLocation& location, uint32_t absolute, platform::DiskRegisters& r)
{
    uint32_t sector = absolute % location.sectorsPerTrack + 1;
    uint32_t track = absolute / location.sectorsPerTrack;
    uint32_t head = track % location.headCount;
    uint32_t cylinder = track / location.headCount;
    uint32_t cl = sector | (((cylinder >> 8) & 3u) << 6);
    uint32_t dh = head | (((cylinder >> 10) & 3u) << 6);
    r.cx = static_cast<uint16_t>(((cylinder & 0xFFu) << 8) | (cl & 0xFFu));
    r.dx = static_cast<uint16_t>(((dh & 0xFFu) << 8) | location.biosDrive);
}

}  // namespace

INSTALL_ONLY bool getDiskGeometry(uint8_t drive, DiskLocation& location)
{
    diskRegisters = platform::DiskRegisters{};
    diskRegisters.ax = static_cast<uint16_t>(getParametersFunction << 8);
    diskRegisters.dx = drive;
    platform::callDiskBios(diskRegisters);
    uint8_t diskCount = static_cast<uint8_t>(diskRegisters.dx & 0xFF);
    if (diskCount <= (drive & 0x7F)) return false;
    if (statusOf(diskRegisters) != 0) return false;
    location.biosDrive = drive;
    location.startSector = 0;
    location.sectorsPerTrack = static_cast<uint16_t>(diskRegisters.cx & 0x3F);
    location.headCount = static_cast<uint16_t>((diskRegisters.dx >> 8) + 1);
    return true;
}

bool readSectors(const DiskLocation& location, uint32_t sector, uint8_t count, FarPtr destination)
{
    // A geometry without sectors or heads cannot address anything.
    if (location.sectorsPerTrack == 0 || location.headCount == 0) return false;
    encodeChs(location, location.startSector + sector, diskRegisters);
    diskRegisters.ax = static_cast<uint16_t>((readFunction << 8) | count);
    diskRegisters.bx = destination.offset;
    diskRegisters.es = destination.segment;
    platform::callDiskBios(diskRegisters);
    return statusOf(diskRegisters) == 0;
}

void* loadSectors(const DiskLocation& location, uint32_t sector, uint16_t count)
{
    if (sector == noSector) return nullptr;
    if (count == 0 || count > largestLoad) return nullptr;
    void* buffer = heap::allocate(static_cast<uint16_t>(count * sectorBytes));
    if (buffer == nullptr) return nullptr;
    if (!readSectors(location, sector, static_cast<uint8_t>(count), platform::farAddressOf(buffer))) {
        heap::release(buffer);
        reportError("Disk read error");
        return nullptr;
    }
    return buffer;
}
