/*
 * Maps volume-relative sectors to image sectors by adding start_, and refuses those past the
 * partition or the image.
 */
#include "volume_view.h"

#include <cstring>

namespace morvane::check {

Bytes VolumeView::read(uint32_t sector, uint32_t count) const
{
    // Subtracting avoids an overflow of sector + count: of 100 sectors, 3 from 98 are refused, as
    // 2 < 3.
    if (sector >= partitionSectors_ || partitionSectors_ - sector < count) return {};
    Bytes bytes(static_cast<size_t>(count) * 512);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* s = source_.sector(start_ + sector + i);
        if (s == nullptr) return {};
        std::memcpy(bytes.data() + static_cast<size_t>(i) * 512, s, 512);
    }
    return bytes;
}

const uint8_t* VolumeView::peek(uint32_t sector) const
{
    if (sector >= partitionSectors_) return nullptr;
    return source_.sector(start_ + sector);
}

}  // namespace morvane::check
