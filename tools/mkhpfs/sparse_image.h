// A disk image held in memory as 64 KiB chunks that exist only where
// something was written, so that a volume of gigabytes costs only the bytes
// of its structures and files. Unwritten sectors read as zeros.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mkhpfs {

class DiskImage {
public:
    explicit DiskImage(uint64_t sectorCount = 0) : sectorCount_(sectorCount) {}

    uint64_t sectorCount() const { return sectorCount_; }
    uint64_t byteCount() const { return sectorCount_ * 512; }

    // Sector-granular access; out-of-range access throws std::out_of_range.
    void writeSectors(uint64_t lba, const uint8_t* data, uint64_t count);
    void readSectors(uint64_t lba, uint8_t* data, uint64_t count) const;
    std::vector<uint8_t> sector(uint64_t lba, uint64_t count = 1) const;

    // Byte-granular access for the small patches that damage flags make.
    void writeBytes(uint64_t offset, const uint8_t* data, uint64_t count);
    void readBytes(uint64_t offset, uint8_t* data, uint64_t count) const;

    // The whole image as one buffer (meant for small disks in tests).
    std::vector<uint8_t> toBytes() const;

    // Writes the image as a file of byteCount() bytes; chunks never written
    // are left as holes where the file system supports them.
    void writeFile(const std::string& path) const;

    // 64-bit FNV-1a over every byte of the image, zeros included.
    uint64_t contentHash() const;

private:
    static constexpr uint64_t chunkBytes = 64 * 1024;
    void checkRange(uint64_t offset, uint64_t count) const;

    uint64_t sectorCount_;
    std::map<uint64_t, std::vector<uint8_t>> chunks_;
};

}  // namespace mkhpfs
