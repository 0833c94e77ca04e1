/*
 * Simulates the INT 13h hard-disk services of a BIOS over read-only images. Disks are attached
 * first and take their drive numbers in that order; serve then picks a handler by the caller's AH,
 * and the handler moves sectors into the simulated memory and returns a status. finish logs that
 * status and puts it into AH and the carry flag. The chosen BIOS model changes error codes,
 * transfer limits and how strictly an address is checked. Write and format functions are answered
 * as write-protected and reported as violations.
 */
#include "platform/host/bios_disks.h"

#include <algorithm>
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
constexpr uint8_t statusBoundary = 0x09;
constexpr uint8_t statusDosBoxNoDrive = 0x07;
constexpr uint8_t statusDosBoxUnknown = 0xFF;

constexpr uint8_t extensionsVersion = 0x30;     // EDD 3.0
constexpr uint16_t extensionsSupport = 0x0007;  // packet access, removable, EDD
constexpr uint8_t packetMinimumSize = 0x10;
// In sectors per call; extendedRead refuses more under the SeaBIOS model even when the disk has
// them.
constexpr uint32_t seaBiosLargestRead = 128;

// serve asks this before it looks at any other function, so what is listed here never reaches a
// read handler, whether or not the drive exists.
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
    default: return false;
    }
}

// Takes unsigned because a stream would print a uint8_t as a character; 0x80 gives 80h.
std::string hexByte(unsigned value)
{
    std::ostringstream out;
    out << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << value << 'h';
    return out.str();
}

}  // namespace

