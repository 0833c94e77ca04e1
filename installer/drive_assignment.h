// Drive letters for the mounted volumes: each volume, in volumeTable order,
// takes the next free CDS entry from A: upward.
#pragma once
#include <stdint.h>

#include "platform/far_ptr.h"

// Takes free entries of the CDS array (lastDrive entries at cdsArray) for the
// volumes, printing "Mounting drive X:" for each, and the LASTDRIVE message
// when the entries run out first. Returns the number of drives taken.
uint16_t assignDrives(FarPtr cdsArray, uint8_t lastDrive);
