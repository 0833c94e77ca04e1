// The BIOS hard disks 80h, 81h, ... and their INT 13h service.
//
// Functions served:
//   AH=08h get drive parameters: AH=00h, CF clear, DL = number of hard disks,
//          DH = highest head, CL bits 0-5 = sectors per track, CH and CL bits
//          6-7 = highest cylinder (capped at 1023). No such disk: AH=01h, CF
//          set, DL = number of hard disks.
//   AH=02h read AL sectors into ES:BX, addressed as decodeChs() says. A bad
//          CHS, a count of 0 or a range past the end of the disk: AH=04h, CF
//          set, nothing written. A read that covers a sector made to fail: the
//          chosen status, CF set, nothing written. Success: AH=00h, AL = count,
//          CF clear. The data goes to consecutive linear addresses from ES:BX.
//   Any function that writes or formats (03h, 05h, 06h, 07h, 0Bh, 0Fh, 1Ah,
//          43h): a violation; if the violation handler returns, AH=03h (write
//          protected), CF set, nothing changed.
//   Anything else: AH=01h, CF set.
// Every call is logged, whatever its outcome.
#pragma once
#include <stdint.h>

#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/cpu_registers.h"
#include "platform/host/bios_disk_image.h"
#include "platform/host/memory.h"

namespace sim {

struct DiskGeometry {
    uint16_t sectorsPerTrack;  // 1-63
    uint16_t heads;            // 1-255
};

struct ChsAddress {
    uint16_t cylinder;
    uint16_t head;
    uint16_t sector;  // 1-based
};

// How CH, CL and DH name a sector:
//   sector   = CL bits 0-5
//   cylinder = CH + (CL bits 6-7) * 256 + (DH bits 6-7) * 1024
//   head     = DH bits 0-5
// except on a disk with more than 64 heads, where DH is the whole head number
// and carries no cylinder bits (heads up to 254 need all eight bits; BIOSes
// use DH bits 6-7 as cylinder bits 10-11 only on disks of at most 64 heads).
ChsAddress decodeChs(const DiskGeometry& geometry, uint8_t ch, uint8_t cl, uint8_t dh);
// (cylinder * heads + head) * sectorsPerTrack + sector - 1, or nothing when the
// sector is 0 or above sectorsPerTrack or the head is not below heads.
std::optional<uint32_t> sectorOf(const DiskGeometry& geometry, const ChsAddress& address);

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
        return DiskCall{drive, 0x02, sector, count, status};
    }
    static DiskCall parameters(uint8_t drive, uint8_t status = 0) { return DiskCall{drive, 0x08, noSector, 0, status}; }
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

    uint32_t callCount() const { return calls_; }      // INT 13h calls for this drive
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

    size_t count() const { return disks_.size(); }
    HardDisk& disk(uint8_t drive);  // std::out_of_range if not attached

    // The INT 13h service.
    void serve(CpuRegisters& registers);

    const std::vector<DiskCall>& log() const { return log_; }
    std::vector<DiskCall> reads() const;  // the AH=02h calls of the log
    // Empties the log and every disk's counters.
    void resetLog();

private:
    HardDisk* find(uint8_t drive);
    uint8_t getParameters(CpuRegisters& registers);
    uint8_t readSectors(CpuRegisters& registers, HardDisk& disk, DiskCall& call);
    void refuseWrite(CpuRegisters& registers, DiskCall& call);
    void finish(CpuRegisters& registers, DiskCall& call, uint8_t status);

    RealModeMemory& memory_;
    std::vector<std::unique_ptr<HardDisk>> disks_;
    std::vector<DiskCall> log_;
};

}  // namespace sim
