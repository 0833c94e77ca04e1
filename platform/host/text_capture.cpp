/*
 * Collects raw output bytes and splits them into lines, strictly on CR LF in TextCapture and
 * leniently on LF or CR LF in linesOf.
 */
#include "platform/host/text_capture.h"

#include <sstream>

namespace sim {

std::vector<std::string> TextCapture::lines() const
{
    std::vector<std::string> result;
    size_t start = 0;
    // With "a\r\nb" the first find gives 1, so "a" is stored and start becomes 3; the next find
    // fails and "b" is left to unterminated().
    for (size_t end = text_.find("\r\n"); end != std::string::npos; end = text_.find("\r\n", start)) {
        result.push_back(text_.substr(start, end - start));
        start = end + 2;
    }
    return result;
}

std::string TextCapture::unterminated() const
{
    size_t last = text_.rfind("\r\n");
    return last == std::string::npos ? text_ : text_.substr(last + 2);
}

std::string withoutCarriageReturns(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(withoutCarriageReturns(text));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace sim
