// The DOS kernel services the installer uses (INT 21h), each as one small
// call over platform::callDos. Installation time only: the resident part
// never calls DOS.
#pragma once
#include "platform/far_ptr.h"
#include <stdint.h>

namespace dos {

struct Version {
    uint8_t major;
    uint8_t minor;  // hundredths: 3.10 has minor 10
};

Version version();                                        // AH=30h
FarPtr listOfLists();                                     // AH=52h, ES:BX
FarPtr swappableDataArea();                               // AX=5D06h, DS:SI
FarPtr interruptVector(uint8_t number);                   // AH=35h, ES:BX
void setInterruptVector(uint8_t number, FarPtr handler);  // AH=25h, DS:DX
void writeStdout(const char* bytes, uint16_t length);     // AH=40h, handle 1
// AX=6504h: DOS's file-name upper-case table (128 bytes, for 80h to FFh) into
// table. False, with table untouched, when DOS does not give one.
bool fileNameUpperCaseTable(uint8_t* table);

// AH=31h: ends the program and keeps paragraphs of memory from the PSP on.
// Does not return on DOS; on the host it records the request and returns.
void stayResident(uint8_t exitCode, uint16_t paragraphs);
// AH=4Ch. Does not return on DOS; on the host it records the exit and returns.
void exitProgram(uint8_t exitCode);

}  // namespace dos
