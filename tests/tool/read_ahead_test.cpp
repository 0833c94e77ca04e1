// The mount's reading ahead under direct I/O, in process over bytes in
// memory: what each request gets whatever the order of the requests, what
// the reads ahead cost, and where a failed read shows.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "read_ahead.h"

namespace {

using morvane::ReadAhead;

// A file of bytes that differ from piece to piece, read through a function
// that counts its reads, tells which thread made them and fails the reads
// that cover failAt.
class Source {
public:
    // Fills the bytes from a fixed seed, so each run sees the same content. Every step multiplies
    // and adds modulo 2^32 and keeps the top eight bits, which repeat far later than the low ones;
    // a piece served from the wrong offset then shows up as other bytes.
    explicit Source(size_t size) : bytes_(size, 0)
    {
        uint32_t x = 12345;
        for (char& c : bytes_) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    }

    // The function holds a pointer to this Source, so the Source has to outlive the ReadAhead that
    // reads through it; the tests declare it first for that reason. The lock is needed because the
    // reading thread and the requesting thread may both call it.
    morvane::PieceReader reader()
    {
        return [this](uint64_t offset, uint8_t* destination, size_t count) -> long {
            std::lock_guard<std::mutex> lock(mutex_);
            ++reads_;
            // Adds what was asked for, not what was got, so a read reaching over the end makes
            // bytesRead() larger than the file.
            bytesRead_ += count;
            if (std::this_thread::get_id() != caller_) ++readsElsewhere_;
            // Fails the whole read when failAt_ lies within [offset, offset + count), before
            // anything is copied.
            if (failAt_ >= offset && failAt_ < offset + count) return -1;
            // A read that runs over the end comes back short. The offset itself must not be past
            // the end, since the subtraction is unsigned.
            size_t got = std::min<size_t>(count, bytes_.size() - offset);
            std::memcpy(destination, bytes_.data() + offset, got);
            return static_cast<long>(got);
        };
    }

    // What a request gets, compared with the bytes: "" when right.
    std::string check(ReadAhead& ahead, size_t offset, size_t size) const
    {
        // take() hands over a buffer that its caller frees; it stays null if none was given, which
        // free accepts. Only bytes_ is looked at here, and that does not change after
        // construction, so two threads can check at once without the lock.
        uint8_t* got = nullptr;
        long count = ahead.take(offset, size, got);
        size_t expected = offset >= bytes_.size() ? 0 : std::min(size, bytes_.size() - offset);
        std::string problem;
        // Compared as signed numbers so that a failed read's -1 stays visible in the message. The
        // bytes are compared only when the count is right.
        if (count != static_cast<long>(expected)) {
            problem = "got " + std::to_string(count) + " bytes of " + std::to_string(expected);
        } else if (expected != 0 && std::memcmp(got, bytes_.data() + offset, expected) != 0) {
            problem = "other bytes";
        }
        std::free(got);
        return problem.empty() ? "" : problem + " at " + std::to_string(offset) + "+" + std::to_string(size);
    }

    size_t size() const { return bytes_.size(); }
    size_t bytesRead() const { return bytesRead_; }
    size_t readsElsewhere() const { return readsElsewhere_; }
    void failAt(size_t offset) { failAt_ = offset; }

private:
    std::string bytes_;
    std::mutex mutex_;
    size_t reads_ = 0, bytesRead_ = 0, readsElsewhere_ = 0;
    // No range can reach past this value, so nothing fails until failAt() is called.
    size_t failAt_ = SIZE_MAX;
    // The thread that made the Source; a read from another thread counts as elsewhere.
    std::thread::id caller_ = std::this_thread::get_id();
};

TEST(ReadAhead, GivesEachRequestItsBytesInAnyOrderOfRequests)
{
    Source source(3'000'000);
    ReadAhead ahead(source.size(), source.reader());
    const size_t end = source.size();
    const struct {
        size_t offset, size;
    } requests[] = {
        {0, 65536},
        {65536, 65536},
        {131072, 65536},
        {196608, 65536},
        {262144, 65536},  // on
        {4096, 65536},    // back
        {1'000'000, 99'999},
        {1'099'999, 99'999},
        {1'199'998, 99'999},  // forward, on, unaligned
        {700'000, 131'072},
        {831'072, 65536},  // back, then smaller
        {end - 3000, 65536},
        {end, 4096},
        {end + 1, 10},  // over and past the end
        {0, 300},
        {300, 300},  // the start again
    };
    // One ReadAhead serves the whole table, so each request meets what the earlier ones left
    // behind, and the order of the rows is part of the test. The row at end - 3000 expects 3000
    // bytes, those at end and end + 1 none.
    for (const auto& r : requests) EXPECT_EQ(source.check(ahead, r.offset, r.size), "");
}

TEST(ReadAhead, AReaderThatGoesOnGetsPiecesReadElsewhereAndEachByteReadOnce)
{
    Source source(4'000'000);
    {
        // The inner block ends the ReadAhead before the counters are compared. The last of the 31
        // requests starts at 3,932,160 and gets the remaining 67,840 bytes.
        ReadAhead ahead(source.size(), source.reader());
        for (size_t at = 0; at < source.size(); at += 131072) ASSERT_EQ(source.check(ahead, at, 131072), "");
    }
    EXPECT_EQ(source.bytesRead(), source.size()) << "nothing read twice, nothing read past the end";
    EXPECT_GT(source.readsElsewhere(), 0u) << "the pieces after the second came from the thread reading ahead";
}

TEST(ReadAhead, ReadsAheadPiecesLargerThanItsLimitOneAtATime)
{
    // Just over the limit, so a strict reading of the limit would read nothing ahead and leave
    // readsElsewhere() at zero.
    const size_t piece = ReadAhead::aheadLimit + 4096;
    Source source(4 * piece);
    ReadAhead ahead(source.size(), source.reader());
    for (size_t at = 0; at < source.size(); at += piece) ASSERT_EQ(source.check(ahead, at, piece), "");
    EXPECT_GT(source.readsElsewhere(), 0u);
}

TEST(ReadAhead, AFailedReadFailsOnlyTheRequestItBelongsTo)
{
    Source source(2'000'000);
    // Byte 327,780, inside the sixth request (327,680 to 393,215). If that piece is read ahead,
    // the failure has to wait for its own request and not show in the one being served.
    source.failAt(5 * 65536 + 100);
    ReadAhead ahead(source.size(), source.reader());
    for (size_t at = 0; at < source.size(); at += 65536) {
        std::string problem = source.check(ahead, at, 65536);
        if (at == 5 * 65536) {
            EXPECT_EQ(problem, "got -1 bytes of 65536 at 327680+65536");
        } else {
            EXPECT_EQ(problem, "");
        }
    }
}

TEST(ReadAhead, TwoReadersOfOneOpenFileAtOnceBothGetTheirBytes)
{
    Source source(3'000'000);
    ReadAhead ahead(source.size(), source.reader());
    std::atomic<int> wrong{0};
    // Counts wrong answers rather than asserting, through an atomic because both threads add to
    // it. The differing piece sizes make the two sequences interleave at offsets that do not line
    // up.
    auto readAll = [&](size_t piece) {
        for (size_t at = 0; at < source.size(); at += piece)
            if (!source.check(ahead, at, piece).empty()) ++wrong;
    };
    std::thread other(readAll, 65536);
    readAll(100'000);
    other.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
