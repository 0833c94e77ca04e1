/*
 * Holds the bytes of the simulated memory and checks far accesses to them. The fixed-width
 * accessors go through read() and write(), which, like fill(), let locate() turn the far address
 * into a linear one or refuse the whole range. Successful writes and fills are then noted in the
 * log, if one is set. The buffer of a destroyed memory is handed to the next one through a
 * process-wide spare. Snapshots are plain copies that are later compared byte by byte.
 */
#include "platform/host/memory.h"

#include <cstring>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "platform/host/violation.h"

namespace sim {

bool operator==(const ByteRange& a, const ByteRange& b) { return a.begin == b.begin && a.length == b.length; }

std::ostream& operator<<(std::ostream& out, const ByteRange& r)
{
    std::ios_base::fmtflags saved = out.flags();
    // The width holds for the next number only, so the start is padded to five digits and the
    // length is not: start 500h with length 10h prints as [00500h+10h].
    out << "[" << std::hex << std::uppercase << std::setw(5) << std::setfill('0') << r.begin << "h+" << r.length
        << "h]";
    out.flags(saved);
    return out;
}

// With AddressSanitizer linked in: what a test poisoned in a memory (the
// fuzz target poisons the driver's heap area) must not stay poisoned when
// the memory is used again. Without it the symbol is null.
extern "C" void __asan_unpoison_memory_region(void const volatile* address, size_t size) __attribute__((weak));

namespace {

// The bytes of the last memory that went away, kept for the next one: a
// fuzzing run makes a PC for every input, and under AddressSanitizer every
// fresh megabyte costs its page faults again.
std::vector<uint8_t>& spareBytes()
{
    static std::vector<uint8_t> spare;
    return spare;
}

}  // namespace

RealModeMemory::RealModeMemory()
{
    // The swap leaves the spare empty, so two live memories can't share a buffer. If there was no
    // spare, bytes_ is still empty and is allocated below.
    bytes_.swap(spareBytes());
    if (bytes_.size() != size) {
        bytes_.assign(size, 0);
        return;
    }
    // This has to come before the memset, which would itself be reported for touching poisoned
    // bytes.
    if (__asan_unpoison_memory_region != nullptr) __asan_unpoison_memory_region(bytes_.data(), bytes_.size());
    std::memset(bytes_.data(), 0, bytes_.size());
}

RealModeMemory::~RealModeMemory()
{
    // One buffer at most is kept; if the spare is already filled, this one is freed with its
    // vector.
    if (spareBytes().empty()) spareBytes().swap(bytes_);
}

bool RealModeMemory::locate(FarPtr at, size_t count, uint32_t& linear) const
{
    // The end may touch 10000h but not pass it: one byte at offset FFFFh gives 10000h and is
    // accepted, two bytes give 10001h and are refused. The highest address, FFFF:FFFF, is linear
    // 10FFEFh, so an accepted range also stays inside the 110000h bytes.
    if (static_cast<size_t>(at.offset) + count > 0x10000u) {
        std::ostringstream message;
        message << "far access of " << count << " bytes at " << std::hex << std::uppercase << at.segment << ':'
                << at.offset << " runs past the end of its segment";
        reportViolation(message.str());
        return false;
    }
    linear = linearAddress(at);
    return true;
}

// No bytes is no access: nothing to check, and memcpy may not be handed the
// null pointer of an empty buffer.
void RealModeMemory::read(FarPtr from, void* destination, size_t count) const
{
    if (count == 0) return;
    uint32_t linear;
    if (!locate(from, count, linear)) {
        // Callers such as read8() pass an uninitialised buffer, so a refused read must still give
        // it a value.
        std::memset(destination, 0, count);
        return;
    }
    std::memcpy(destination, &bytes_[linear], count);
}

void RealModeMemory::write(FarPtr to, const void* source, size_t count)
{
    if (count == 0) return;
    uint32_t linear;
    if (!locate(to, count, linear)) return;
    std::memcpy(&bytes_[linear], source, count);
    noteWrite(linear, static_cast<uint32_t>(count));
}

void RealModeMemory::fill(FarPtr to, size_t count, uint8_t value)
{
    if (count == 0) return;
    uint32_t linear;
    if (!locate(to, count, linear)) return;
    std::memset(&bytes_[linear], value, count);
    noteWrite(linear, static_cast<uint32_t>(count));
}

void RealModeMemory::noteWrite(uint32_t linear, uint32_t count)
{
    // Ranges are added as they come, without merging, so they may overlap or repeat. The log
    // belongs to the caller and must live until logging is stopped.
    if (writeLog_ != nullptr && count != 0) writeLog_->push_back(ByteRange{linear, count});
}

std::vector<uint8_t> RealModeMemory::bytes(FarPtr from, size_t count) const
{
    std::vector<uint8_t> result(count);
    read(from, result.data(), count);
    return result;
}

uint8_t RealModeMemory::read8(FarPtr at) const
{
    uint8_t value;
    read(at, &value, 1);
    return value;
}

uint16_t RealModeMemory::read16(FarPtr at) const
{
    uint8_t b[2];
    read(at, b, 2);
    // Putting the bytes together low byte first makes the result independent of the host's byte
    // order: 34h, 12h reads as 1234h.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t RealModeMemory::read32(FarPtr at) const
{
    uint8_t b[4];
    read(at, b, 4);
    // Without the casts a top byte of 80h or more would be shifted into the sign bit of an int.
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

FarPtr RealModeMemory::readFarPtr(FarPtr at) const { return farPtrFromDword(read32(at)); }

void RealModeMemory::write8(FarPtr at, uint8_t value) { write(at, &value, 1); }

void RealModeMemory::write16(FarPtr at, uint16_t value)
{
    uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    write(at, b, 2);
}

void RealModeMemory::write32(FarPtr at, uint32_t value)
{
    uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                    static_cast<uint8_t>(value >> 24)};
    write(at, b, 4);
}

void RealModeMemory::writeFarPtr(FarPtr at, FarPtr value) { write32(at, farPtrToDword(value)); }

bool RealModeMemory::holds(const void* pointer) const
{
    // Compared as integers, because ordering pointers into different objects has no specified
    // result.
    auto p = reinterpret_cast<uintptr_t>(pointer);
    auto base = reinterpret_cast<uintptr_t>(bytes_.data());
    return p >= base && p < base + bytes_.size();
}

uint32_t RealModeMemory::linearOf(const void* pointer) const
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(bytes_.data()));
}

MemorySnapshot RealModeMemory::snapshot() const
{
    MemorySnapshot s;
    s.bytes_ = bytes_;
    return s;
}

std::vector<ByteRange> MemorySnapshot::changesIn(const RealModeMemory& now,
                                                 const std::vector<ByteRange>& excluded) const
{
    auto isExcluded = [&excluded](uint32_t linear) {
        for (const ByteRange& r : excluded)
            if (r.contains(linear)) return true;
        return false;
    };
    std::vector<ByteRange> changes;
    for (uint32_t i = 0; i < bytes_.size(); ++i) {
        // Equality is tested first, so the excluded ranges are searched only for bytes that
        // differ.
        if (bytes_[i] == now.bytes_[i] || isExcluded(i)) continue;
        // A byte extends the last run only if it follows it directly: changes at 500h, 501h and
        // 503h give {500h, 2} and {503h, 1}. An excluded byte between two changes splits a run in
        // the same way.
        if (!changes.empty() && changes.back().end() == i)
            ++changes.back().length;
        else
            changes.push_back(ByteRange{i, 1});
    }
    return changes;
}

}  // namespace sim
