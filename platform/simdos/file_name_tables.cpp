/*
 * Builds the 128-entry tables for the bytes from 80h up and folds names through them; the FreeDOS
 * table starts as the identity and overwrites its first 38 entries.
 */
#include "platform/simdos/file_name_tables.h"

namespace sim {

FileNameTable freeDosFileNameTable()
{
    FileNameTable table = identityFileNameTable();
    // 80h to A5h; the rest stand for themselves.
    const uint8_t changed[] = {
        0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,  // 80h-8Fh
        0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 90h-9Fh
        0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,                                                              // A0h-A5h
    };
    for (size_t i = 0; i < sizeof changed; ++i) table[i] = changed[i];
    return table;
}

FileNameTable identityFileNameTable()
{
    FileNameTable table{};
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(0x80 + i);
    return table;
}

std::string upperCasedThrough(const FileNameTable& table, const std::string& name)
{
    std::string folded = name;
    for (char& c : folded) {
        // Where char is signed, 81h would be negative, fail the test below and miss the table. As
        // an unsigned byte it reads table[1], since entry 0 stands for 80h.
        const uint8_t byte = static_cast<uint8_t>(c);
        if (byte >= 0x80)
            c = static_cast<char>(table[byte - 0x80]);
        else if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 0x20);
    }
    return folded;
}

}  // namespace sim
