// The MZ writer, and the MORVANE.EXE the build produced with it.
#include <gtest/gtest.h>

#include <string>

#include "layout_summary.h"
#include "mz_writer.h"

namespace {

uint32_t paragraphs(uint32_t bytes) { return (bytes + 15) / 16; }

}  // namespace

TEST(MzWriter, HeaderDescribesTheFileAndAFullDataSegment)
{
    struct Case {
        size_t codeBytes, dataBytes;
    };
    // The last one makes the file end exactly on a 512-byte page.
    for (Case c : {Case{1, 0}, Case{100, 20}, Case{0x1234, 0x567}, Case{480 - 32, 32}}) {
        MzLayout layout;
        layout.entryOffset = 7;
        layout.code.assign(c.codeBytes, 0x90);
        layout.data.assign(c.dataBytes, 0xAB);
        std::vector<uint8_t> file = writeMzExecutable(layout);
        MzHeaderFields h{};
        ASSERT_TRUE(readMzHeader(file, h));
        SCOPED_TRACE(c.codeBytes);

        uint32_t codeParagraphs = paragraphs(static_cast<uint32_t>(c.codeBytes));
        EXPECT_EQ(file.size(), 32 + codeParagraphs * 16 + c.dataBytes);
        EXPECT_EQ(h.pageCount, (file.size() + 511) / 512);
        EXPECT_EQ(h.lastPageBytes, file.size() % 512);
        EXPECT_EQ(h.headerParagraphs, 2);
        EXPECT_EQ(h.relocationCount, 0);
        EXPECT_EQ(h.codeSegment, 0);
        EXPECT_EQ(h.instructionPointer, 7);
        EXPECT_EQ(h.stackSegment, codeParagraphs);
        EXPECT_EQ(h.stackPointer, 0xFFFE);
        uint32_t loadModule = paragraphs(static_cast<uint32_t>(file.size()) - 32);
        EXPECT_EQ(loadModule + h.minimumAllocation, codeParagraphs + 0x1000) << "room for a 64 KB data segment";
        EXPECT_EQ(file[32], 0x90);
        if (c.dataBytes) EXPECT_EQ(file[32 + codeParagraphs * 16], 0xAB) << "data starts on the next paragraph";
    }
}

TEST(MorvaneExe, SegmentsAndResidentDataAreaAsLinked)
{
    std::vector<uint8_t> file = readWholeBinaryFile(MORVANE_EXE_PATH);
    LayoutSummary layout = readLayoutSummary(std::string(MORVANE_EXE_PATH) + ".layout");
    MzHeaderFields h{};
    ASSERT_TRUE(readMzHeader(file, h));
    for (const char* name : {"code_bytes", "data_bytes", "entry", "__bss_end", "__heap_start", "__heap_end"})
        ASSERT_TRUE(layout.count(name)) << name;

    EXPECT_EQ(h.relocationCount, 0);
    EXPECT_EQ(h.codeSegment, 0);
    EXPECT_EQ(h.instructionPointer, layout["entry"]);
    EXPECT_EQ(h.stackSegment, paragraphs(layout["code_bytes"])) << "the data segment follows the code";
    EXPECT_EQ(file.size(), 32u + h.stackSegment * 16u + layout["data_bytes"]);

    // The resident data area is the first 32 KB of the data segment: data,
    // zeroed data (the sector cache among it), a heap of at least 6 KB, then
    // the private stack below 8000h.
    EXPECT_LE(layout["data_bytes"], layout["__bss_end"]);
    EXPECT_LE(layout["__bss_end"], layout["__heap_start"]);
    EXPECT_GE(layout["__heap_end"] - layout["__heap_start"], 0x1800u);
    EXPECT_LE(layout["__heap_end"], 0x7FFEu - 0x800u) << "the private stack keeps at least 2 KB";
}
