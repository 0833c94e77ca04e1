// The MZ writer, and the MORVANE.EXE the build produced with it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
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
        // A nonzero entry, so that the instruction pointer check below cannot pass on a field left
        // at zero.
        layout.entryOffset = 7;
        layout.code.assign(c.codeBytes, 0x90);
        layout.data.assign(c.dataBytes, 0xAB);
        std::vector<uint8_t> file = writeMzExecutable(layout);
        MzHeaderFields h{};
        ASSERT_TRUE(readMzHeader(file, h));
        SCOPED_TRACE(c.codeBytes);

        uint32_t codeParagraphs = paragraphs(static_cast<uint32_t>(c.codeBytes));
        // The code is padded to a paragraph but the data is not: 100 bytes of code and 20 of data
        // give 32 + 112 + 20 = 164.
        EXPECT_EQ(file.size(), 32 + codeParagraphs * 16 + c.dataBytes);
        EXPECT_EQ(h.pageCount, (file.size() + 511) / 512);
        // Zero here stands for a full last page: 448 bytes of code and 32 of data make a 512-byte
        // file, with one page and a remainder of 0.
        EXPECT_EQ(h.lastPageBytes, file.size() % 512);
        EXPECT_EQ(h.headerParagraphs, 2);
        EXPECT_EQ(h.relocationCount, 0);
        EXPECT_EQ(h.codeSegment, 0);
        EXPECT_EQ(h.instructionPointer, 7);
        // The stack shares the data segment, which starts at the first paragraph after the code,
        // so its initial pointer below is the segment's last even offset.
        EXPECT_EQ(h.stackSegment, codeParagraphs);
        EXPECT_EQ(h.stackPointer, 0xFFFE);
        uint32_t loadModule = paragraphs(static_cast<uint32_t>(file.size()) - 32);
        // What the file does not supply must be asked for as extra memory. With 100 bytes of code
        // and 20 of data the load module is 9 paragraphs and the code 7, so the minimum allocation
        // is 7 + 4096 - 9 = 4094.
        EXPECT_EQ(loadModule + h.minimumAllocation, codeParagraphs + 0x1000) << "room for a 64 KB data segment";
        EXPECT_EQ(file[32], 0x90);
        if (c.dataBytes) {
            EXPECT_EQ(file[32 + codeParagraphs * 16], 0xAB) << "data starts on the next paragraph";
        }
    }
}

TEST(MorvaneExe, SegmentsAndResidentDataAreaAsLinked)
{
    std::vector<uint8_t> file = readWholeBinaryFile(MORVANE_EXE_PATH);
    LayoutSummary layout = readLayoutSummary(std::string(MORVANE_EXE_PATH) + ".layout");
    MzHeaderFields h{};
    ASSERT_TRUE(readMzHeader(file, h));
    // A name absent from the summary ends the test here, before its value enters a comparison.
    for (const char* name : {"code_bytes", "data_bytes", "entry", "__bss_end", "__heap_start", "__heap_end"})
        ASSERT_TRUE(layout.count(name)) << name;

    EXPECT_EQ(h.relocationCount, 0);
    EXPECT_EQ(h.codeSegment, 0);
    EXPECT_EQ(h.instructionPointer, layout["entry"]);
    EXPECT_EQ(h.stackSegment, paragraphs(layout["code_bytes"])) << "the data segment follows the code";
    for (const char* name : {"install_bytes", "data_area_code_bytes", "__data_area_code", "__install_load"})
        ASSERT_TRUE(layout.count(name)) << name;
    // Behind the data, each from its next paragraph on: the resident code
    // kept in the data area, then the installation's code and constants.
    EXPECT_EQ(layout["__data_area_code"], paragraphs(layout["data_bytes"]) * 16u);
    // If the data took 100 bytes and the resident code behind it 50, that code would start at 112
    // and end at 162, and the installation would load from 176.
    EXPECT_EQ(layout["__install_load"], paragraphs(layout["__data_area_code"] + layout["data_area_code_bytes"]) * 16u);
    // The zeroed data may not begin before the resident code ends, or the two would share
    // addresses.
    EXPECT_LE(layout["__data_area_code"] + layout["data_area_code_bytes"], layout["__bss_start"]);
    // The load address is an offset in the data segment, so the header and the padded code are
    // added to get a file position. Nothing may follow the installation's bytes.
    EXPECT_EQ(file.size(), 32u + h.stackSegment * 16u + layout["__install_load"] + layout["install_bytes"]);
    EXPECT_EQ(layout["__install_start"], 0x8000u) << "the installation runs in the transient part";

    // The resident data area is the first 32 KB of the data segment: data,
    // zeroed data (the sector cache's bytes), a heap of at least 6 KB, then
    // the private stack below 8000h.
    EXPECT_LE(layout["data_bytes"], layout["__bss_end"]);
    EXPECT_LE(layout["__bss_end"], layout["__heap_start"]);
    EXPECT_GE(layout["__heap_end"] - layout["__heap_start"], 0x1800u);
    EXPECT_LE(layout["__heap_end"], 0x7FFEu - 0x800u) << "the private stack keeps at least 2 KB";
}

