// What a directory entry holds, in the form DOS keeps in its own records: an
// HPFS time stamp as a DOS time word and date word, and an entry name as an
// 11-byte FCB name. Both write only their own bytes of the DOS record.
#pragma once
#include <stdint.h>

#include "platform/far_ptr.h"

// Writes the time word at place and the date word two bytes above it.
void toDosDateTime(uint32_t hpfsTime, FarPtr place);

// Writes the 11-byte FCB name of the count name bytes at place.
void toFcbName(int16_t count, const uint8_t* name, FarPtr place);
