/*
 * Opens a disk image or block device read-only and serves its bytes by sector. open() makes all
 * the checks and passes the descriptor to the new object, whose destructor closes it. Sector reads
 * go through readBytes, which fills what it cannot get with zeros and sets shrank_ instead of
 * returning an error. sector() also keeps what it has read, for repeated looks at the same sector.
 */
#include "mapped_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foreign_format.h"

namespace morvane {
namespace {

// Call it before close(), which may overwrite errno.
std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A file shorter than a sector may still be a compressed one.
std::string smallFileError(int descriptor, size_t size)
{
    // The caller passes only sizes below one sector, so the read fits the buffer. An empty file
    // gives got == 0 and the plain "too small" message.
    uint8_t bytes[sim::sectorSize] = {};
    ssize_t got = ::pread(descriptor, bytes, size, 0);
    std::string format = got > 0 ? foreignFormat(bytes, static_cast<size_t>(got)) : "";
    return format.empty() ? "is too small to be a disk image" : format;
}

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
        error = end < 0 ? systemError("cannot size") : smallFileError(descriptor, static_cast<size_t>(end));
        ::close(descriptor);
        return nullptr;
    }
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<MappedImage>(new MappedImage(path, descriptor, static_cast<uint64_t>(end)));
}

MappedImage::MappedImage(std::string path, int descriptor, uint64_t bytes)
    : path_(std::move(path)),
      descriptor_(descriptor),
      bytes_(bytes)
{
    uint64_t sectors = bytes / sim::sectorSize;
    // A partial last sector is dropped: with 512-byte sectors, 1300 bytes count as 2.
    sectors_ = sectors > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sectors);
}

MappedImage::~MappedImage() { ::close(descriptor_); }

void MappedImage::readBytes(uint64_t offset, size_t count, uint8_t* destination) const
{
    size_t done = 0;
    while (done < count) {
        // pread may return less than asked, so the loop goes on from done. An interrupted call is
        // repeated; end of file or another error ends the loop.
        ssize_t got = ::pread(descriptor_, destination + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    if (done == count) return;
    // An early end and a read error both arrive here, and the caller can tell only through
    // shrank().
    std::memset(destination + done, 0, count - done);
    shrank_ = true;
}

void MappedImage::readSector(uint32_t lba, uint8_t* destination) const
{
    // Widened before multiplying: sector 8388608 times 512 is 2^32, which 32 bits cannot hold.
    readBytes(static_cast<uint64_t>(lba) * sim::sectorSize, sim::sectorSize, destination);
}

void MappedImage::readSectors(uint32_t lba, uint32_t count, uint8_t* destination) const
{
    readBytes(static_cast<uint64_t>(lba) * sim::sectorSize, static_cast<size_t>(count) * sim::sectorSize, destination);
}

bool MappedImage::holds(uint64_t end) const
{
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) return false;
    // A block device keeps its size; only a file can shrink.
    return !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) >= end;
}

const uint8_t* MappedImage::sector(uint64_t lba) const
{
    // Checked against the full byte size, not the capped sectors_, so sectors beyond the 32-bit
    // limit can be reached here.
    if (lba >= bytes_ / sim::sectorSize) return nullptr;
    auto known = sectorsRead_.find(lba);
    if (known == sectorsRead_.end()) {
        // Map nodes do not move when others are added and none is erased, so returned pointers
        // stay valid as long as the image does.
        known = sectorsRead_.emplace(lba, std::array<uint8_t, sim::sectorSize>{}).first;
        readBytes(lba * sim::sectorSize, sim::sectorSize, known->second.data());
    }
    return known->second.data();
}

}  // namespace morvane
