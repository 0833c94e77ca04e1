/*
 * Serves 512-byte sectors from a byte vector, a read-only file or a formula. Callers must keep
 * sector numbers below sectorCount: the memory image does not check them, and the file image
 * throws once the bytes run out.
 */
#include "platform/host/bios_disk_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace sim {

MemoryDiskImage::MemoryDiskImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

uint32_t MemoryDiskImage::sectorCount() const { return static_cast<uint32_t>(bytes_.size() / sectorSize); }

void MemoryDiskImage::readSector(uint32_t lba, uint8_t* destination) const
{
    std::memcpy(destination, bytes_.data() + static_cast<size_t>(lba) * sectorSize, sectorSize);
}

FileDiskImage::FileDiskImage(const std::string& path) : path_(path), descriptor_(::open(path.c_str(), O_RDONLY))
{
    if (descriptor_ < 0) throw std::runtime_error("cannot open disk image " + path);
    struct stat info {};
    // The destructor does not run when a constructor throws, so the descriptor has to be closed
    // here.
    if (::fstat(descriptor_, &info) != 0) {
        ::close(descriptor_);
        throw std::runtime_error("cannot size disk image " + path);
    }
    uint64_t sectors = static_cast<uint64_t>(info.st_size) / sectorSize;
    // A larger count is held at the 32-bit maximum instead of wrapping to a small disk.
    sectors_ = sectors > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sectors);
}

FileDiskImage::~FileDiskImage() { ::close(descriptor_); }

uint32_t FileDiskImage::sectorCount() const { return sectors_; }

void FileDiskImage::readSector(uint32_t lba, uint8_t* destination) const
{
    off_t position = static_cast<off_t>(lba) * sectorSize;
    size_t done = 0;
    while (done < sectorSize) {
        // pread may deliver less than asked, so each round continues at done. End of file gives 0
        // and must throw, or the loop would not end.
        ssize_t got = ::pread(descriptor_, destination + done, sectorSize - done, position + static_cast<off_t>(done));
        if (got <= 0) throw std::runtime_error("cannot read disk image " + path_);
        done += static_cast<size_t>(got);
    }
}

PatternDiskImage::PatternDiskImage(uint32_t sectorCount) : sectors_(sectorCount) {}

uint8_t PatternDiskImage::patternByte(uint32_t lba, uint32_t index)
{
    // Sector 1, byte 4: 7 + 52 + 90 = 149.
    return static_cast<uint8_t>((lba * 7u + index * 13u + 0x5Au) & 0xFFu);
}

std::vector<uint8_t> PatternDiskImage::sectorBytes(uint32_t lba)
{
    std::vector<uint8_t> bytes(sectorSize);
    PatternDiskImage(lba + 1).readSector(lba, bytes.data());
    return bytes;
}

void PatternDiskImage::readSector(uint32_t lba, uint8_t* destination) const
{
    for (uint32_t i = 0; i < sectorSize; ++i) destination[i] = patternByte(lba, i);
    // Must follow the pattern, whose first four bytes it replaces: sector 0x12345 starts 45 23 01
    // 00.
    for (uint32_t i = 0; i < 4; ++i) destination[i] = static_cast<uint8_t>(lba >> (8 * i));
}

}  // namespace sim
