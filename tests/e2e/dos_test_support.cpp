#include "dos_test_support.h"

#include <sstream>

std::string dosUnavailableReason()
{
    std::vector<std::string> missing = dosrun::missingTools();
    if (!missing.empty()) {
        std::string names;
        for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
        return "not installed: " + names;
    }
    if (dosrun::findBootFloppy().empty()) return "no DOS boot floppy found";
    return {};
}

std::string withoutCarriageReturns(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(withoutCarriageReturns(text));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ProbeRegisters parseProbeRegisters(const std::string& line)
{
    ProbeRegisters registers;
    std::stringstream in(line);
    for (std::string word; in >> word;) {
        size_t equals = word.find('=');
        if (equals == std::string::npos) continue;
        registers[word.substr(0, equals)] = static_cast<uint32_t>(std::stoul(word.substr(equals + 1), nullptr, 16));
    }
    return registers;
}

ProbeRegisters withoutSegments(ProbeRegisters registers)
{
    registers.erase("DS");
    registers.erase("ES");
    return registers;
}

std::vector<MemoryBlock> parseMemoryBlocks(const std::string& text)
{
    std::vector<MemoryBlock> blocks;
    for (const std::string& line : linesOf(text)) {
        std::stringstream in(line);
        std::string mcb, ownerWord, sizeWord, nameWord, segment, owner, size, name;
        in >> mcb >> segment >> ownerWord >> owner >> sizeWord >> size >> nameWord >> name;
        if (mcb != "MCB") continue;
        blocks.push_back({static_cast<uint16_t>(std::stoul(segment, nullptr, 16)),
                          static_cast<uint16_t>(std::stoul(owner, nullptr, 16)),
                          static_cast<uint16_t>(std::stoul(size, nullptr, 16)), name});
    }
    return blocks;
}

std::string morvaneExePath() { return dosrun::dosProgramDirectory() + "/MORVANE.EXE"; }
