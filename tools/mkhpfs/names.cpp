/*
 * Orders, folds and checks file names as raw bytes. Comparison and folding share one case table,
 * so names that fold to the same bytes also compare equal. The checks at the end are independent
 * of each other: one refuses names, the other two classify them by 8.3 shape.
 */
#include "mkhpfs/names.h"

#include <algorithm>
#include <cstring>

#include "mkhpfs/code_page.h"

namespace mkhpfs {

// a-z to A-Z, and bytes of 80h and above through the code page the volume
// carries, as HPFS folds them.
static unsigned char fold(unsigned char c)
{
    if (c >= 0x80) return codePage850UpperCase[c - 0x80];
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Negative, zero or positive as a sorts before, with or after b. When the common part is equal the
// shorter name comes first: AB against abc gives 2 - 3 = -1.
int compareNames(const std::string& a, const std::string& b)
{
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        int difference = fold(static_cast<unsigned char>(a[i])) - fold(static_cast<unsigned char>(b[i]));
        if (difference != 0) return difference;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

std::string foldCase(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    return folded;
}

// Returns the reason a name is refused, or an empty string when it is acceptable. The empty check
// must come first, since name[0] is read later.
std::string nameProblem(const std::string& name)
{
    if (name.empty()) return "empty name";
    if (name.size() > 254) return "name longer than 254 bytes";
    if (name == "." || name == "..") return "the names . and .. are made up by DOS";
    if (static_cast<unsigned char>(name[0]) == 0xFF) return "a name may not begin with byte FFh";
    for (unsigned char c : name) {
        if (c < 0x20) return "control bytes are not allowed in names";
        if (c == '/' || c == '\\') return "slash and backslash are separators";
    }
    return "";
}

// Looks at the last dot only, so a.b.c fits, with 3 characters before it and 1 after.
bool fitsDosListing(const std::string& name)
{
    if (name.size() > 12) return false;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return name.size() <= 8;
    return dot <= 8 && name.size() - dot - 1 <= 3;
}

// Stricter than fitsDosListing: a.b.c fails for its second dot, and a name with a dot needs
// characters on both sides of it.
bool isShortName(const std::string& name)
{
    static const char refused[] = " \"*+,/:;<=>?[\\]|";
    // strchr also matches the string's terminating zero, so a zero byte is excluded from the
    // match.
    for (unsigned char c : name)
        if (std::strchr(refused, c) != nullptr && c != 0) return false;
    size_t dot = name.find('.');
    if (dot == std::string::npos) return !name.empty() && name.size() <= 8;
    if (name.find('.', dot + 1) != std::string::npos) return false;
    size_t extension = name.size() - dot - 1;
    return dot >= 1 && dot <= 8 && extension >= 1 && extension <= 3;
}

}  // namespace mkhpfs
