// How a failed expectation shows the sector types: as the number they hold,
// not as gtest's dump of their bytes.
#pragma once
#include <ostream>

#include "disk/sector_numbers.h"

template <typename Kind>
void PrintTo(SectorNumber<Kind> sector, std::ostream* out)
{
    if (sector.isNone())
        *out << "none()";
    else
        *out << "sector " << sector.value;
}

inline void PrintTo(SectorCount count, std::ostream* out) { *out << count.value << " sectors"; }

inline void PrintTo(BytePosition position, std::ostream* out) { *out << "byte " << position.value; }
