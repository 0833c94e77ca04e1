// The BIOS hard disks 80h, 81h, ... and their INT 13h service, behaving as
// SeaBIOS (the default), Bochs or DOSBox does (bios_geometry.h).
//
// Functions served:
//   AH=08h get drive parameters: AH=00h, CF clear, DL = number of hard disks,
//          DH = highest head, CL bits 0-5 = sectors per track, CH and CL bits
//          6-7 = highest cylinder as the model reports it. No such disk:
//          AH=01h (DOSBox: 07h), CF set, DL kept.
//   AH=02h read AL sectors into ES:BX, addressed as decodeChs() says. A bad
//          CHS, a count of 0 or a range past the end of the disk: AH=04h, CF
//          set, nothing written. DOSBox checks nothing: it reads the place the
//          registers name by the unchecked sum, zeros past the disk's end,
//          and reports success. A read that covers a sector made to fail: the
//          chosen status, CF set, nothing written. Success: AH=00h, AL = count,
//          CF clear. The data goes to consecutive linear addresses from ES:BX.
//   AH=41h extensions check (BX=55AAh): AH=30h, BX=AA55h, CX=0007h, CF clear.
//   AH=42h extended read by the disk address packet at DS:SI (size 10h or
//          more at +0, count at +2, buffer at +4, 64-bit sector at +8). A
//          count of 0 or past the end: AH=01h; more than 128 sectors on
//          SeaBIOS: AH=09h. The packet's count becomes the sectors read.
//          Without extensions (setExtensions(false), and always on DOSBox)
//          41h and 42h answer AH=01h (DOSBox: FFh), CF set.
//   Any function that writes or formats (03h, 05h, 06h, 07h, 0Bh, 0Fh, 1Ah,
//          43h): a violation; if the violation handler returns, AH=03h (write
//          protected), CF set, nothing changed.
//   Anything else: AH=01h, CF set.
// Every call is logged, whatever its outcome; AH=42h reads as AH=02h ones.
#pragma once
#include <stdint.h>

#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bios_disk.h"
#include "platform/host/bios_disk_image.h"
#include "platform/host/bios_geometry.h"
#include "platform/host/cpu_registers.h"
#include "platform/host/memory.h"

namespace sim {

// One INT 13h call as the log keeps it.
struct DiskCall {
    static constexpr uint32_t noSector = 0xFFFFFFFFu;

    uint8_t drive;
    uint8_t function;  // AH on entry
    uint32_t sector;   // decoded absolute sector of a read or write, else noSector
    uint16_t count;    // AL of a read or write, else 0
    uint8_t status;    // AH on return

    static DiskCall read(uint8_t drive, uint32_t sector, uint16_t count, uint8_t status = 0)
    {
        return DiskCall{drive, biosDisk::readFunction, sector, count, status};
    }
    static DiskCall extendedRead(uint8_t drive, uint32_t sector, uint16_t count, uint8_t status = 0)
    {
        return DiskCall{drive, biosDisk::extendedReadFunction, sector, count, status};
    }
    bool isRead() const { return function == biosDisk::readFunction || function == biosDisk::extendedReadFunction; }
    static DiskCall parameters(uint8_t drive, uint8_t status = 0)
    {
        return DiskCall{drive, biosDisk::getParametersFunction, noSector, 0, status};
    }
};
bool operator==(const DiskCall& a, const DiskCall& b);
inline bool operator!=(const DiskCall& a, const DiskCall& b) { return !(a == b); }
std::ostream& operator<<(std::ostream& out, const DiskCall& call);

class HardDisk {
public:
    HardDisk(uint8_t drive, std::unique_ptr<DiskImage> image, DiskGeometry geometry);

    uint8_t drive() const { return drive_; }
    const DiskGeometry& geometry() const { return geometry_; }
    uint32_t sectorCount() const { return image_->sectorCount(); }
    // Whole cylinders of the image; a partial last cylinder is still readable.
    uint32_t cylinders() const;
    const DiskImage& image() const { return *image_; }

    // Every later read whose range covers sector fails with status.
    void failReadsAt(uint32_t sector, uint8_t status = 0x10);
    void clearReadFailures() { failures_.clear(); }

    uint32_t callCount() const { return calls_; }          // INT 13h calls for this drive
    uint64_t sectorsRead() const { return sectorsRead_; }  // by successful reads

private:
    friend class BiosDisks;
    std::optional<uint8_t> failureIn(uint32_t first, uint32_t count) const;

    uint8_t drive_;
    std::unique_ptr<DiskImage> image_;
    DiskGeometry geometry_;
    std::map<uint32_t, uint8_t> failures_;
    uint32_t calls_ = 0;
    uint64_t sectorsRead_ = 0;
};

class BiosDisks {
public:
    explicit BiosDisks(RealModeMemory& memory) : memory_(memory) {}

    // Attaches the next hard disk (80h first). Geometry out of range is a setup
    // error (std::invalid_argument).
    HardDisk& attach(std::unique_ptr<DiskImage> image, DiskGeometry geometry);
    HardDisk& attachFile(const std::string& path, DiskGeometry geometry);
    HardDisk& attachMemory(std::vector<uint8_t> bytes, DiskGeometry geometry);
    // An IDE disk of its own geometry: the BIOS addresses and reports it by
    // the geometry its model translates that to.
    HardDisk& attachIde(std::unique_ptr<DiskImage> image, PhysicalGeometry geometry);

    // Which BIOS to behave as; extended INT 13h can be left out (DOSBox never
    // has it). Set before the driver runs.
    void setModel(BiosModel model) { model_ = model; }
    BiosModel model() const { return model_; }
    void setExtensions(bool present) { extensions_ = present; }
    bool hasExtensions() const { return extensions_ && model_ != BiosModel::dosBox; }

    size_t count() const { return disks_.size(); }
    HardDisk& disk(uint8_t drive);  // std::out_of_range if not attached

    // The INT 13h service.
    void serve(CpuRegisters& registers);

    const std::vector<DiskCall>& log() const { return log_; }
    std::vector<DiskCall> reads() const;  // the AH=02h and AH=42h calls of the log
    // Empties the log and every disk's counters.
    void resetLog();

private:
    HardDisk* find(uint8_t drive);
    uint8_t getParameters(CpuRegisters& registers);
    uint8_t readSectors(CpuRegisters& registers, HardDisk& disk, DiskCall& call);
    uint8_t readUnchecked(CpuRegisters& registers, HardDisk& disk, DiskCall& call);
    uint8_t checkExtensions(CpuRegisters& registers);
    uint8_t extendedRead(CpuRegisters& registers, HardDisk& disk, DiskCall& call);
    uint8_t copySectors(HardDisk& disk, uint32_t first, uint32_t count, uint32_t destination);
    void refuseWrite(CpuRegisters& registers, DiskCall& call);
    void finish(CpuRegisters& registers, DiskCall& call, uint8_t status);

    RealModeMemory& memory_;
    std::vector<std::unique_ptr<HardDisk>> disks_;
    std::vector<DiskCall> log_;
    BiosModel model_ = BiosModel::seaBios;
    bool extensions_ = true;
};

}  // namespace sim
