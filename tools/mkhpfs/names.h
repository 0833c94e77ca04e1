// Names as HPFS directories hold them: the order entries are sorted in, the
// checks a name must pass, and the two "8.3" notions the manifest reports.
#pragma once
#include <string>

namespace mkhpfs {

// The directory order: bytes compared pair by pair folded to upper case
// (a-z to A-Z, bytes of 80h and above through the volume's code page 850
// table, so that é 82h sorts as É 90h); the first differing pair decides by
// its unsigned difference, and when one name is a prefix of the other the
// shorter one sorts first.
int compareNames(const std::string& a, const std::string& b);

// The name folded the same way.
std::string foldCase(const std::string& name);

// Empty when the name may stand in a directory, otherwise why not.
std::string nameProblem(const std::string& name);

// Whether a DOS listing with the pattern ????????.??? shows the name: at most
// 12 bytes, at most 8 before its last dot and at most 3 after it.
bool fitsDosListing(const std::string& name);

// Whether the name is a FAT-style 8.3 name (one to eight characters, at most
// one dot followed by one to three characters, none of the characters FAT
// refuses). HPFS gives every other name the attribute 40h.
bool isShortName(const std::string& name);

}  // namespace mkhpfs
