// The volume's code page: the upper-case table for bytes 80h to FFh that the
// spare block's code page directory leads to. HPFS sorts a directory's names
// through it and compares them case-blind through it.
#pragma once
#include <stdint.h>

#include "hpfs/volume.h"

// Sets record.upperCaseTable from the code page named by the first entry of
// the code page directory at directorySector. Whatever cannot be read or does
// not hold together (a sector off the volume, a failed read, a wrong
// signature, a table outside its sector) leaves the identity table, so that
// names fold a to z alone; nothing is shown. The tables are shared: a table
// equal to one already kept takes its place, and when every place is taken
// by other code pages the volume folds a to z alone too.
void readVolumeCodePage(VolumeRecord& record, VolumeSector directorySector);

// The volume's upper-case table for bytes 80h to FFh.
const uint8_t* upperCaseOf(const VolumeRecord& record);

// Places for distinct upper-case tables, the identity table's included.
constexpr uint8_t sharedUpperCaseTables = 4;
