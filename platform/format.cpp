/*
 * Expands printf-style format strings for two sinks: a caller's buffer, or DOS standard output by
 * way of a small stack buffer. Both public paths build a TextBuilder and run the same formatInto
 * over it, so the conversions behave alike; the builder alone decides whether a full buffer is
 * written out or the text is cut. Standard output needs one last flush after formatting, a
 * caller's buffer its closing NUL.
 */
#include "platform/format.h"
#include "platform/dos_services.h"

namespace {

// Collects characters in a buffer. For standard output a full buffer is
// written out and line feeds become CR LF; otherwise the text is cut at the
// buffer's end.
struct TextBuilder {
    char* buffer;
    uint16_t capacity;
    uint16_t length;
    bool writesStandardOutput;

    void flush()
    {
        if (writesStandardOutput) {
            dos::writeStdout(buffer, length);
            length = 0;
        }
    }
    void put(char c)
    {
        if (writesStandardOutput && c == '\n') put('\r');
        // One byte stays free for the NUL that formatText adds, so a 96-byte buffer holds at most
        // 95 characters.
        if (length + 1 >= capacity) {
            if (!writesStandardOutput) return;
            flush();
        }
        buffer[length++] = c;
    }
    void putString(const char* s)
    {
        while (*s) put(*s++);
    }
};

struct FieldWidth {
    uint8_t width;
    char pad;
};

void putUnsigned(TextBuilder& out, uint32_t value, uint8_t base, bool upperCase, FieldWidth field)
{
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    // Holds the digits of a 32-bit value in base 8 or higher; base 2 would need 32.
    char reversed[11];
    uint8_t count = 0;
    do {
        reversed[count++] = digits[value % base];
        value /= base;
    } while (value != 0);
    // Padding only fills up: 0x1F under %04X has two digits and becomes 001F, while a number
    // longer than the width is not cut.
    for (uint8_t i = count; i < field.width; ++i) out.put(field.pad);
    while (count > 0) out.put(reversed[--count]);
}

void putSigned(TextBuilder& out, int32_t value)
{
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        out.put('-');
        // Negating as unsigned also works for the lowest value: -2147483648 gives 2147483648.
        magnitude = 0u - magnitude;
    }
    putUnsigned(out, magnitude, 10, false, FieldWidth{0, ' '});
}

void formatInto(TextBuilder& out, const char* format, va_list arguments)
{
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        ++p;
        FieldWidth field{0, ' '};
        if (*p == '0') {
            field.pad = '0';
            ++p;
        }
        // The bound keeps the width within its byte: at most 19 * 10 + 9 = 199.
        while (*p >= '0' && *p <= '9' && field.width < 20)
            field.width = static_cast<uint8_t>(field.width * 10 + (*p++ - '0'));
        // int is 32 bits on both targets, so the l modifier changes nothing.
        if (*p == 'l') ++p;
        switch (*p) {
        case 'c': out.put(static_cast<char>(va_arg(arguments, int))); break;
        case 's': {
            const char* s = va_arg(arguments, const char*);
            out.putString(s ? s : "(null)");
            break;
        }
        case 'd':
        case 'i': putSigned(out, va_arg(arguments, int32_t)); break;
        case 'u': putUnsigned(out, va_arg(arguments, uint32_t), 10, false, field); break;
        case 'x':
        case 'X': putUnsigned(out, va_arg(arguments, uint32_t), 16, *p == 'X', field); break;
        case '%': out.put('%'); break;
        // The format ended right after a %; going on would let the loop step past the NUL.
        case '\0': return;
        default:
            out.put('%');
            out.put(*p);
            break;
        }
    }
}

}  // namespace

uint16_t formatText(char* buffer, uint16_t capacity, const char* format, va_list arguments)
{
    if (capacity == 0) return 0;
    TextBuilder out{buffer, capacity, 0, false};
    formatInto(out, format, arguments);
    buffer[out.length] = '\0';
    return out.length;
}

void printFormattedList(const char* format, va_list arguments)
{
    char buffer[96];
    TextBuilder out{buffer, sizeof buffer, 0, true};
    formatInto(out, format, arguments);
    out.flush();
}

void printFormatted(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    printFormattedList(format, arguments);
    va_end(arguments);
}
