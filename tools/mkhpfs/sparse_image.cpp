/*
 * Keeps a disk image as a map from chunk number to a 64 KiB buffer. Sector access is converted to
 * byte access, which checks the range once and then works chunk by chunk; only writing creates
 * chunks. writeFile and contentHash both treat an absent chunk as zeros, the first by leaving a
 * hole, the second by feeding zeros to the hash.
 */
#include "mkhpfs/sparse_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "mkhpfs/content.h"

namespace mkhpfs {

void DiskImage::checkRange(uint64_t offset, uint64_t count) const
{
    // Compared by subtraction, because offset + count could overflow and seem to fit. The first
    // test keeps the subtraction from going below zero.
    if (offset > byteCount() || count > byteCount() - offset)
        throw std::out_of_range("disk image access beyond its end");
}

void DiskImage::writeBytes(uint64_t offset, const uint8_t* data, uint64_t count)
{
    checkRange(offset, count);
    while (count > 0) {
        uint64_t chunk = offset / chunkBytes;
        uint64_t within = offset % chunkBytes;
        // A piece ends at the chunk's boundary: 100 bytes at offset 65500 split into 36 in chunk 0
        // and 64 in chunk 1.
        uint64_t piece = std::min(count, chunkBytes - within);
        std::vector<uint8_t>& bytes = chunks_[chunk];
        // A buffer gets its full size at the first write, even when the image ends inside the
        // chunk, so code that walks the buffers must limit the length itself.
        if (bytes.empty()) bytes.assign(chunkBytes, 0);
        std::memcpy(bytes.data() + within, data, piece);
        offset += piece;
        data += piece;
        count -= piece;
    }
}

void DiskImage::readBytes(uint64_t offset, uint8_t* data, uint64_t count) const
{
    checkRange(offset, count);
    while (count > 0) {
        uint64_t chunk = offset / chunkBytes;
        uint64_t within = offset % chunkBytes;
        uint64_t piece = std::min(count, chunkBytes - within);
        // Looked up with find, since reading must not create chunks.
        auto found = chunks_.find(chunk);
        if (found == chunks_.end())
            std::memset(data, 0, piece);
        else
            std::memcpy(data, found->second.data() + within, piece);
        offset += piece;
        data += piece;
        count -= piece;
    }
}

void DiskImage::writeSectors(uint64_t lba, const uint8_t* data, uint64_t count)
{
    writeBytes(lba * 512, data, count * 512);
}

void DiskImage::readSectors(uint64_t lba, uint8_t* data, uint64_t count) const
{
    readBytes(lba * 512, data, count * 512);
}

std::vector<uint8_t> DiskImage::sector(uint64_t lba, uint64_t count) const
{
    std::vector<uint8_t> bytes(count * 512);
    readSectors(lba, bytes.data(), count);
    return bytes;
}

std::vector<uint8_t> DiskImage::toBytes() const
{
    std::vector<uint8_t> bytes(byteCount());
    readBytes(0, bytes.data(), bytes.size());
    return bytes;
}

static bool allZero(const uint8_t* bytes, uint64_t count)
{
    return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0; });
}

// Writes the runs of sectors of one chunk that hold a nonzero byte; zero
// sectors stay holes.
static bool writeChunk(int file, uint64_t offset, const uint8_t* bytes, uint64_t length)
{
    uint64_t at = 0;
    while (at < length) {
        while (at < length && allZero(bytes + at, std::min<uint64_t>(512, length - at))) at += 512;
        uint64_t end = at;
        while (end < length && !allZero(bytes + end, std::min<uint64_t>(512, length - end))) end += 512;
        // The scan moves in steps of 512 and may overshoot a length that is no multiple of it; the
        // limit keeps the write inside the buffer.
        end = std::min(end, length);
        for (uint64_t done = at; done < end;) {
            // pwrite may store fewer bytes than asked, so the loop goes on from where it stopped.
            ssize_t written = ::pwrite(file, bytes + done, end - done, static_cast<off_t>(offset + done));
            if (written <= 0) return false;
            done += static_cast<uint64_t>(written);
        }
        at = end;
    }
    return true;
}

void DiskImage::writeFile(const std::string& path) const
{
    int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) throw std::runtime_error("cannot create " + path);
    // The size first: everything never written reads back as zeros.
    bool ok = ::ftruncate(file, static_cast<off_t>(byteCount())) == 0;
    for (const auto& [chunk, bytes] : chunks_) {
        uint64_t offset = chunk * chunkBytes;
        // After the first failure no further chunk is written, but control still reaches the close
        // below.
        ok = ok && writeChunk(file, offset, bytes.data(), std::min<uint64_t>(chunkBytes, byteCount() - offset));
    }
    // close stands on the left so that it runs even after a failure; its own error counts too, as
    // some write errors surface only there.
    ok = (::close(file) == 0) && ok;
    if (!ok) throw std::runtime_error("cannot write " + path);
}

uint64_t DiskImage::contentHash() const
{
    Fnv1a hash;
    // Steps through the image by offset rather than through the map, so that gaps between chunks
    // enter the hash in their place.
    for (uint64_t offset = 0; offset < byteCount(); offset += chunkBytes) {
        uint64_t length = std::min<uint64_t>(chunkBytes, byteCount() - offset);
        auto found = chunks_.find(offset / chunkBytes);
        if (found == chunks_.end())
            hash.addZeros(length);
        else
            hash.add(found->second.data(), length);
    }
    return hash.value();
}

}  // namespace mkhpfs
