// The register image of one simulated far call or interrupt. Host code that
// stands in for BIOS, DOS or the driver's door reads its inputs from it and
// leaves its results in it.
#pragma once
#include <stdint.h>

#include <iosfwd>

#include "platform/cpu_flags.h"

namespace sim {

constexpr uint16_t flagTrap = 0x0100;
constexpr uint16_t flagInterrupt = 0x0200;
constexpr uint16_t flagDirection = 0x0400;

struct CpuRegisters {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    uint16_t si;
    uint16_t di;
    uint16_t bp;
    uint16_t ds;
    uint16_t es;
    uint16_t flags;

    uint8_t al() const { return low(ax); }
    uint8_t ah() const { return high(ax); }
    uint8_t bl() const { return low(bx); }
    uint8_t bh() const { return high(bx); }
    uint8_t cl() const { return low(cx); }
    uint8_t ch() const { return high(cx); }
    uint8_t dl() const { return low(dx); }
    uint8_t dh() const { return high(dx); }
    void setAl(uint8_t v) { ax = withLow(ax, v); }
    void setAh(uint8_t v) { ax = withHigh(ax, v); }
    void setBl(uint8_t v) { bx = withLow(bx, v); }
    void setBh(uint8_t v) { bx = withHigh(bx, v); }
    void setCl(uint8_t v) { cx = withLow(cx, v); }
    void setCh(uint8_t v) { cx = withHigh(cx, v); }
    void setDl(uint8_t v) { dx = withLow(dx, v); }
    void setDh(uint8_t v) { dx = withHigh(dx, v); }

    bool carry() const { return (flags & carryFlag) != 0; }
    void setCarry(bool on) { flags = static_cast<uint16_t>(on ? (flags | carryFlag) : (flags & ~carryFlag)); }

private:
    static uint8_t low(uint16_t r) { return static_cast<uint8_t>(r & 0xFF); }
    static uint8_t high(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
    static uint16_t withLow(uint16_t r, uint8_t v) { return static_cast<uint16_t>((r & 0xFF00) | v); }
    static uint16_t withHigh(uint16_t r, uint8_t v) { return static_cast<uint16_t>((r & 0x00FF) | (v << 8)); }
};

bool operator==(const CpuRegisters& a, const CpuRegisters& b);
inline bool operator!=(const CpuRegisters& a, const CpuRegisters& b) { return !(a == b); }
// Prints "AX=1100 BX=0000 ... FL=0202", so that failed comparisons read well.
std::ostream& operator<<(std::ostream& out, const CpuRegisters& r);

}  // namespace sim
