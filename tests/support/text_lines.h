// Lines of the text DOS and the tools print, for comparing them line by line.
#pragma once
#include <string>
#include <vector>

// The text with CR LF line ends turned into LF.
std::string withoutCarriageReturns(const std::string& text);

// The text's lines without their line ends (LF or CR LF); a last line without
// one counts, an empty text has none.
std::vector<std::string> linesOf(const std::string& text);
