/*
 * Converts file names between raw code-page bytes and UTF-8 through two iconv converters, opened
 * by the constructor and closed by the destructor. Bytes that do not convert travel as %XX, and
 * fromUtf8 decides which %XX to decode by the tests toUtf8 applies to a single byte. The
 * converters carry state even though const methods use them, so two threads must not share one
 * codec at the same time.
 */
#include "name_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace morvane {
namespace {

const iconv_t noConverter = reinterpret_cast<iconv_t>(-1);

void* openConverter(const char* to, const std::string& from)
{
    iconv_t converter = iconv_open(to, from.c_str());
    return converter == noConverter ? nullptr : converter;
}

// iconv's names for a DOS code page: CP850, else IBM850.
void* openCodePage(uint16_t codePage, bool towardsUtf8)
{
    for (const char* prefix : {"CP", "IBM"}) {
        std::string name = prefix + std::to_string(codePage);
        void* converter = towardsUtf8 ? openConverter("UTF-8", name) : openConverter(name.c_str(), "UTF-8");
        if (converter != nullptr) return converter;
    }
    return nullptr;
}

std::string escaped(uint8_t byte)
{
    char text[4];
    std::snprintf(text, sizeof text, "%%%02X", byte);
    return text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Converts one byte sequence; false when the converter refuses it.
bool convert(void* converter, const std::string& in, std::string& out)
{
    // Puts the converter back in its initial state, as a sequence refused earlier may have left it
    // part-way.
    iconv(static_cast<iconv_t>(converter), nullptr, nullptr, nullptr, nullptr);
    // iconv cannot grow the buffer, so it is sized beforehand: 3 bytes in give 28 bytes of room,
    // and the unused tail is cut off below.
    out.assign(in.size() * 4 + 16, '\0');
    char* inPointer = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPointer = out.data();
    size_t outLeft = out.size();
    if (iconv(static_cast<iconv_t>(converter), &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1))
        return false;
    // Writes out what the converter still holds once the input is used up, such as the return to
    // the initial shift state of a stateful encoding.
    if (iconv(static_cast<iconv_t>(converter), nullptr, nullptr, &outPointer, &outLeft) == static_cast<size_t>(-1))
        return false;
    out.resize(out.size() - outLeft);
    return true;
}

}  // namespace

bool alwaysEscaped(uint8_t byte) { return byte < 0x20 || byte == 0x7F || byte == '/'; }

NameCodec::NameCodec(uint16_t codePage)
    : codePage_(codePage),
      toUtf8_(openCodePage(codePage, true)),
      fromUtf8_(openCodePage(codePage, false))
{
    // Leaves toUtf8_ set only when fromUtf8_ is set too, which lets converts() test one pointer.
    // The opposite case needs nothing here: converts() is already false and the destructor closes
    // fromUtf8_.
    if (fromUtf8_ == nullptr && toUtf8_ != nullptr) {
        iconv_close(static_cast<iconv_t>(toUtf8_));
        toUtf8_ = nullptr;
    }
}

NameCodec::~NameCodec()
{
    if (toUtf8_ != nullptr) iconv_close(static_cast<iconv_t>(toUtf8_));
    if (fromUtf8_ != nullptr) iconv_close(static_cast<iconv_t>(fromUtf8_));
}

// Byte by byte, so that one byte that does not convert costs only itself. A
// double-byte code page needs its pairs together: a byte that does not
// convert alone is tried with the byte after it.
std::string NameCodec::toUtf8(const std::string& raw) const
{
    if (raw == "." || raw == "..") return raw == "." ? "%2E" : "%2E%2E";
    std::string result, piece;
    for (size_t i = 0; i < raw.size(); ++i) {
        uint8_t byte = static_cast<uint8_t>(raw[i]);
        if (alwaysEscaped(byte)) {
            result += escaped(byte);
        } else if (byte < 0x80) {
            result += raw[i];
        } else if (converts() && convert(toUtf8_, raw.substr(i, 1), piece)) {
            result += piece;
        } else if (converts() && i + 1 < raw.size() && convert(toUtf8_, raw.substr(i, 2), piece)) {
            result += piece;
            ++i;
        } else {
            result += escaped(byte);
        }
    }
    return result;
}

std::optional<std::string> NameCodec::fromUtf8(const std::string& utf8, bool escapes) const
{
    if (escapes && (utf8 == "%2E" || utf8 == "%2E%2E")) return utf8 == "%2E" ? "." : "..";
    std::string raw, piece, pending;
    // Bytes of 80h and above gather in pending and convert together, because one UTF-8 character
    // spans several of them. ASCII and decoded escapes flush first, which keeps the name in order.
    // False means a character the code page lacks, or no converter.
    auto flush = [&]() {
        if (pending.empty()) return true;
        if (!converts() || !convert(fromUtf8_, pending, piece)) return false;
        raw += piece;
        pending.clear();
        return true;
    };
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        int high = i + 2 < utf8.size() ? hexValue(utf8[i + 1]) : -1;
        int low = high >= 0 ? hexValue(utf8[i + 2]) : -1;
        if (escapes && c == '%' && low >= 0) {
            uint8_t byte = static_cast<uint8_t>(high * 16 + low);
            std::string alone(1, static_cast<char>(byte));
            bool convertible = byte < 0x80 || (converts() && convert(toUtf8_, alone, piece));
            // %2F is decoded to one raw byte because "/" is always escaped. %41 stands for a byte
            // that converts, so its "%" falls through as plain text and "41" follows it.
            if (alwaysEscaped(byte) || !convertible) {
                if (!flush()) return std::nullopt;
                raw += static_cast<char>(byte);
                i += 2;
                continue;
            }
        }
        if (c < 0x80) {
            if (!flush()) return std::nullopt;
            raw += static_cast<char>(c);
        } else {
            pending += static_cast<char>(c);
        }
    }
    if (!flush()) return std::nullopt;
    return raw;
}

}  // namespace morvane
