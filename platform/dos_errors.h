// DOS error codes, as a failed call hands them back in AX with the carry
// flag set. One list for the redirector and for the simulated DOS.
#pragma once
#include <stdint.h>

namespace dosError {

constexpr uint16_t invalidFunction = 1;
constexpr uint16_t fileNotFound = 2;
constexpr uint16_t pathNotFound = 3;
constexpr uint16_t tooManyOpenFiles = 4;
constexpr uint16_t accessDenied = 5;
constexpr uint16_t invalidHandle = 6;
constexpr uint16_t notSameDevice = 17;
constexpr uint16_t noMoreFiles = 18;
constexpr uint16_t fileExists = 80;

}  // namespace dosError
