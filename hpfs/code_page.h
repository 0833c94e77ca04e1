// The volume's code page: the upper-case table for bytes 80h to FFh that the
// spare block's code page directory leads to. HPFS sorts a directory's names
// through it and compares them case-blind through it.
#pragma once
#include <stdint.h>

#include "hpfs/volume.h"

// Fills record.upperCase from the code page named by the first entry of the
// code page directory at directorySector. Whatever cannot be read or does not
// hold together (a sector off the volume, a failed read, a wrong signature, a
// table outside its sector) leaves the identity table, so that names fold a to
// z alone; nothing is shown.
void readVolumeCodePage(VolumeRecord& record, uint32_t directorySector);
