// The fuzz target's oracles: what MORVANE must never do, however damaged
// the disk, checked on every BIOS call and every redirector request.
//
//   - A bound on BIOS reads: the installation may read at most
//     installationSectorBound sectors and any one request at most
//     requestSectorBound; more is a hang on a real PC.
//   - Reads stay where they belong. A request reads only sectors of the
//     volume it serves, below the sector count that volume's superblock
//     gives; at installation every read of more than one sector (the
//     bitmap list and the bitmaps) lies inside a mounted volume. (Single
//     sectors at installation are partition tables and boot, super and
//     spare blocks, wherever the partition tables put them; a read past the
//     end of the disk is refused by the BIOS and shows as a read error.)
//   - After the installation and after every request the heap holds no
//     block, and no release was refused.
//   - A request writes no byte of DOS's memory outside the fields it owns:
//     the SFT entry's fields for an open, its position for a read and a seek
//     and its handle count for a close, the bytes read at the DTA, the
//     search block and found entry of a find, the CDS path of a change of
//     directory; nothing at all for a request passed on. The installation
//     writes only the CDS fields of the drives it takes, besides the
//     program's own memory and the INT 2Fh vector.
//   - Everything the simulated PC calls a violation (a disk write, INT 21h
//     while resident, re-entering the door, a far access past a segment's
//     end) already ends the run.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hpfs/volume.h"
#include "platform/entry_frame.h"
#include "platform/simdos/simulated_pc.h"

namespace fuzzcase {

constexpr uint32_t installationSectorBound = 100000;
constexpr uint32_t requestSectorBound = 100000;

// Called with a description of the fault; must not return (the fuzz target
// aborts, the replay test throws).
using FailureSink = std::function<void(const std::string&)>;

class RequestWatch {
public:
    RequestWatch(sim::SimulatedPc& pc, FailureSink fail);
    ~RequestWatch();
    RequestWatch(const RequestWatch&) = delete;
    RequestWatch& operator=(const RequestWatch&) = delete;

    // Around the installation.
    void beginInstallation();
    void endInstallation();
    // From here on every redirector call goes through the watch, which hands
    // it to inner (the driver's own dispatcher; a test of the watch puts a
    // faulty one in its place).
    void watchRequests(std::function<void(EntryFrame*)> inner = dispatchRequest);
    // The volume of the drive the next requests concern.
    void serve(const VolumeRecord* volume) { served_ = volume; }

    uint32_t requestCount() const { return requests_; }
    uint64_t sectorsRead() const { return totalSectors_; }

private:
    enum class Phase { idle, installation, request };

    void biosCall(sim::CpuRegisters& registers);
    void checkRead(uint8_t drive, uint32_t sector, uint32_t count);
    void dispatch(EntryFrame* frame);
    std::vector<sim::ByteRange> ownedFields(uint8_t function, const EntryFrame& frame) const;
    std::vector<sim::ByteRange> installationFields() const;
    std::string subject() const;  // "request 16h", "the installation"
    void checkWrites(const std::vector<sim::ByteRange>& allowed);
    void checkHeap();
    [[noreturn]] void fail(const std::string& message) const;

    sim::SimulatedPc& pc_;
    FailureSink fail_;
    FarPtr biosEntry_;
    Phase phase_ = Phase::idle;
    const VolumeRecord* served_ = nullptr;
    uint8_t function_ = 0;
    uint32_t phaseSectors_ = 0;
    uint32_t requests_ = 0;
    uint64_t totalSectors_ = 0;
    uint16_t releaseErrors_ = 0;
    std::vector<sim::ByteRange> written_;
    std::function<void(EntryFrame*)> dispatch_;
};

}  // namespace fuzzcase