bool operator==(const DiskCall& a, const DiskCall& b)
{
    // The status counts too, so a failed and a successful read of the same sector differ.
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
    : drive_(drive),
      image_(std::move(image)),
      geometry_(geometry)
{}

uint32_t HardDisk::cylinders() const
{
    // A partial last cylinder is left out: 10000 sectors with 63 per track and 16 heads give 9.
    // The limits checked in attach keep the divisor above zero.
    return sectorCount() / (static_cast<uint32_t>(geometry_.sectorsPerTrack) * geometry_.heads);
}

// A second call for the same sector replaces its status. copySectors looks the entries up before
// it moves any data.
void HardDisk::failReadsAt(uint32_t sector, uint8_t status) { failures_[sector] = status; }

std::optional<uint8_t> HardDisk::failureIn(uint32_t first, uint32_t count) const
{
    // Finds the lowest failing sector at or after first, so that one decides the status when
    // several lie in the range. With first 100 and count 8, a failure at 107 counts (7 < 8) and
    // one at 108 does not. Comparing the distance avoids a first + count that could overflow.
    auto found = failures_.lower_bound(first);
    if (found != failures_.end() && found->first - first < count) return found->second;
    return std::nullopt;
}

HardDisk& BiosDisks::attach(std::unique_ptr<DiskImage> image, DiskGeometry geometry)
{
    // The sector number has six bits in CL, hence 63.
    if (geometry.sectorsPerTrack < 1 || geometry.sectorsPerTrack > 63)
        throw std::invalid_argument("sectors per track must be 1 to 63");
    if (geometry.heads < 1 || geometry.heads > 255) throw std::invalid_argument("heads must be 1 to 255");
    if (disks_.size() >= 0x7F) throw std::invalid_argument("too many hard disks");
    // The number is the index in disks_ plus 80h, which find relies on; disks must stay in attach
    // order. The limit above makes FEh the highest drive.
    auto drive = static_cast<uint8_t>(0x80 + disks_.size());
    disks_.push_back(std::make_unique<HardDisk>(drive, std::move(image), geometry));
    // The disk has its own heap object, so the reference stays valid when later disks make the
    // vector grow.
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

HardDisk& BiosDisks::attachIde(std::unique_ptr<DiskImage> image, PhysicalGeometry geometry)
{
    // The sector count must be read before the image is moved into attach, which leaves the
    // pointer null.
    DiskGeometry addressed = translatedGeometry(model_, geometry, image->sectorCount());
    return attach(std::move(image), addressed);
}

HardDisk* BiosDisks::find(uint8_t drive)
{
    // Testing for 80h first keeps the subtraction from wrapping for floppy numbers. With two
    // disks, 81h gives index 1 and 82h gives null.
    if (drive < 0x80 || drive - 0x80u >= disks_.size()) return nullptr;
    return disks_[drive - 0x80u].get();
}

HardDisk& BiosDisks::disk(uint8_t drive)
{
    // For callers that expect the disk to exist; serve uses find, since a missing drive is an
    // ordinary answer there.
    HardDisk* found = find(drive);
    if (found == nullptr) throw std::out_of_range("no hard disk " + hexByte(drive));
    return *found;
}

std::vector<DiskCall> BiosDisks::reads() const
{
    std::vector<DiskCall> result;
    for (const DiskCall& call : log_)
        if (call.isRead()) result.push_back(call);
    return result;
}

void BiosDisks::resetLog()
{
    // Clears the log and the per-disk counters together so that they keep agreeing. Disks and the
    // failures set on them stay.
    log_.clear();
    for (auto& disk : disks_) {
        disk->calls_ = 0;
        disk->sectorsRead_ = 0;
    }
}

void BiosDisks::serve(CpuRegisters& registers)
{
    // Copied now because handlers and finish change the registers: AH receives the status, and
    // getParameters overwrites DL.
    const uint8_t function = registers.ah();
    const uint8_t drive = registers.dl();
    DiskCall call{drive, function, DiskCall::noSector, 0, statusOk};
    HardDisk* disk = find(drive);
    // Counts refused writes and unknown functions as well as reads.
    if (disk != nullptr) ++disk->calls_;

    if (writesOrFormats(function)) {
        refuseWrite(registers, call);
        return;
    }
    // Stands for functions not handled below and for a plain read from a drive that does not
    // exist.
    uint8_t status = statusBadCommand;
    if (function == biosDisk::getParametersFunction) {
        // Called even without a disk, because the error for a missing drive depends on the model.
        status = getParameters(registers);
    } else if (function == biosDisk::readFunction) {
        // Taken before the read, since readSectors sets AL to 0 when the copy fails.
        call.count = registers.al();
        if (disk != nullptr)
            status = model_ == BiosModel::dosBox ? readUnchecked(registers, *disk, call)
                                                 : readSectors(registers, *disk, call);
    } else if (function == biosDisk::checkExtensionsFunction || function == biosDisk::extendedReadFunction) {
        if (!hasExtensions())
            status = model_ == BiosModel::dosBox ? statusDosBoxUnknown : statusBadCommand;
        else if (disk == nullptr)
            status = statusBadCommand;
        else if (function == biosDisk::checkExtensionsFunction)
            status = checkExtensions(registers);
        else
            status = extendedRead(registers, *disk, call);
    }
    finish(registers, call, status);
    // The check answers with the version in AH, the log keeps success.
    if (function == biosDisk::checkExtensionsFunction && status == statusOk) registers.setAh(extensionsVersion);
}

void BiosDisks::finish(CpuRegisters& registers, DiskCall& call, uint8_t status)
{
    call.status = status;
    log_.push_back(call);
    registers.setAh(status);
    // Carry and AH agree: only status 0 leaves carry clear.
    registers.setCarry(status != statusOk);
}

uint8_t BiosDisks::getParameters(CpuRegisters& registers)
{
    // As SeaBIOS does: a drive that does not exist gets an error and keeps DL.
    HardDisk* disk = find(registers.dl());
    if (disk == nullptr) return model_ == BiosModel::dosBox ? statusDosBoxNoDrive : statusBadCommand;
    // DL turns from the drive asked about into the number of disks, so the lookup has to come
    // first.
    registers.setDl(static_cast<uint8_t>(disks_.size()));
    const DiskGeometry& g = disk->geometry();
    uint32_t highestCylinder = reportedHighestCylinder(model_, g, disk->sectorCount());
    registers.setDh(static_cast<uint8_t>(g.heads - 1));
    registers.setCh(static_cast<uint8_t>(highestCylinder & 0xFF));
    // The low six bits hold the sectors per track, the top two bits 8 and 9 of the cylinder. For
    // highest cylinder 1022 (3FEh) and 63 sectors, CH is FEh and CL is 3Fh | C0h = FFh.
    registers.setCl(static_cast<uint8_t>(g.sectorsPerTrack | ((highestCylinder >> 8) << 6)));
    return statusOk;
}

uint8_t BiosDisks::readSectors(CpuRegisters& registers, HardDisk& disk, DiskCall& call)
{
    ChsAddress address = decodeChs(registers.ch(), registers.cl(), registers.dh());
    std::optional<uint32_t> first = sectorOf(disk.geometry(), address);
    // An address outside the geometry ends here, before call.sector is set, so the log shows no
    // sector for it.
    if (!first) return statusSectorNotFound;
    call.sector = *first;
    const uint32_t count = registers.al();
    // The order matters: once first is known to lie on the disk, the subtraction cannot wrap. On
    // 1000 sectors, a read from 996 may take 4 sectors but not 5.
    if (count == 0 || *first >= disk.sectorCount() || count > disk.sectorCount() - *first) return statusSectorNotFound;
    uint8_t status = copySectors(disk, *first, count, linearAddress(makeFarPtr(registers.es, registers.bx)));
    // AL reports all sectors or none; the refusals above leave it as the caller set it.
    registers.setAl(static_cast<uint8_t>(status == statusOk ? count : 0));
    return status;
}

// The read a failing sector or the end of memory stops; else count sectors
// to consecutive linear addresses.
uint8_t BiosDisks::copySectors(HardDisk& disk, uint32_t first, uint32_t count, uint32_t destination)
{
    // Both checks come before the copy, so a refused read leaves memory and the sector counter
    // untouched, even for the sectors ahead of the failing one.
    if (std::optional<uint8_t> failure = disk.failureIn(first, count)) return *failure;
    if (destination + count * sectorSize > RealModeMemory::size) {
        reportViolation("INT 13h read into the caller's buffer runs past the end of memory");
        return statusSectorNotFound;
    }
    disk.image().readSectors(first, count, memory_.at(destination));
    // The image wrote through a plain pointer, so the memory has to be told which bytes changed.
    memory_.noteWrite(destination, count * sectorSize);
    disk.sectorsRead_ += count;
    return statusOk;
}

// As DOSBox: the registers name a place by the unchecked sum, whatever the
// geometry says; sectors before the disk's start or past its end come back
// as zeros, and the call succeeds. The log keeps the place read.
uint8_t BiosDisks::readUnchecked(CpuRegisters& registers, HardDisk& disk, DiskCall& call)
{
    int64_t first = uncheckedSectorOf(disk.geometry(), decodeChs(registers.ch(), registers.cl(), registers.dh()));
    const uint32_t count = registers.al();
    // A place before the disk or beyond 32 bits has no sector number to log; the read itself still
    // uses the 64-bit value.
    call.sector = first < 0 || first > 0xFFFFFFFE ? DiskCall::noSector : static_cast<uint32_t>(first);
    uint32_t destination = linearAddress(makeFarPtr(registers.es, registers.bx));
    if (destination + count * sectorSize > RealModeMemory::size) {
        reportViolation("INT 13h read into ES:BX runs past the end of memory");
        return statusSectorNotFound;
    }
    // Each sector is judged on its own: on a 100-sector disk, 4 sectors from 98 give two from the
    // image and two of zeros. A count of 0 copies nothing and succeeds, where readSectors reports
    // an error.
    for (uint32_t i = 0; i < count; ++i) {
        int64_t sector = first + i;
        uint8_t* to = memory_.at(destination + i * sectorSize);
        if (sector >= 0 && sector < disk.sectorCount())
            disk.image().readSector(static_cast<uint32_t>(sector), to);
        else
            std::fill(to, to + sectorSize, 0);
    }
    memory_.noteWrite(destination, count * sectorSize);
    // Includes the sectors filled with zeros.
    disk.sectorsRead_ += count;
    return statusOk;
}

uint8_t BiosDisks::checkExtensions(CpuRegisters& registers)
{
    // The caller must put the agreed value in BX; the answer replaces it there, which is how a
    // caller recognizes the extensions.
    if (registers.bx != biosDisk::extensionsAsked) return statusBadCommand;
    registers.bx = biosDisk::extensionsPresent;
    registers.cx = extensionsSupport;
    return statusOk;
}

uint8_t BiosDisks::extendedRead(CpuRegisters& registers, HardDisk& disk, DiskCall& call)
{
    const FarPtr packet = makeFarPtr(registers.ds, registers.si);
    // The packet holds its size in byte 0, the sector count at 2, the buffer's far address at 4
    // and the 64-bit first sector at 8. The count has to be read before it is zeroed below.
    const uint32_t count = memory_.read16(farAdvance(packet, 2));
    const FarPtr buffer = farPtrFromDword(memory_.read32(farAdvance(packet, 4)));
    const uint64_t first = memory_.read32(farAdvance(packet, 8)) | uint64_t{memory_.read32(farAdvance(packet, 12))}
                                                                       << 32;
    // Logged before the checks, so a refused read still shows what was asked for.
    call.count = static_cast<uint16_t>(count);
    call.sector = first < DiskCall::noSector ? static_cast<uint32_t>(first) : DiskCall::noSector;
    // The packet's count becomes the number of sectors transferred. Zeroing it first makes it
    // right on every error return below; success writes the count back.
    memory_.write16(farAdvance(packet, 2), 0);
    if (memory_.read8(packet) < packetMinimumSize) return statusBadCommand;
    // Comparing in 64 bits keeps a huge sector number from passing as a small one, and makes the
    // narrowing to 32 bits in the copySectors call lossless.
    if (count == 0 || first >= disk.sectorCount() || count > disk.sectorCount() - first) return statusBadCommand;
    // 128 sectors still pass, 129 do not; the other models have no such limit here.
    if (model_ == BiosModel::seaBios && count > seaBiosLargestRead) return statusBoundary;
    uint8_t status = copySectors(disk, static_cast<uint32_t>(first), count, linearAddress(buffer));
    if (status == statusOk) memory_.write16(farAdvance(packet, 2), static_cast<uint16_t>(count));
    return status;
}

// The attempt is logged and answered before it is reported, so that a test
// that catches the violation still finds the call in the log.
void BiosDisks::refuseWrite(CpuRegisters& registers, DiskCall& call)
{
    call.count = registers.al();
    if (HardDisk* disk = find(registers.dl())) {
        ChsAddress address = decodeChs(registers.ch(), registers.cl(), registers.dh());
        // Stays without a sector when the drive is missing or the registers name a place outside
        // its geometry.
        if (std::optional<uint32_t> sector = sectorOf(disk->geometry(), address)) call.sector = *sector;
    }
    // Saved because finish overwrites AH with the status; the message would otherwise name 03h for
    // every refused function.
    const uint8_t function = registers.ah();
    const uint8_t drive = registers.dl();
    finish(registers, call, statusWriteProtected);
    reportViolation("INT 13h AH=" + hexByte(function) + " on drive " + hexByte(drive) +
                    " would write to a disk; the driver is read-only");
}

}  // namespace sim
