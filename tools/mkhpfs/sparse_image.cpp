#include "mkhpfs/sparse_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "mkhpfs/content.h"

namespace mkhpfs {

void DiskImage::checkRange(uint64_t offset, uint64_t count) const {
    if (offset > byteCount() || count > byteCount() - offset)
        throw std::out_of_range("disk image access beyond its end");
}

void DiskImage::writeBytes(uint64_t offset, const uint8_t* data, uint64_t count) {
    checkRange(offset, count);
    while (count > 0) {
        uint64_t chunk = offset / chunkBytes;
        uint64_t within = offset % chunkBytes;
        uint64_t piece = std::min(count, chunkBytes - within);
        std::vector<uint8_t>& bytes = chunks_[chunk];
        if (bytes.empty()) bytes.assign(chunkBytes, 0);
        std::memcpy(bytes.data() + within, data, piece);
        offset += piece;
        data += piece;
        count -= piece;
    }
}

void DiskImage::readBytes(uint64_t offset, uint8_t* data, uint64_t count) const {
    checkRange(offset, count);
    while (count > 0) {
        uint64_t chunk = offset / chunkBytes;
        uint64_t within = offset % chunkBytes;
        uint64_t piece = std::min(count, chunkBytes - within);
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

void DiskImage::writeSectors(uint64_t lba, const uint8_t* data, uint64_t count) {
    writeBytes(lba * 512, data, count * 512);
}

void DiskImage::readSectors(uint64_t lba, uint8_t* data, uint64_t count) const {
    readBytes(lba * 512, data, count * 512);
}

std::vector<uint8_t> DiskImage::sector(uint64_t lba, uint64_t count) const {
    std::vector<uint8_t> bytes(count * 512);
    readSectors(lba, bytes.data(), count);
    return bytes;
}

std::vector<uint8_t> DiskImage::toBytes() const {
    std::vector<uint8_t> bytes(byteCount());
    readBytes(0, bytes.data(), bytes.size());
    return bytes;
}

static bool allZero(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

void DiskImage::writeFile(const std::string& path) const {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + path);
    bool ok = true;
    for (const auto& [chunk, bytes] : chunks_) {
        if (allZero(bytes)) continue;
        uint64_t offset = chunk * chunkBytes;
        uint64_t length = std::min<uint64_t>(chunkBytes, byteCount() - offset);
        ok = ok && std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
        ok = ok && std::fwrite(bytes.data(), 1, length, file) == length;
    }
    // The last byte is written explicitly so that the file has its full size.
    if (byteCount() > 0) {
        uint8_t last = 0;
        readBytes(byteCount() - 1, &last, 1);
        ok = ok && std::fseek(file, static_cast<long>(byteCount() - 1), SEEK_SET) == 0;
        ok = ok && std::fwrite(&last, 1, 1, file) == 1;
    }
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) throw std::runtime_error("cannot write " + path);
}

uint64_t DiskImage::contentHash() const {
    Fnv1a hash;
    for (uint64_t offset = 0; offset < byteCount(); offset += chunkBytes) {
        uint64_t length = std::min<uint64_t>(chunkBytes, byteCount() - offset);
        auto found = chunks_.find(offset / chunkBytes);
        if (found == chunks_.end()) hash.addZeros(length);
        else hash.add(found->second.data(), length);
    }
    return hash.value();
}

}  // namespace mkhpfs
