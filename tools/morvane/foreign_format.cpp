#include "foreign_format.h"

#include <cstring>

namespace morvane {
namespace {

bool startsWith(const uint8_t* bytes, const char* magic, size_t length)
{
    return std::memcmp(bytes, magic, length) == 0;
}

std::string rawConversion(const char* what)
{
    return std::string(what) + ", not a raw disk image: convert it with `qemu-img convert -O raw` first";
}

// A boot sector with a FAT BIOS parameter block: a jump, 512 bytes per
// sector, a power of two sectors per cluster, FATs, and the file system
// name where FAT12/16 or FAT32 keep it.
bool isFatBootSector(const uint8_t* s)
{
    bool jump = s[0] == 0xEB || s[0] == 0xE9;
    bool sectorSize = s[11] == 0x00 && s[12] == 0x02;
    uint8_t cluster = s[13];
    bool clusterSize = cluster != 0 && (cluster & (cluster - 1)) == 0;
    bool fats = s[16] == 1 || s[16] == 2;
    bool named = std::memcmp(s + 54, "FAT", 3) == 0 || std::memcmp(s + 82, "FAT32", 5) == 0;
    return jump && sectorSize && clusterSize && fats && named;
}

}  // namespace

std::string foreignFormat(const uint8_t* bytes, size_t count)
{
    // Short files are looked at as a sector padded with zeros.
    uint8_t s[512] = {};
    std::memcpy(s, bytes, count < sizeof s ? count : sizeof s);
    if (startsWith(s,
                   "\xFD"
                   "7zXZ\0",
                   6))
        return "an xz-compressed file: unpack it with `xz -d` first";
    if (startsWith(s, "\x1F\x8B", 2)) return "a gzip-compressed file: unpack it with `gzip -d` first";
    if (startsWith(s, "QFI\xFB", 4)) return rawConversion("a qcow2 image");
    if (startsWith(s, "conectix", 8)) return rawConversion("a dynamic VHD image");
    if (startsWith(s, "KDMV", 4) || startsWith(s, "COWD", 4) || startsWith(s, "# Disk DescriptorFile", 21))
        return rawConversion("a VMDK image");
    if (startsWith(s + 64, "\x7F\x10\xDA\xBE", 4)) return rawConversion("a VirtualBox VDI image");
    if (isFatBootSector(s))
        return "a FAT file system without a partition table (a floppy image?), which holds no HPFS volume; "
               "mtools reads it";
    return "";
}

}  // namespace morvane
