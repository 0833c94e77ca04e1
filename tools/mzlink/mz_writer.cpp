/*
 * Builds the executable in one byte vector and reads header fields back from such bytes. The
 * writer reserves a zeroed header, appends code and data, then patches the header, since its size
 * fields depend on the finished length. Both directions store words low byte first, whatever the
 * host's byte order.
 */
#include "mz_writer.h"

namespace {

constexpr uint32_t paragraph = 16;
constexpr uint32_t page = 512;
constexpr uint32_t dataSegmentParagraphs = 0x1000;  // 64 KB

uint32_t paragraphsFor(uint32_t bytes) { return (bytes + paragraph - 1) / paragraph; }

void put16(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

uint16_t get16(const std::vector<uint8_t>& in, size_t at) { return static_cast<uint16_t>(in[at] | (in[at + 1] << 8)); }

}  // namespace

std::vector<uint8_t> writeMzExecutable(const MzLayout& layout)
{
    uint32_t codeParagraphs = paragraphsFor(static_cast<uint32_t>(layout.code.size()));
    std::vector<uint8_t> file(mzHeaderBytes, 0);
    file.insert(file.end(), layout.code.begin(), layout.code.end());
    // SS counts whole paragraphs, so without this padding the data would not start at offset 0 of
    // its segment.
    file.resize(mzHeaderBytes + codeParagraphs * paragraph, 0);
    file.insert(file.end(), layout.data.begin(), layout.data.end());

    uint32_t fileSize = static_cast<uint32_t>(file.size());
    uint32_t loadModuleParagraphs = paragraphsFor(fileSize - mzHeaderBytes);
    uint32_t neededParagraphs = codeParagraphs + dataSegmentParagraphs;
    // 100 code and 40 data bytes give 7 code paragraphs and a 10-paragraph load module, so 7 +
    // 4096 - 10 = 4093 extra.
    uint32_t extraParagraphs = neededParagraphs > loadModuleParagraphs ? neededParagraphs - loadModuleParagraphs : 0;

    file[0] = 'M';
    file[1] = 'Z';
    // A remainder of 0 means the last page is full.
    put16(file, 0x02, fileSize % page);
    put16(file, 0x04, (fileSize + page - 1) / page);
    put16(file, 0x06, 0);  // relocations
    put16(file, 0x08, mzHeaderBytes / paragraph);
    put16(file, 0x0A, extraParagraphs);  // minimum allocation
    put16(file, 0x0C, 0xFFFF);           // maximum allocation
    put16(file, 0x0E, codeParagraphs);   // SS: the data segment
    put16(file, 0x10, layout.startupStackPointer);
    put16(file, 0x12, 0);  // checksum
    put16(file, 0x14, layout.entryOffset);
    put16(file, 0x16, 0);     // CS
    put16(file, 0x18, 0x1C);  // relocation table offset
    put16(file, 0x1A, 0);     // overlay number
    return file;
}

bool readMzHeader(const std::vector<uint8_t>& file, MzHeaderFields& f)
{
    // The last field ends at byte 27; on failure f stays unchanged.
    if (file.size() < 28 || file[0] != 'M' || file[1] != 'Z') return false;
    // Values are positional, so their order must match the struct's declaration.
    f = MzHeaderFields{get16(file, 0x02), get16(file, 0x04), get16(file, 0x06), get16(file, 0x08), get16(file, 0x0A),
                       get16(file, 0x0C), get16(file, 0x0E), get16(file, 0x10), get16(file, 0x12), get16(file, 0x14),
                       get16(file, 0x16), get16(file, 0x18), get16(file, 0x1A)};
    return true;
}
