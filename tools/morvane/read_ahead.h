// Reading one open file ahead of the program that reads it, for the mount's
// direct I/O, where every read of the program reaches the server as asked,
// and the simulated PC reads what cannot be named in the image file.
// Once a read begins where the last one ended, a thread of the file's own
// reads the next pieces (of the size the reader asks for) while the kernel
// still copies the last one, so the simulated PC's work overlaps the
// kernel's copies instead of waiting for them. The reads themselves go
// through the function given, which serialises them on the one simulated PC.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace morvane {

// Up to count bytes from offset into destination; the bytes read (fewer
// only at the end of the file), or -1 when a read failed.
using PieceReader = std::function<long(uint64_t offset, uint8_t* destination, size_t count)>;

class ReadAhead {
public:
    ReadAhead(uint64_t fileSize, PieceReader read);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead();

    // The bytes from offset, up to size of them, in a buffer from malloc that
    // the caller frees (null when there are none). The count, or -1 when a
    // read failed.
    long take(uint64_t offset, size_t size, uint8_t*& bytes);

    // Bytes read ahead at most, beyond what the reader has taken.
    static constexpr size_t aheadLimit = 4u << 20;

private:
    struct Piece {
        uint64_t offset;
        size_t size;
        uint8_t* bytes;
        long got;
    };

    bool takeReady(std::unique_lock<std::mutex>& lock, uint64_t offset, size_t size, uint8_t*& bytes, long& got);
    void restartAt(uint64_t offset);
    size_t bytesAhead() const;
    void work();

    const uint64_t fileSize_;
    const PieceReader read_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> pieces_;  // read ahead, in file order from nextTaken_
    uint64_t nextTaken_ = 0;    // where the reader is expected to go on
    uint64_t nextRead_ = 0;     // where the thread reads next
    size_t pieceSize_ = 0;      // the size of the reader's last request
    uint64_t generation_ = 0;   // counts the restarts; a piece read before one is dropped
    bool reading_ = false;      // the thread is reading the piece at nextRead_
    size_t readingSize_ = 0;    // of that piece
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace morvane
