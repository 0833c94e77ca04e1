// The calls DOS makes to a network redirector: INT 2Fh with AH = 11h and the
// function number in AL. One list for the redirector, the door's host
// stand-in and the simulated DOS that makes the calls.
#pragma once
#include <stdint.h>

namespace redirectorCall {

constexpr uint8_t group = 0x11;            // AH of every redirector call
constexpr uint8_t highestFunction = 0x2E;  // AL runs from 00h to here

constexpr uint8_t installationCheck = 0x00;
constexpr uint8_t close = 0x06;
constexpr uint8_t commit = 0x07;
constexpr uint8_t read = 0x08;
constexpr uint8_t unlockRegion = 0x0B;
constexpr uint8_t diskSpace = 0x0C;
constexpr uint8_t rename = 0x11;
constexpr uint8_t open = 0x16;
constexpr uint8_t create = 0x17;
constexpr uint8_t findNext = 0x1C;
constexpr uint8_t seekFromEnd = 0x21;
constexpr uint8_t qualifyName = 0x23;
constexpr uint8_t extendedOpen = 0x2E;

}  // namespace redirectorCall
