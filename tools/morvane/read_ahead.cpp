#include "read_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace morvane {

ReadAhead::ReadAhead(uint64_t fileSize, PieceReader read) : fileSize_(fileSize), read_(std::move(read)) {}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
    for (Piece& piece : pieces_) std::free(piece.bytes);
}

long ReadAhead::take(uint64_t offset, size_t size, uint8_t*& bytes)
{
    bytes = nullptr;
    if (offset >= fileSize_ || size == 0) return 0;
    size = static_cast<size_t>(std::min<uint64_t>(size, fileSize_ - offset));
    std::unique_lock<std::mutex> lock(mutex_);
    bool follows = pieceSize_ != 0 && offset == nextTaken_;
    pieceSize_ = size;
    nextTaken_ = offset + size;
    long got = 0;
    if (follows && takeReady(lock, offset, size, bytes, got)) {
        changed_.notify_all();
        return got;
    }
    // Not read ahead: read it here, and read ahead from its end on.
    restartAt(offset + size);
    if (follows && !worker_.joinable()) worker_ = std::thread(&ReadAhead::work, this);
    changed_.notify_all();
    lock.unlock();
    bytes = static_cast<uint8_t*>(std::malloc(size));
    return bytes == nullptr ? -1 : read_(offset, bytes, size);
}

// The first piece read ahead when it is the one asked for, waiting for it
// while the thread reads it or is about to.
bool ReadAhead::takeReady(std::unique_lock<std::mutex>& lock, uint64_t offset, size_t size, uint8_t*& bytes, long& got)
{
    for (;;) {
        if (!pieces_.empty()) {
            Piece piece = pieces_.front();
            if (piece.offset != offset || piece.size != size) return false;
            pieces_.pop_front();
            bytes = piece.bytes;
            got = piece.got;
            return true;
        }
        if (!worker_.joinable() || nextRead_ != offset || (reading_ && readingSize_ != size)) return false;
        uint64_t generation = generation_;
        changed_.notify_all();
        changed_.wait(lock);
        if (generation != generation_) return false;
    }
}

// Drops what was read ahead; the thread goes on from offset.
void ReadAhead::restartAt(uint64_t offset)
{
    for (Piece& piece : pieces_) std::free(piece.bytes);
    pieces_.clear();
    ++generation_;
    nextRead_ = offset;
}

size_t ReadAhead::bytesAhead() const
{
    size_t total = 0;
    for (const Piece& piece : pieces_) total += piece.size;
    return total;
}

void ReadAhead::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // At least one piece ahead, whatever its size.
        if (nextRead_ >= fileSize_ || (!pieces_.empty() && bytesAhead() + pieceSize_ > aheadLimit)) {
            changed_.wait(lock);
            continue;
        }
        uint64_t at = nextRead_;
        size_t count = static_cast<size_t>(std::min<uint64_t>(pieceSize_, fileSize_ - at));
        uint64_t generation = generation_;
        reading_ = true;
        readingSize_ = count;
        lock.unlock();
        uint8_t* bytes = static_cast<uint8_t*>(std::malloc(count));
        long got = bytes == nullptr ? -1 : read_(at, bytes, count);
        lock.lock();
        reading_ = false;
        if (generation != generation_) {
            std::free(bytes);
        } else {
            pieces_.push_back(Piece{at, count, bytes, got});
            // After a failed read the thread waits for the reader to move.
            nextRead_ = got < 0 ? fileSize_ : at + count;
        }
        changed_.notify_all();
    }
}

}  // namespace morvane
