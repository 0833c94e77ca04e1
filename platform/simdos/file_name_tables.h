// DOS's file-name upper-case tables (INT 21h AX=6504h): what each DOS makes of
// the bytes 80h to FFh of a name before it hands the name to a redirector.
#pragma once
#include <stdint.h>

#include <array>
#include <string>

namespace sim {

using FileNameTable = std::array<uint8_t, 128>;

// The FreeDOS kernel's built-in table (code page 437): accented small letters
// to their capitals where 437 has one (81h ü to 9Ah, 84h ä to 8Eh, 87h ç to
// 80h, 94h ö to 99h, A4h ñ to A5h, 86h å to 8Fh, 91h æ to 92h), to the plain
// capital where it has none (82h é to E, 85h à to A, ...); capitals and
// everything else stay.
FileNameTable freeDosFileNameTable();
// MS-DOS 7.1 without COUNTRY=: every byte stays as it is.
FileNameTable identityFileNameTable();

// The name folded as the DOS of table does it: a to z, and the table from 80h on.
std::string upperCasedThrough(const FileNameTable& table, const std::string& name);

}  // namespace sim
