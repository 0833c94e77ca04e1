// Formatted text on DOS standard output, as the installer prints it.
// Conversions: %c %s %d %i %u %x %X and %%; every numeric argument is a
// 32-bit value (int is 32 bits on both targets), and the l modifier of %lu
// and %lx is accepted and changes nothing. Unsigned conversions take a width,
// padded with blanks or, after a 0, with zeros (%04X). A line feed goes out as CR LF.
#pragma once
#include <stdarg.h>
#include <stdint.h>

void printFormatted(const char* format, ...);
void printFormattedList(const char* format, va_list arguments);

// Formats into buffer (at most capacity - 1 characters and a NUL); returns the
// length written. Line feeds are kept as they are.
uint16_t formatText(char* buffer, uint16_t capacity, const char* format, va_list arguments);