namespace {

// What the linker map says went where: the input sections of each output
// section with their files, and the symbols defined in each output section.
struct LinkMap {
    // One input section's share of an output section; file is the object path as the map prints
    // it, and size is in bytes.
    struct Piece {
        std::string output, input, file;
        uint32_t size;
    };
    std::vector<Piece> pieces;
    std::map<std::string, std::vector<std::string>> symbols;  // by output section
};

// Reads the map line by line, carrying the current output section and the last input section name
// from one line to the next. A file that cannot be opened gives an empty LinkMap, which the caller
// has to check for.
LinkMap readLinkMap(const std::string& path)
{
    LinkMap map;
    std::ifstream in(path);
    const std::regex outputLine(R"(^(\.[\w.]+)(\s+0x[0-9a-f]+\s+0x[0-9a-f]+.*)?$)");
    // The address, size and file are optional because the linker puts them on a line of their own
    // after a long section name; the continuation pattern picks them up there.
    const std::regex inputLine(R"(^ (\.\S+)(?:\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+))?$)");
    const std::regex continuation(R"(^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)$)");
    // The text after the address is kept whole, so a function keeps its parameter list, as
    // defines() expects.
    const std::regex symbolLine(R"(^\s{16}0x[0-9a-f]+\s{16}([^ =].*)$)");
    std::string line, output, pendingInput;
    bool memoryMapSeen = false;
    std::smatch m;
    while (std::getline(in, line)) {
        if (line.rfind("Linker script and memory map", 0) == 0) memoryMapSeen = true;
        if (!memoryMapSeen) continue;  // the discarded sections come first
        if (std::regex_match(line, m, outputLine)) {
            // Pieces and symbols that follow are filed under this name until the next output
            // section.
            output = m[1];
        } else if (std::regex_match(line, m, inputLine)) {
            pendingInput = m[1];
            // Without a size the name stood alone, and the piece is added when its continuation
            // line arrives.
            if (m[2].matched)
                map.pieces.push_back(
                    {output, pendingInput, m[3], static_cast<uint32_t>(std::stoul(m[2], nullptr, 16))});
        } else if (!pendingInput.empty() && std::regex_match(line, m, continuation)) {
            map.pieces.push_back({output, pendingInput, m[2], static_cast<uint32_t>(std::stoul(m[1], nullptr, 16))});
            // Cleared so that another line of the same form is not counted under this name again.
            pendingInput.clear();
        } else if (std::regex_match(line, m, symbolLine)) {
            map.symbols[output].push_back(m[1]);
        }
    }
    return map;
}

// Cuts the directories and everything from the first dot: "obj/mount.cpp.o" gives "mount". A name
// without a slash or a dot passes through whole.
std::string stemOf(const std::string& objectFile)
{
    std::string name = objectFile.substr(objectFile.find_last_of('/') + 1);
    return name.substr(0, name.find('.'));
}

// Matches from the start of the symbol up to its parameter list, so "readFile" finds
// "readFile(int)" but not "readFileAt(int)", and a name in a namespace must be given with its
// qualifier. A section without symbols defines nothing.
bool defines(const LinkMap& map, const std::string& section, const std::string& functionName)
{
    auto found = map.symbols.find(section);
    if (found == map.symbols.end()) return false;
    for (const std::string& symbol : found->second)
        if (symbol.rfind(functionName + "(", 0) == 0 || symbol == functionName) return true;
    return false;
}

}  // namespace

