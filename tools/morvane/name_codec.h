// Names between the volume's code page and UTF-8. HPFS keeps names as bytes
// of the code page the volume was written with (850 on most); the tool shows
// and writes them as UTF-8 through iconv.
//
// A byte that cannot stand in a Linux file name or on a terminal as it is
// becomes %XX, its value in two upper-case hex digits: a byte the code page
// does not map, a control character (below 20h, and 7Fh), and "/". A name
// that is "." or ".." has its dots written %2E. Nothing else is escaped, "%"
// itself included. Going back, %XX is taken as that byte only where XX is a
// byte that would have been escaped, so every name shown can be typed back.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace morvane {

class NameCodec {
public:
    explicit NameCodec(uint16_t codePage);
    ~NameCodec();
    NameCodec(const NameCodec&) = delete;
    NameCodec& operator=(const NameCodec&) = delete;

    uint16_t codePage() const { return codePage_; }
    // False when iconv knows neither direction of the code page: then bytes
    // of 80h and above are all escaped and only ASCII can be typed.
    bool converts() const { return toUtf8_ != nullptr; }

    std::string toUtf8(const std::string& raw) const;
    // The raw bytes of a name typed in UTF-8, with %XX taken as a byte
    // where it stands for one (or every "%" as itself without escapes);
    // none when a character has no byte in the code page.
    std::optional<std::string> fromUtf8(const std::string& utf8, bool escapes = true) const;

private:
    uint16_t codePage_;
    void* toUtf8_;    // iconv_t
    void* fromUtf8_;  // iconv_t
};

// Whether a raw byte is shown as %XX whatever the code page maps it to.
bool alwaysEscaped(uint8_t byte);

}  // namespace morvane
