#include "hpfs/case_folding.h"

#include "platform/bytes.h"
#include "platform/resident.h"

namespace {

constexpr uint8_t bitsPerByte = 8;

RESIDENT uint8_t dosTable[upperCaseTableBytes];
RESIDENT bool dosTableKept;
// One bit per byte below 80h: set when DOS's table folds a high byte into it.
RESIDENT uint8_t lowTargets[firstHighByte / bitsPerByte];

INSTALL_ONLY void keepLowTargets()
{
    fillBytes(lowTargets, 0, sizeof lowTargets);
    for (uint16_t i = 0; i < upperCaseTableBytes; ++i) {
        uint8_t target = dosTable[i];
        if (target < firstHighByte)
            lowTargets[target / bitsPerByte] =
                static_cast<uint8_t>(lowTargets[target / bitsPerByte] | (1u << (target % bitsPerByte)));
    }
}

}  // namespace

void fillIdentityTable(uint8_t* table)
{
    for (uint16_t i = 0; i < upperCaseTableBytes; ++i) table[i] = static_cast<uint8_t>(firstHighByte + i);
}

INSTALL_ONLY void keepDosUpperCaseTable(const uint8_t* table)
{
    copyBytes(dosTable, table, upperCaseTableBytes);
    dosTableKept = true;
    keepLowTargets();
}

INSTALL_ONLY void forgetDosUpperCaseTable()
{
    fillIdentityTable(dosTable);
    dosTableKept = true;
    keepLowTargets();
}

const uint8_t* dosUpperCaseTable()
{
    // The installation keeps DOS's table or the identity; before it (and in
    // a test that keeps none) the identity, which folds no high byte into a
    // low one, so lowTargets stays empty.
    if (!dosTableKept) {
        fillIdentityTable(dosTable);
        dosTableKept = true;
    }
    return dosTable;
}

bool dosFoldsHighByteInto(uint8_t c)
{
    if (c >= firstHighByte || !dosTableKept) return false;
    return (lowTargets[c / bitsPerByte] & (1u << (c % bitsPerByte))) != 0;
}
