// The layout summary mzlink writes beside an executable: one "name value"
// line per segment size and linker symbol, read back by the tests.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using LayoutSummary = std::map<std::string, uint32_t>;

bool writeLayoutSummary(const std::string& path, const LayoutSummary& summary);
LayoutSummary readLayoutSummary(const std::string& path);

std::vector<uint8_t> readWholeBinaryFile(const std::string& path);
