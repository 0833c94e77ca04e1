// The progress bar of `get`: bytes copied, the rate and the time left, on
// one line of the terminal redrawn in place. It shows itself only after the
// copy has taken half a second, so quick copies print nothing.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace morvane {

// One line of at most width columns: the bar, the share done, bytes done of
// the total, the rate and the time left.
std::string progressLine(uint64_t done, uint64_t total, double seconds, size_t width);

class Progress {
public:
    // enabled: standard error is a terminal and -q was not given.
    Progress(uint64_t totalBytes, bool enabled);
    void advance(uint64_t bytes);
    // Clears the bar from the terminal if it was drawn.
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    void draw(double seconds);

    uint64_t total_;
    uint64_t done_ = 0;
    bool enabled_;
    bool drawn_ = false;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};

}  // namespace morvane
