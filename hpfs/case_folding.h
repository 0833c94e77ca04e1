// How names are compared without regard to case. Bytes below 80h fold a to z
// into A to Z and nothing else. Bytes of 80h and above fold through an
// upper-case table of 128 bytes (one per byte from 80h to FFh): the volume's
// own, read from its code page at mount (HPFS keeps a directory's names in
// that order), or DOS's file-name table, read at installation (what DOS makes
// of a name the user types before it sends it).
#pragma once
#include <stdint.h>

constexpr uint16_t upperCaseTableBytes = 128;
constexpr uint8_t firstHighByte = 0x80;

inline uint8_t upperCased(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 0x20) : c; }

// c folded through table (bytes 80h and above) or a to z (below).
inline uint8_t foldedThrough(const uint8_t* table, uint8_t c)
{
    return c >= firstHighByte ? table[c - firstHighByte] : upperCased(c);
}

inline void foldInPlace(const uint8_t* table, uint8_t* bytes, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) bytes[i] = foldedThrough(table, bytes[i]);
}

// Every byte from 80h on standing for itself: the fold of a volume whose code
// page cannot be read, and of a DOS that offers no table.
void fillIdentityTable(uint8_t* table);

// ---- DOS's file-name upper-case table ----------------------------------------
// Identity until keepDosUpperCaseTable is given DOS's table.
void keepDosUpperCaseTable(const uint8_t* table);
void forgetDosUpperCaseTable();
const uint8_t* dosUpperCaseTable();
// True when DOS's table turns some byte of 80h and above into c, a byte below
// 80h (FreeDOS makes a plain E of é): a name holding c may then stand for a
// stored name that holds such a byte.
bool dosFoldsHighByteInto(uint8_t c);