// The code and constants of the files only the installation runs, and the
// functions marked INSTALL_ONLY, lie in the transient part; everything the
// door, the dispatcher and the volume reader need stays in the resident code
// and data. The resident size falls accordingly.
TEST(MorvaneExe, OnlyTheInstallationsCodeAndConstantsLeaveResidentMemory)
{
    const std::string exe = MORVANE_EXE_PATH;
    LinkMap map = readLinkMap(exe.substr(0, exe.find_last_of('/')) + "/morvane_exe.elf.map");
    // An unreadable or unrecognised map would otherwise let the loop over the pieces pass without
    // checking anything.
    ASSERT_FALSE(map.pieces.empty());
    const std::set<std::string> installFiles = {"installer", "drive_assignment", "discovery",
                                                "mount",     "free_space",       "install_redirector",
                                                "format",    "dos_services",     "startup_exe"};
    std::map<std::string, uint32_t> bytesBySection;
    std::set<std::string> installFilesSeen;
    for (const LinkMap::Piece& piece : map.pieces) {
        // An empty section takes no memory, and must not count as proof that its file reached the
        // transient part.
        if (piece.size == 0) continue;
        bytesBySection[piece.output] += piece.size;
        bool fromInstallFile = installFiles.count(stemOf(piece.file)) != 0;
        // Prefixes, so that per-function sections such as ".text.name" count too. Variables of the
        // installation files are not covered and may stay in .data.
        bool codeOrConstants = piece.input.rfind(".text", 0) == 0 || piece.input.rfind(".rodata", 0) == 0;
        if (piece.output == ".text" || piece.output == ".data" || piece.output == ".data_area_text") {
            EXPECT_FALSE(fromInstallFile && codeOrConstants)
                << piece.input << " of " << piece.file << " stays resident";
        } else if (piece.output == ".install_text" || piece.output == ".install_rodata") {
            // Other files may contribute only what was placed in a section named exactly
            // .install_text; their ordinary code or constants here would be missing once the
            // installation is over.
            EXPECT_TRUE(fromInstallFile || piece.input == ".install_text") << piece.input << " of " << piece.file;
            installFilesSeen.insert(stemOf(piece.file));
        }
    }
    // Catches a stem in the list that no longer matches an object file, for which the checks above
    // would pass unnoticed.
    for (const std::string& file : installFiles) EXPECT_TRUE(installFilesSeen.count(file)) << file;

    for (const char* function :
         {"getDiskGeometry", "heap::initialize", "selectDosLayouts", "keepSdaAddress", "platform::markPrivateStack",
          "findVolumes", "mountVolume", "countFreeSectors", "assignDrives", "printFormatted", "morvaneMain",
          "installRedirector", "dosInterrupt21", "platform::setPreviousHandler"})
        EXPECT_TRUE(defines(map, ".install_text", function)) << function << " is installation code";
    // The opposite check: these must not drift into the transient part.
    for (const char* function : {"redirectorEntry", "dispatchRequest", "readFile", "findNext", "resolvePath",
                                 "nextDirEntry", "loadSectors", "readSectors", "cachedSectors", "keepSectors",
                                 "reportError", "heap::allocate", "heap::release", "platform::writeConsole"})
        EXPECT_TRUE(defines(map, ".text", function)) << function << " must stay resident";
    for (const char* function : {"toDosDateTime", "toFcbName", "resumeFromMemo", "rememberDirectory"})
        EXPECT_TRUE(defines(map, ".data_area_text", function)) << function << " is resident code in the data area";

    LayoutSummary layout = readLayoutSummary(exe + ".layout");
    // 10h paragraphs are the PSP and 800h the whole 32 KB data area, however much of it is used.
    // Resident code moved from .text into that area therefore lowers this sum.
    uint32_t residentParagraphs = 0x10 + paragraphs(layout["code_bytes"]) + 0x800;
    std::printf(
        "resident: %u bytes of code, %u of data, code and zeroed data (%u bytes of code, %u of zeroed data, the sector "
        "cache's bytes among them), a heap of %u;"
        " %04Xh paragraphs with the PSP and the 32 KB data area. Transient: %u bytes of installation code, "
        "%u of its constants\n",
        layout["code_bytes"], layout["__bss_end"], layout["data_area_code_bytes"],
        layout["__bss_end"] - layout["__bss_start"], layout["__heap_end"] - layout["__heap_start"], residentParagraphs,
        bytesBySection[".install_text"], bytesBySection[".install_rodata"]);
    // After the fixed 810h paragraphs, the limit leaves 3B0h for the code segment, which is 15104
    // bytes.
    EXPECT_LE(residentParagraphs, 0xBC0u);
}
