/*
 * Measures each zero-terminated piece of the error line and hands it to the platform's console
 * writer, in three successive writes.
 */
#include "disk/disk.h"
#include "platform/platform.h"

namespace {

uint16_t lengthOf(const char* text)
{
    uint16_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

void writeText(const char* text) { platform::writeConsole(text, lengthOf(text)); }

}  // namespace

void reportError(const char* message)
{
    writeText("MORVANE: ");
    writeText(message);
    writeText("!\r\n");
}
