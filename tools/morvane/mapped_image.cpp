#include "mapped_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvane {
namespace {

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::unique_ptr<MappedImage> MappedImage::open(const std::string& path, std::string& error)
{
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        error = systemError("cannot open");
        return nullptr;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        error = systemError("cannot open");
        ::close(descriptor);
        return nullptr;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "is a directory, not a disk image";
        ::close(descriptor);
        return nullptr;
    }
    // lseek finds the size of block devices too, where st_size is 0.
    off_t end = ::lseek(descriptor, 0, SEEK_END);
    if (end < static_cast<off_t>(sim::sectorSize)) {
        error = end < 0 ? systemError("cannot size") : "is too small to be a disk image";
        ::close(descriptor);
        return nullptr;
    }
    void* data = ::mmap(nullptr, static_cast<size_t>(end), PROT_READ, MAP_SHARED, descriptor, 0);
    ::close(descriptor);  // the mapping keeps the file
    if (data == MAP_FAILED) {
        error = systemError("cannot map");
        return nullptr;
    }
    ::madvise(data, static_cast<size_t>(end), MADV_SEQUENTIAL);
    return std::unique_ptr<MappedImage>(new MappedImage(path, static_cast<const uint8_t*>(data), static_cast<uint64_t>(end)));
}

MappedImage::MappedImage(std::string path, const uint8_t* data, uint64_t bytes)
    : path_(std::move(path)), data_(data), bytes_(bytes)
{
    uint64_t sectors = bytes / sim::sectorSize;
    sectors_ = sectors > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sectors);
}

MappedImage::~MappedImage() { ::munmap(const_cast<uint8_t*>(data_), static_cast<size_t>(bytes_)); }

void MappedImage::readSector(uint32_t lba, uint8_t* destination) const
{
    std::memcpy(destination, data_ + static_cast<uint64_t>(lba) * sim::sectorSize, sim::sectorSize);
}

void MappedImage::readSectors(uint32_t lba, uint32_t count, uint8_t* destination) const
{
    std::memcpy(destination, data_ + static_cast<uint64_t>(lba) * sim::sectorSize,
                static_cast<size_t>(count) * sim::sectorSize);
}

const uint8_t* MappedImage::sector(uint64_t lba) const
{
    if (lba >= bytes_ / sim::sectorSize) return nullptr;
    return data_ + lba * sim::sectorSize;
}

}  // namespace morvane
