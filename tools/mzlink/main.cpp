// mzlink: turns the linked DOS program (ELF, both segments at offset 0) into
// an MZ .EXE, and writes a layout summary beside it.
//
//   mzlink program.elf PROGRAM.EXE [layout.txt]
#include <cstdio>
#include <fstream>
#include <string>

#include "elf_image.h"
#include "layout_summary.h"
#include "mz_writer.h"

namespace {

bool writeFile(const char* path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "mzlink: %s\n", message.c_str());
    return 1;
}

bool isInstallSection(const std::string& name) { return name == ".install_text" || name == ".install_rodata"; }

// The first place in the resident sections that refers to the installation's
// code or constants, which are gone once the program is resident; only the
// start-up entry (below __startup_entry_end) may call into them. Empty when
// there is none.
std::string residentReferenceToInstallation(const ElfImage& elf)
{
    uint32_t startupEnd = elf.symbol("__startup_entry_end").value_or(0);
    for (const ElfReference& r : elf.references) {
        bool resident = r.from == ".text" || r.from == ".data" || r.from == ".data_area_text";
        if (!resident || !isInstallSection(r.to)) continue;
        if (r.from == ".text" && r.offset < startupEnd) continue;
        char place[64];
        std::snprintf(place, sizeof place, "%s+%04Xh", r.from.c_str(), r.offset);
        return std::string(place) + " refers to " + r.symbol + " in " + r.to;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) return fail("usage: mzlink program.elf PROGRAM.EXE [layout.txt]");
    std::vector<uint8_t> elfBytes = readWholeBinaryFile(argv[1]);
    if (elfBytes.empty()) return fail(std::string("cannot read ") + argv[1]);
    std::string error;
    std::optional<ElfImage> elf = readElfImage(elfBytes, error);
    if (!elf) return fail(error);

    const ElfSection* text = elf->section(".text");
    const ElfSection* data = elf->section(".data");
    if (text == nullptr || data == nullptr) return fail("the program needs a .text and a .data section");
    if (text->address != 0 || data->address != 0) return fail(".text and .data must both start at offset 0");
    if (text->size > 0xFFF0 || elf->entry > 0xFFFF) return fail("code segment over 64 KB");

    std::string reach = residentReferenceToInstallation(*elf);
    if (!reach.empty()) return fail("resident code reaches the installation's, which does not stay resident: " + reach);

    MzLayout layout;
    layout.entryOffset = static_cast<uint16_t>(elf->entry);
    layout.code = text->bytes;
    layout.data = data->bytes;
    // Behind the data, each from its next paragraph on: the resident code
    // kept in the data area, then the installation's code and constants,
    // which the start-up code moves to where they run.
    uint32_t dataAreaCodeBytes = 0, installBytes = 0;
    auto append = [&layout](const ElfSection* section) {
        layout.data.resize((layout.data.size() + 15) & ~size_t{15}, 0);
        if (section != nullptr) layout.data.insert(layout.data.end(), section->bytes.begin(), section->bytes.end());
        return section == nullptr ? 0u : section->size;
    };
    dataAreaCodeBytes = append(elf->section(".data_area_text"));
    size_t installStart = (layout.data.size() + 15) & ~size_t{15};
    append(elf->section(".install_text"));
    append(elf->section(".install_rodata"));
    installBytes = static_cast<uint32_t>(layout.data.size() > installStart ? layout.data.size() - installStart : 0);
    if (!writeFile(argv[2], writeMzExecutable(layout))) return fail(std::string("cannot write ") + argv[2]);

    if (argc == 4) {
        LayoutSummary summary{{"code_bytes", text->size},
                              {"data_bytes", data->size},
                              {"entry", elf->entry},
                              {"install_bytes", installBytes},
                              {"data_area_code_bytes", dataAreaCodeBytes}};
        for (const char* name :
             {"__bss_start", "__bss_end", "__heap_start", "__heap_end", "redirectorEntry", "doorPreviousHandler",
              "__install_start", "__install_load", "__install_size", "__data_area_code"}) {
            if (std::optional<uint32_t> value = elf->symbol(name)) summary[name] = *value;
        }
        if (!writeLayoutSummary(argv[3], summary)) return fail(std::string("cannot write ") + argv[3]);
    }
    return 0;
}
