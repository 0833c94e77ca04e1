/*
 * Compares and prints register images. Equality covers all ten words, flags included, so two
 * images that differ only in carry are unequal.
 */
#include "platform/host/cpu_registers.h"

#include <iomanip>
#include <ostream>

namespace sim {

bool operator==(const CpuRegisters& a, const CpuRegisters& b)
{
    return a.ax == b.ax && a.bx == b.bx && a.cx == b.cx && a.dx == b.dx && a.si == b.si && a.di == b.di &&
           a.bp == b.bp && a.ds == b.ds && a.es == b.es && a.flags == b.flags;
}

std::ostream& operator<<(std::ostream& out, const CpuRegisters& r)
{
    auto word = [&out](const char* name, uint16_t value) {
        out << name << '=' << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << value << ' ';
    };
    // Hexadecimal and uppercase stay set on a stream, so the caller's format flags are put back
    // after the last word.
    std::ios_base::fmtflags saved = out.flags();
    word("AX", r.ax);
    word("BX", r.bx);
    word("CX", r.cx);
    word("DX", r.dx);
    word("SI", r.si);
    word("DI", r.di);
    word("BP", r.bp);
    word("DS", r.ds);
    word("ES", r.es);
    word("FL", r.flags);
    out.flags(saved);
    return out;
}

}  // namespace sim
