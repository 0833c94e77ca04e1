// Formatted output: the conversions the installer and discovery use, and
// standard output on the simulated PC with line feeds as CR LF.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "platform/format.h"
#include "platform/heap.h"
#include "platform/simdos/program_runner.h"
#include "platform/simdos/simulated_pc.h"

namespace {

// Formats into a buffer of the given capacity and checks the length reported.
std::string formatListWithin(uint16_t capacity, const char* pattern, va_list arguments)
{
    // The capacity passed in must not exceed these 128 bytes.
    char buffer[128];
    uint16_t length = formatText(buffer, capacity, pattern, arguments);
    // The length reported is that of the text stored, without the terminator, also when the text
    // was cut.
    EXPECT_EQ(length, std::string(buffer).size());
    return buffer;
}

std::string formatWithin(uint16_t capacity, const char* pattern, ...)
{
    va_list arguments;
    va_start(arguments, pattern);
    std::string text = formatListWithin(capacity, pattern, arguments);
    va_end(arguments);
    return text;
}

// Cannot pass its arguments on to formatWithin, as a variadic list can only be handed over as a
// va_list; both therefore go through formatListWithin.
std::string format(const char* pattern, ...)
{
    va_list arguments;
    va_start(arguments, pattern);
    std::string text = formatListWithin(128, pattern, arguments);
    va_end(arguments);
    return text;
}

TEST(FormatText, Conversions)
{
    EXPECT_EQ(format("Drive %xh:", 0x80), "Drive 80h:");
    EXPECT_EQ(format("%x %x %X", 0, 0xABCDEFu, 0xABCDEFu), "0 abcdef ABCDEF");
    EXPECT_EQ(format("%lu", 4294967295u), "4294967295");
    EXPECT_EQ(format("%lu %u", 0u, 16450559u), "0 16450559");
    // The lowest int is written as a difference because 2147483648 does not fit an int. For the
    // same reason a conversion that simply negates it would overflow.
    EXPECT_EQ(format("%i %d %i", 20, -7, -2147483647 - 1), "20 -7 -2147483648");
    // A width is a minimum: 42 is padded to five places, while 123 keeps its three digits under
    // %2x.
    EXPECT_EQ(format("%04X:%04x %5u|%2x", 0xABu, 0x1234u, 42u, 0x123u), "00AB:1234    42|123");
    EXPECT_EQ(format("%c:", 'D'), "D:");
    EXPECT_EQ(format("[%s] [%s]", "text", ""), "[text] []");
    EXPECT_EQ(format("100%%\n"), "100%\n");  // line feeds kept in a buffer
}

TEST(FormatText, StopsAtTheCapacity)
{
    // The terminator counts towards the capacity, so 8 leaves room for seven characters and 4 for
    // the first three digits.
    EXPECT_EQ(formatWithin(8, "%s", "a longer text"), "a longe");
    EXPECT_EQ(formatWithin(4, "%lu", 123456u), "123");
}

class PrintFormatted : public testing::Test {
protected:
    // Each test gets its own simulated PC, prepared before anything is printed.
    void SetUp() override { sim::prepareProgram(pc); }
    sim::SimulatedPc pc;
};

TEST_F(PrintFormatted, GoesToStandardOutputWithCrLf)
{
    printFormatted("Drive %xh: HPFS partition at sector %lu.\n", 0x81, 63u);
    printFormatted("\nMounting drive %c:\n", 'C');
    EXPECT_EQ(pc.standardOutput().text(), "Drive 81h: HPFS partition at sector 63.\r\n\r\nMounting drive C:\r\n");
    EXPECT_TRUE(pc.console().text().empty());
    // Printing has to give back whatever heap blocks it took.
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST_F(PrintFormatted, LongTextArrivesWholeAcrossItsBuffer)
{
    // Three calls send 3 * 152 = 456 bytes with the CR LFs; a character lost or doubled where the
    // buffer fills would change the length.
    std::string line(150, 'x');
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        printFormatted("%s\n", line.c_str());
        expected += line + "\r\n";
    }
    EXPECT_EQ(pc.standardOutput().text(), expected);
}

}  // namespace
