// The sectors of one volume in a disk image, for the checker: every read is
// bounded by the partition and by the image, and nothing can be written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane::check {

// Sectors of a disk image by absolute number.
class SectorSource {
public:
    virtual ~SectorSource() = default;
    virtual uint64_t sectorCount() const = 0;
    // The 512 bytes of sector lba; null past the end of the image.
    virtual const uint8_t* sector(uint64_t lba) const = 0;
};

using Bytes = std::vector<uint8_t>;

inline uint16_t le16(const uint8_t* p, size_t offset) { return static_cast<uint16_t>(p[offset] | p[offset + 1] << 8); }
inline uint32_t le32(const uint8_t* p, size_t offset)
{
    return p[offset] | p[offset + 1] << 8 | p[offset + 2] << 16 | static_cast<uint32_t>(p[offset + 3]) << 24;
}
inline uint16_t le16(const Bytes& b, size_t offset) { return le16(b.data(), offset); }
inline uint32_t le32(const Bytes& b, size_t offset) { return le32(b.data(), offset); }

class VolumeView {
public:
    VolumeView(const SectorSource& source, uint64_t start, uint32_t partitionSectors)
        : source_(source),
          start_(start),
          partitionSectors_(partitionSectors)
    {}

    uint64_t start() const { return start_; }
    uint32_t partitionSectors() const { return partitionSectors_; }
    // The size the superblock gives, once known; node pointers are checked
    // against it.
    uint32_t sectorCount() const { return sectorCount_; }
    void setSectorCount(uint32_t sectors) { sectorCount_ = sectors; }

    // True when count sectors from sector lie inside the volume.
    bool inside(uint32_t sector, uint32_t count = 1) const
    {
        return sector < sectorCount_ && sectorCount_ - sector >= count;
    }
    // count sectors from sector (volume-relative); empty when any of them
    // lies outside the partition or the image.
    Bytes read(uint32_t sector, uint32_t count = 1) const;
    // One sector in place, or null; for scans that look at many sectors.
    const uint8_t* peek(uint32_t sector) const;

private:
    const SectorSource& source_;
    uint64_t start_;
    uint32_t partitionSectors_;
    uint32_t sectorCount_ = 0;
};

}  // namespace morvane::check
