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

    MzLayout layout;
    layout.entryOffset = static_cast<uint16_t>(elf->entry);
    layout.code = text->bytes;
    layout.data = data->bytes;
    if (!writeFile(argv[2], writeMzExecutable(layout))) return fail(std::string("cannot write ") + argv[2]);

    if (argc == 4) {
        LayoutSummary summary{{"code_bytes", text->size}, {"data_bytes", data->size}, {"entry", elf->entry}};
        for (const char* name : {"__bss_start", "__bss_end", "__heap_start", "__heap_end", "redirectorEntry",
                                 "doorPreviousHandler"}) {
            if (std::optional<uint32_t> value = elf->symbol(name)) summary[name] = *value;
        }
        if (!writeLayoutSummary(argv[3], summary)) return fail(std::string("cannot write ") + argv[3]);
    }
    return 0;
}
