/*
 * Turns the bytes of an ELF file into an ElfImage that owns copies of what it holds. readElfImage
 * tests the header, the section table and then the extent of the sections before it collects
 * names, contents, symbols and references. That order matters, because read16 and read32 check no
 * bounds and stringAt trusts its table to lie in the file.
 */
#include "elf_image.h"

#include <cstring>

namespace {

uint32_t read32(const std::vector<uint8_t>& f, size_t at)
{
    // The top byte is widened first, as shifting an int by 24 could reach its sign bit. Bytes 78h
    // 56h 34h 12h give 12345678h.
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (static_cast<uint32_t>(f[at + 3]) << 24);
}
uint16_t read16(const std::vector<uint8_t>& f, size_t at) { return static_cast<uint16_t>(f[at] | (f[at + 1] << 8)); }

constexpr uint32_t sectionNoBits = 8;       // SHT_NOBITS
constexpr uint32_t sectionSymbols = 2;      // SHT_SYMTAB
constexpr uint32_t sectionRelocations = 9;  // SHT_REL
constexpr uint32_t symbolEntryBytes = 16;
constexpr uint32_t relocationEntryBytes = 8;

std::string stringAt(const std::vector<uint8_t>& f, size_t tableOffset, size_t tableSize, uint32_t index)
{
    // An index past the table gives an empty string, and strnlen stops a string without a final
    // zero at the table's end.
    if (index >= tableSize) return {};
    const char* start = reinterpret_cast<const char*>(f.data() + tableOffset + index);
    return std::string(start, strnlen(start, tableSize - index));
}

struct SectionHeader {
    uint32_t name, type, address, offset, size, link, info, entrySize;
};

// The references of one relocation section whose symbol table is in range.
void readReferences(const std::vector<uint8_t>& f, const std::vector<SectionHeader>& headers,
                    const std::vector<std::string>& names, const SectionHeader& relocations, ElfImage& image)
{
    // info is the section the relocations apply to, link their symbol table, and that table's link
    // its strings. A bad index drops this section's references without failing the parse.
    if (relocations.info >= headers.size() || relocations.link >= headers.size()) return;
    const SectionHeader& symbols = headers[relocations.link];
    if (symbols.link >= headers.size()) return;
    const SectionHeader& strings = headers[symbols.link];
    for (uint32_t at = relocations.offset; at + relocationEntryBytes <= relocations.offset + relocations.size;
         at += relocationEntryBytes) {
        // The symbol index is the upper 24 bits, the relocation type the low 8: 00000502h means
        // symbol 5, whose entry starts 5 * 16 = 80 bytes into the table.
        uint32_t symbolIndex = read32(f, at + 4) >> 8;
        uint32_t entry = symbols.offset + symbolIndex * symbolEntryBytes;
        if (entry + symbolEntryBytes > symbols.offset + symbols.size) continue;
        uint16_t sectionIndex = read16(f, entry + 14);
        ElfReference reference;
        reference.from = names[relocations.info];
        reference.offset = read32(f, at);
        reference.to = sectionIndex < names.size() ? names[sectionIndex] : std::string();
        reference.symbol = stringAt(f, strings.offset, strings.size, read32(f, entry));
        // Section symbols usually have no name of their own, so the section's name stands in.
        if (reference.symbol.empty()) reference.symbol = reference.to;
        image.references.push_back(std::move(reference));
    }
}

}  // namespace

// The pointer leads into sections, so it lasts only as long as the image and that vector stay
// unchanged. Of several sections with one name the first is found.
const ElfSection* ElfImage::section(const std::string& name) const
{
    for (const ElfSection& s : sections)
        if (s.name == name) return &s;
    return nullptr;
}

std::optional<uint32_t> ElfImage::symbol(const std::string& name) const
{
    for (const auto& [symbolName, value] : symbols)
        if (symbolName == name) return value;
    return std::nullopt;
}

std::optional<ElfImage> readElfImage(const std::vector<uint8_t>& f, std::string& error)
{
    // 52 bytes is the full ELF32 header, which covers the fixed offsets read below. The magic is
    // split in two literals because "\x7FE" would be read as one hex escape.
    if (f.size() < 52 ||
        std::memcmp(f.data(),
                    "\x7F"
                    "ELF",
                    4) != 0 ||
        f[4] != 1 || f[5] != 1) {
        error = "not a 32-bit little-endian ELF file";
        return std::nullopt;
    }
    ElfImage image;
    image.entry = read32(f, 24);
    uint32_t tableOffset = read32(f, 32);
    uint16_t headerSize = read16(f, 46);
    uint16_t count = read16(f, 48);
    uint16_t namesIndex = read16(f, 50);
    // The sum is made in 64 bits, so a large offset cannot wrap round and pass. The last test also
    // refuses a file with no sections, where any index is at least 0.
    if (headerSize < 40 || tableOffset + static_cast<uint64_t>(count) * headerSize > f.size() || namesIndex >= count) {
        error = "section table out of range";
        return std::nullopt;
    }
    std::vector<SectionHeader> headers;
    for (uint16_t i = 0; i < count; ++i) {
        size_t at = tableOffset + static_cast<size_t>(i) * headerSize;
        // The values must follow the member order of SectionHeader; the words at 8 and 32 are
        // skipped.
        headers.push_back({read32(f, at), read32(f, at + 4), read32(f, at + 12), read32(f, at + 16), read32(f, at + 20),
                           read32(f, at + 24), read32(f, at + 28), read32(f, at + 36)});
    }
    // A pass of its own, because a relocation section may use symbol and string tables that come
    // later in the table.
    for (const SectionHeader& h : headers) {
        if (h.type != sectionNoBits && static_cast<uint64_t>(h.offset) + h.size > f.size()) {
            error = "section contents out of range";
            return std::nullopt;
        }
    }
    const SectionHeader& nameTable = headers[namesIndex];
    std::vector<std::string> names;
    for (const SectionHeader& h : headers) names.push_back(stringAt(f, nameTable.offset, nameTable.size, h.name));
    for (size_t i = 0; i < headers.size(); ++i) {
        const SectionHeader& h = headers[i];
        if (h.type == sectionRelocations) readReferences(f, headers, names, h, image);
        ElfSection s;
        s.name = names[i];
        s.address = h.address;
        s.size = h.size;
        s.hasBytes = h.type != sectionNoBits;
        if (s.hasBytes) s.bytes.assign(f.begin() + h.offset, f.begin() + h.offset + h.size);
        image.sections.push_back(std::move(s));
        // The lower bound on entrySize also keeps the loop below moving: a step of 0 would never
        // end.
        if (h.type == sectionSymbols && h.entrySize >= 16 && h.link < headers.size()) {
            const SectionHeader& strings = headers[h.link];
            for (uint32_t at = h.offset; at + 16 <= h.offset + h.size; at += h.entrySize) {
                std::string symbolName = stringAt(f, strings.offset, strings.size, read32(f, at));
                if (!symbolName.empty()) image.symbols.emplace_back(symbolName, read32(f, at + 4));
            }
        }
    }
    return image;
}
