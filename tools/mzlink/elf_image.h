// Reads the parts of a 32-bit little-endian ELF file that the MZ writer needs:
// named sections with their addresses and bytes, symbols, the entry point,
// and the relocations a link with --emit-relocs keeps (which section refers
// to which).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ElfSection {
    std::string name;
    uint32_t address = 0;
    uint32_t size = 0;
    bool hasBytes = false;  // false for sections that take no room in the file
    std::vector<uint8_t> bytes;
};

// One relocation: a place in section `from` that refers to symbol, which lies
// in section `to` (empty for an absolute or undefined symbol).
struct ElfReference {
    std::string from;
    uint32_t offset = 0;  // the address of the place
    std::string to;
    std::string symbol;
};

struct ElfImage {
    uint32_t entry = 0;
    std::vector<ElfSection> sections;
    std::vector<std::pair<std::string, uint32_t>> symbols;
    std::vector<ElfReference> references;

    const ElfSection* section(const std::string& name) const;
    std::optional<uint32_t> symbol(const std::string& name) const;
};

// Parses an ELF32 i386 file; on failure returns nothing and says why.
std::optional<ElfImage> readElfImage(const std::vector<uint8_t>& file, std::string& error);
