/*
 * Formats and draws a one-line progress bar on standard error. The caller reports each amount
 * copied to advance, which adds it up and redraws when enough time has passed; finish wipes the
 * line. progressLine does the arithmetic without touching the terminal, while Progress keeps the
 * clock and whether a bar is showing.
 */
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "text_format.h"

namespace morvane {
namespace {

constexpr double showAfter = 0.5;    // seconds before the bar first appears
constexpr double redrawEvery = 0.1;  // seconds between redraws
constexpr size_t narrowestBar = 10;

std::string clockText(double seconds)
{
    // Rounds before splitting, so 59.6 gives 1:00 rather than 0:60; 3725 gives 1:02:05.
    long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

size_t terminalWidth()
{
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

std::string progressLine(uint64_t done, uint64_t total, double seconds, size_t width)
{
    double share = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(share * 100));
    std::string left = rate > 0 ? clockText(static_cast<double>(total - done) / rate) : "-:--";
    std::string tail = std::string(" ") + percent + "  " + humanSize(done) + " of " + humanSize(total) + "  " +
                       humanSize(static_cast<uint64_t>(rate)) + "/s  " + left + " left";
    // The bar takes what the text leaves: 79 columns and a tail of 49 make it 28 wide. With too
    // little room it keeps its 10 columns and the end of the line is cut instead. Either way the
    // line fills the width exactly, so a redraw covers the previous one while the width stays the
    // same.
    size_t barWidth = width > tail.size() + 2 + narrowestBar ? width - tail.size() - 2 : narrowestBar;
    size_t filled = static_cast<size_t>(share * static_cast<double>(barWidth));
    std::string line = "[" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "]" + tail;
    return line.size() > width ? line.substr(0, width) : line;
}

Progress::Progress(uint64_t totalBytes, bool enabled)
    : total_(totalBytes),
      enabled_(enabled),
      start_(Clock::now()),
      lastDraw_(start_)
{}

void Progress::advance(uint64_t bytes)
{
    done_ += bytes;
    if (!enabled_) return;
    Clock::time_point now = Clock::now();
    double seconds = std::chrono::duration<double>(now - start_).count();
    if (seconds < showAfter || std::chrono::duration<double>(now - lastDraw_).count() < redrawEvery) return;
    lastDraw_ = now;
    draw(seconds);
}

void Progress::draw(double seconds)
{
    // One column short of the width, so that the terminal never wraps.
    std::string line = progressLine(done_, total_, seconds, terminalWidth() - 1);
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::finish()
{
    // No escape sequence is sent unless a bar was drawn, and a second call does nothing.
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace morvane
