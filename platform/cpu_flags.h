// The flag the BIOS, DOS and the redirector answer with: carry set means the
// call failed (with the error in AX or AH).
#pragma once
#include <stdint.h>

constexpr uint16_t carryFlag = 0x0001;  // bit 0 of FLAGS
