// What a simulated hard disk reads its sectors from. Images are never written.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace sim {

constexpr uint32_t sectorSize = 512;

class DiskImage {
public:
    virtual ~DiskImage() = default;
    // Whole 512-byte sectors; a partial sector at the end of a file is left out.
    virtual uint32_t sectorCount() const = 0;
    // Copies sector lba (below sectorCount) into 512 bytes at destination.
    virtual void readSector(uint32_t lba, uint8_t* destination) const = 0;
    // Copies count sectors from lba on (all below sectorCount); sector by
    // sector unless an image serves ranges faster.
    virtual void readSectors(uint32_t lba, uint32_t count, uint8_t* destination) const
    {
        for (uint32_t i = 0; i < count; ++i) readSector(lba + i, destination + i * sectorSize);
    }
};

// An image held in memory.
class MemoryDiskImage : public DiskImage {
public:
    explicit MemoryDiskImage(std::vector<uint8_t> bytes);
    uint32_t sectorCount() const override;
    void readSector(uint32_t lba, uint8_t* destination) const override;

private:
    std::vector<uint8_t> bytes_;
};

// An image file, opened read-only and read on demand, so images of tens of MB
// cost nothing until read. Throws std::runtime_error if the file cannot be opened.
class FileDiskImage : public DiskImage {
public:
    explicit FileDiskImage(const std::string& path);
    ~FileDiskImage() override;
    FileDiskImage(const FileDiskImage&) = delete;
    FileDiskImage& operator=(const FileDiskImage&) = delete;
    uint32_t sectorCount() const override;
    void readSector(uint32_t lba, uint8_t* destination) const override;

private:
    std::string path_;
    int descriptor_;
    uint32_t sectors_;
};

// A disk of any size whose every sector names itself: bytes 0-3 hold the
// sector number (little-endian), the rest is patternByte(lba, i). For tests of
// addressing on disks too large to hold.
class PatternDiskImage : public DiskImage {
public:
    explicit PatternDiskImage(uint32_t sectorCount);
    uint32_t sectorCount() const override { return sectors_; }
    void readSector(uint32_t lba, uint8_t* destination) const override;

    static uint8_t patternByte(uint32_t lba, uint32_t index);
    static std::vector<uint8_t> sectorBytes(uint32_t lba);

private:
    uint32_t sectors_;
};

}  // namespace sim
