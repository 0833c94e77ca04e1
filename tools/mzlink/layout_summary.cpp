/*
 * Stores and reloads name and number pairs as text; names must hold no white space, since the
 * reader splits there.
 */
#include "layout_summary.h"

#include <fstream>
#include <iterator>

bool writeLayoutSummary(const std::string& path, const LayoutSummary& summary)
{
    std::ofstream out(path);
    for (const auto& [name, value] : summary) out << name << " " << value << "\n";
    return static_cast<bool>(out);
}

LayoutSummary readLayoutSummary(const std::string& path)
{
    LayoutSummary summary;
    std::ifstream in(path);
    std::string name;
    uint32_t value;
    while (in >> name >> value) summary[name] = value;
    return summary;
}

std::vector<uint8_t> readWholeBinaryFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
