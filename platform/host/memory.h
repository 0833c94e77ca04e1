// The simulated PC's real-mode memory: 1 MB + 64 KB of bytes, addressed by
// segment:offset (linear = segment * 16 + offset). A multi-byte access whose
// offset runs past FFFFh is a violation: the driver must never let a far
// pointer wrap inside its segment.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <iosfwd>
#include <vector>

#include "platform/far_ptr.h"

namespace sim {

// A run of bytes by linear address.
struct ByteRange {
    uint32_t begin;
    uint32_t length;

    static ByteRange of(FarPtr start, uint32_t length) { return ByteRange{linearAddress(start), length}; }
    uint32_t end() const { return begin + length; }
    bool contains(uint32_t linear) const { return linear >= begin && linear < end(); }
};
bool operator==(const ByteRange& a, const ByteRange& b);
std::ostream& operator<<(std::ostream& out, const ByteRange& r);

class RealModeMemory;

// A copy of the whole memory, to compare with later.
class MemorySnapshot {
public:
    // The runs of bytes that differ between this snapshot and the memory now,
    // in address order, leaving out every byte inside one of the excluded ranges.
    std::vector<ByteRange> changesIn(const RealModeMemory& now, const std::vector<ByteRange>& excluded = {}) const;

private:
    friend class RealModeMemory;
    std::vector<uint8_t> bytes_;
};

class RealModeMemory {
public:
    static constexpr uint32_t size = 0x110000;

    RealModeMemory();
    ~RealModeMemory();
    RealModeMemory(const RealModeMemory&) = delete;
    RealModeMemory& operator=(const RealModeMemory&) = delete;

    uint8_t read8(FarPtr at) const;
    uint16_t read16(FarPtr at) const;
    uint32_t read32(FarPtr at) const;
    FarPtr readFarPtr(FarPtr at) const;  // offset word, then segment word
    void write8(FarPtr at, uint8_t value);
    void write16(FarPtr at, uint16_t value);
    void write32(FarPtr at, uint32_t value);
    void writeFarPtr(FarPtr at, FarPtr value);

    void read(FarPtr from, void* destination, size_t count) const;
    void write(FarPtr to, const void* source, size_t count);
    std::vector<uint8_t> bytes(FarPtr from, size_t count) const;
    void fill(FarPtr to, size_t count, uint8_t value);

    // Raw access by linear address, for the simulation's own devices.
    uint8_t* at(uint32_t linear) { return &bytes_[linear]; }
    const uint8_t* at(uint32_t linear) const { return &bytes_[linear]; }
    bool holds(const void* pointer) const;
    uint32_t linearOf(const void* pointer) const;  // only for pointers it holds

    MemorySnapshot snapshot() const;

    // A write log: while one is set, every write and fill adds the range it
    // covers, whether or not the bytes change, and the devices that write
    // through at() add theirs with noteWrite. It shows what a stretch of code
    // wrote without copying the whole memory twice, as a snapshot does. Null
    // stops the logging.
    void logWritesTo(std::vector<ByteRange>* log) { writeLog_ = log; }
    void noteWrite(uint32_t linear, uint32_t count);

private:
    friend class MemorySnapshot;
    // The linear address of count bytes at a far address; reports a violation
    // and returns false if they do not fit in the segment.
    bool locate(FarPtr at, size_t count, uint32_t& linear) const;

    std::vector<uint8_t> bytes_;
    std::vector<ByteRange>* writeLog_ = nullptr;
};

}  // namespace sim
