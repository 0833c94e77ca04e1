// A disk image file (or a block device) opened read-only: the simulated
// PC's BIOS reads its sectors with pread, and the tool's own look at the
// partition tables reads the same bytes. It is read, not mapped, so that a
// file cut shorter while the tool runs gives short reads instead of SIGBUS:
// the bytes past its new end read as zeros, and shrank() tells it.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/host/bios_disk_image.h"

namespace morvane {

class MappedImage : public sim::DiskImage {
public:
    // Null, with a one-line reason in error, when the file cannot be opened
    // (missing, a directory, empty, no permission).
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

    // The 512 bytes of sector lba, or null past the end of the image; read
    // once and kept while the image is open (the tool looks at a few table
    // sectors this way).
    const uint8_t* sector(uint64_t lba) const;

    // Whether a read found the file shorter than when it was opened.
    bool shrank() const { return shrank_; }

    // For reads of the image's bytes past the simulated PC (the mount's
    // replies): the open file, and whether it still holds the bytes up to
    // end now (a file may be cut shorter while the tool runs).
    int descriptor() const { return descriptor_; }
    bool holds(uint64_t end) const;

private:
    MappedImage(std::string path, int descriptor, uint64_t bytes);
    void readBytes(uint64_t offset, size_t count, uint8_t* destination) const;

    std::string path_;
    int descriptor_;
    uint64_t bytes_;
    uint32_t sectors_;
    mutable std::map<uint64_t, std::array<uint8_t, sim::sectorSize>> sectorsRead_;
    mutable bool shrank_ = false;
};

}  // namespace morvane
