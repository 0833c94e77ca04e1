// Captured output: the direct console (the screen) and DOS standard output.
#pragma once
#include <stddef.h>

#include <string>
#include <vector>

namespace sim {

class TextCapture {
public:
    void append(const char* bytes, size_t count) { text_.append(bytes, count); }
    // Every byte written, as written.
    const std::string& text() const { return text_; }
    // The lines ended by CR LF, without the CR LF.
    std::vector<std::string> lines() const;
    // What follows the last CR LF.
    std::string unterminated() const;
    void clear() { text_.clear(); }

private:
    std::string text_;
};

// Text as DOS writes it, read on the host: the text with CR LF line ends
// turned into LF, and its lines without their ends (LF or CR LF; a last line
// without one counts, an empty text has none).
std::string withoutCarriageReturns(const std::string& text);
std::vector<std::string> linesOf(const std::string& text);

}  // namespace sim
