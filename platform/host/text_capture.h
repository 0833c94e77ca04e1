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

}  // namespace sim
