#include "platform/host/bios_disks.h"

#include <iomanip>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "platform/host/violation.h"

namespace sim {
namespace {

constexpr uint8_t statusOk = 0x00;
constexpr uint8_t statusBadCommand = 0x01;
constexpr uint8_t statusWriteProtected = 0x03;
constexpr uint8_t statusSectorNotFound = 0x04;

constexpr uint8_t functionRead = 0x02;
constexpr uint8_t functionParameters = 0x08;

bool writesOrFormats(uint8_t function)
{
    switch (function) {
    case 0x03:  // write sectors
    case 0x05:  // format track
    case 0x06:  // format track, set bad sector flags
    case 0x07:  // format drive
    case 0x0B:  // write long
    case 0x0F:  // write sector buffer
    case 0x1A:  // low-level format
    case 0x43:  // extended write
        return true;
    default:
        return false;
    }
}

std::string hexByte(unsigned value)
{
    std::ostringstream out;
    out << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << value << 'h';
    return out.str();
}

}  // namespace

ChsAddress decodeChs(const DiskGeometry& geometry, uint8_t ch, uint8_t cl, uint8_t dh)
{
    ChsAddress address{};
    address.sector = static_cast<uint16_t>(cl & 0x3F);
    address.cylinder = static_cast<uint16_t>(ch | ((cl & 0xC0) << 2));
    if (geometry.heads > 64) {
        address.head = dh;
    } else {
        address.head = static_cast<uint16_t>(dh & 0x3F);
        address.cylinder = static_cast<uint16_t>(address.cylinder | ((dh & 0xC0) << 4));
    }
    return address;
}

std::optional<uint32_t> sectorOf(const DiskGeometry& geometry, const ChsAddress& address)
{
    if (address.sector == 0 || address.sector > geometry.sectorsPerTrack) return std::nullopt;
    if (address.head >= geometry.heads) return std::nullopt;
    return (static_cast<uint32_t>(address.cylinder) * geometry.heads + address.head) * geometry.sectorsPerTrack +
           address.sector - 1;
}

bool operator==(const DiskCall& a, const DiskCall& b)
{
    return a.drive == b.drive && a.function == b.function && a.sector == b.sector && a.count == b.count &&
           a.status == b.status;
}

std::ostream& operator<<(std::ostream& out, const DiskCall& call)
{
    out << "{drive " << hexByte(call.drive) << ", AH=" << hexByte(call.function) << ", sector ";
    if (call.sector == DiskCall::noSector)
        out << "none";
    else
        out << call.sector;
    return out << ", count " << call.count << ", status " << hexByte(call.status) << "}";
}

HardDisk::HardDisk(uint8_t drive, std::unique_ptr<DiskImage> image, DiskGeometry geometry)
    : drive_(drive), image_(std::move(image)), geometry_(geometry)
{
}

uint32_t HardDisk::cylinders() const
{
    return sectorCount() / (static_cast<uint32_t>(geometry_.sectorsPerTrack) * geometry_.heads);
}

void HardDisk::failReadsAt(uint32_t sector, uint8_t status) { failures_[sector] = status; }

std::optional<uint8_t> HardDisk::failureIn(uint32_t first, uint32_t count) const
{
    auto found = failures_.lower_bound(first);
    if (found != failures_.end() && found->first - first < count) return found->second;
    return std::nullopt;
}

HardDisk& BiosDisks::attach(std::unique_ptr<DiskImage> image, DiskGeometry geometry)
{
    if (geometry.sectorsPerTrack < 1 || geometry.sectorsPerTrack > 63)
        throw std::invalid_argument("sectors per track must be 1 to 63");
    if (geometry.heads < 1 || geometry.heads > 255) throw std::invalid_argument("heads must be 1 to 255");
    if (disks_.size() >= 0x7F) throw std::invalid_argument("too many hard disks");
    auto drive = static_cast<uint8_t>(0x80 + disks_.size());
    disks_.push_back(std::make_unique<HardDisk>(drive, std::move(image), geometry));
    return *disks_.back();
}

HardDisk& BiosDisks::attachFile(const std::string& path, DiskGeometry geometry)
{
    return attach(std::make_unique<FileDiskImage>(path), geometry);
}

HardDisk& BiosDisks::attachMemory(std::vector<uint8_t> bytes, DiskGeometry geometry)
{
    return attach(std::make_unique<MemoryDiskImage>(std::move(bytes)), geometry);
}

HardDisk* BiosDisks::find(uint8_t drive)
{
    if (drive < 0x80 || drive - 0x80u >= disks_.size()) return nullptr;
    return disks_[drive - 0x80u].get();
}

HardDisk& BiosDisks::disk(uint8_t drive)
{
    HardDisk* found = find(drive);
    if (found == nullptr) throw std::out_of_range("no hard disk " + hexByte(drive));
    return *found;
}

std::vector<DiskCall> BiosDisks::reads() const
{
    std::vector<DiskCall> result;
    for (const DiskCall& call : log_)
        if (call.function == functionRead) result.push_back(call);
    return result;
}

void BiosDisks::resetLog()
{
    log_.clear();
    for (auto& disk : disks_) {
        disk->calls_ = 0;
        disk->sectorsRead_ = 0;
    }
}

void BiosDisks::serve(CpuRegisters& registers)
{
    const uint8_t function = registers.ah();
    const uint8_t drive = registers.dl();
    DiskCall call{drive, function, DiskCall::noSector, 0, statusOk};
    HardDisk* disk = find(drive);
    if (disk != nullptr) ++disk->calls_;

    if (writesOrFormats(function)) {
        refuseWrite(registers, call);
        return;
    }
    uint8_t status = statusBadCommand;
    if (function == functionParameters) {
        status = getParameters(registers);
    } else if (function == functionRead) {
        call.count = registers.al();
        if (disk != nullptr) status = readSectors(registers, *disk, call);
    }
    finish(registers, call, status);
}

void BiosDisks::finish(CpuRegisters& registers, DiskCall& call, uint8_t status)
{
    call.status = status;
    log_.push_back(call);
    registers.setAh(status);
    registers.setCarry(status != statusOk);
}

uint8_t BiosDisks::getParameters(CpuRegisters& registers)
{
    // As SeaBIOS does: a drive that does not exist gets an error and keeps DL.
    HardDisk* disk = find(registers.dl());
    if (disk == nullptr) return statusBadCommand;
    registers.setDl(static_cast<uint8_t>(disks_.size()));
    const DiskGeometry& g = disk->geometry();
    uint32_t cylinders = disk->cylinders();
    uint32_t highestCylinder = cylinders == 0 ? 0 : (cylinders - 1 > 1023 ? 1023 : cylinders - 1);
    registers.setDh(static_cast<uint8_t>(g.heads - 1));
    registers.setCh(static_cast<uint8_t>(highestCylinder & 0xFF));
    registers.setCl(static_cast<uint8_t>(g.sectorsPerTrack | ((highestCylinder >> 8) << 6)));
    return statusOk;
}

uint8_t BiosDisks::readSectors(CpuRegisters& registers, HardDisk& disk, DiskCall& call)
{
    ChsAddress address = decodeChs(disk.geometry(), registers.ch(), registers.cl(), registers.dh());
    std::optional<uint32_t> first = sectorOf(disk.geometry(), address);
    if (!first) return statusSectorNotFound;
    call.sector = *first;
    const uint32_t count = registers.al();
    if (count == 0 || *first >= disk.sectorCount() || count > disk.sectorCount() - *first) return statusSectorNotFound;
    if (std::optional<uint8_t> failure = disk.failureIn(*first, count)) {
        registers.setAl(0);
        return *failure;
    }

    uint32_t destination = linearAddress(makeFarPtr(registers.es, registers.bx));
    if (destination + count * sectorSize > RealModeMemory::size) {
        reportViolation("INT 13h read into ES:BX runs past the end of memory");
        return statusSectorNotFound;
    }
    disk.image().readSectors(*first, count, memory_.at(destination));
    memory_.noteWrite(destination, count * sectorSize);
    disk.sectorsRead_ += count;
    registers.setAl(static_cast<uint8_t>(count));
    return statusOk;
}

// The attempt is logged and answered before it is reported, so that a test
// that catches the violation still finds the call in the log.
void BiosDisks::refuseWrite(CpuRegisters& registers, DiskCall& call)
{
    call.count = registers.al();
    if (HardDisk* disk = find(registers.dl())) {
        ChsAddress address = decodeChs(disk->geometry(), registers.ch(), registers.cl(), registers.dh());
        if (std::optional<uint32_t> sector = sectorOf(disk->geometry(), address)) call.sector = *sector;
    }
    const uint8_t function = registers.ah();
    const uint8_t drive = registers.dl();
    finish(registers, call, statusWriteProtected);
    reportViolation("INT 13h AH=" + hexByte(function) + " on drive " + hexByte(drive) +
                    " would write to a disk; the driver is read-only");
}

}  // namespace sim
