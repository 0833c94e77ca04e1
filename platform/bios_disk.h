// The INT 13h disk services the driver calls, by their AH function numbers,
// and the words of the extensions check. One set for the driver's disk code
// and for the BIOS the host build simulates.
#pragma once
#include <stdint.h>

namespace biosDisk {

constexpr uint8_t readFunction = 0x02;             // read sectors by cylinder, head and sector
constexpr uint8_t getParametersFunction = 0x08;    // the drive's geometry
constexpr uint8_t checkExtensionsFunction = 0x41;  // are the extended services there?
constexpr uint8_t extendedReadFunction = 0x42;     // read sectors by number, through a disk address packet

// AH=41h is asked with BX=55AAh; a BIOS with extensions answers BX=AA55h,
// and CX bit 0 set when AH=42h works.
constexpr uint16_t extensionsAsked = 0x55AA;
constexpr uint16_t extensionsPresent = 0xAA55;
constexpr uint16_t packetAccess = 0x0001;

}  // namespace biosDisk
