/*
 * Drops every CR, not just one before an LF, then splits at LF, so both kinds of line end compare
 * equal.
 */
#include "text_lines.h"

#include <sstream>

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
