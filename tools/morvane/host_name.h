// Names as the host file system takes them. A Linux name holds at most 255
// bytes; an HPFS name of 254 bytes in the code page can take up to three
// times as many in UTF-8. Such a name is cut after its last whole character
// that leaves room for "%~" and eight hex digits of a hash (FNV-1a, 32 bits)
// of the whole name, so that the same name always gives the same short one
// and names with one beginning stay apart. "%~" is no %XX escape, so a
// shortened name can be told apart and found again.
#pragma once
#include <string>

namespace morvane {

constexpr size_t hostNameLimit = 255;

// The name itself when it fits, else the shortened form.
std::string hostName(const std::string& utf8);

// Whether a name has the shape of a shortened one.
bool looksShortened(const std::string& name);

}  // namespace morvane
