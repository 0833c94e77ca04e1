// Reads the parts of a 32-bit little-endian ELF file that the MZ writer needs:
// named sections with their addresses and bytes, symbols, the entry point.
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

struct ElfImage {
    uint32_t entry = 0;
    std::vector<ElfSection> sections;
    std::vector<std::pair<std::string, uint32_t>> symbols;

    const ElfSection* section(const std::string& name) const;
    std::optional<uint32_t> symbol(const std::string& name) const;
};

// Parses an ELF32 i386 file; on failure returns nothing and says why.
std::optional<ElfImage> readElfImage(const std::vector<uint8_t>& file, std::string& error);
