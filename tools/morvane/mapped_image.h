// A disk image file (or a block device) opened read-only and mapped into
// memory: the simulated PC's BIOS reads its sectors from the mapping, and
// the tool's own look at the partition tables reads the same bytes. The
// mapping is read-only, so nothing can ever be written to the image.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/bios_disk_image.h"

namespace morvane {

class MappedImage : public sim::DiskImage {
public:
    // Null, with a one-line reason in error, when the file cannot be opened
    // and mapped (missing, a directory, empty, no permission).
    static std::unique_ptr<MappedImage> open(const std::string& path, std::string& error);
    ~MappedImage() override;
    MappedImage(const MappedImage&) = delete;
    MappedImage& operator=(const MappedImage&) = delete;

    const std::string& path() const { return path_; }
    uint64_t byteSize() const { return bytes_; }
    // Whole sectors, capped at what a 32-bit BIOS sector number can name.
    uint32_t sectorCount() const override { return sectors_; }
    void readSector(uint32_t lba, uint8_t* destination) const override;
    void readSectors(uint32_t lba, uint32_t count, uint8_t* destination) const override;

    // The 512 bytes of sector lba, or null past the end of the image.
    const uint8_t* sector(uint64_t lba) const;

private:
    MappedImage(std::string path, const uint8_t* data, uint64_t bytes);

    std::string path_;
    const uint8_t* data_;
    uint64_t bytes_;
    uint32_t sectors_;
};

}  // namespace morvane
