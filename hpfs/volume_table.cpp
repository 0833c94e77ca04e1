/*
 * Storage for the volume records and their count, kept after installation.
 */
#include "hpfs/volume.h"
#include "platform/resident.h"

RESIDENT VolumeRecord volumeTable[volumeTableSize];
RESIDENT uint16_t volumeCount;
