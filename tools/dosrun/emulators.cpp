/*
 * Maps an emulator's id to a static row whose run pointer starts the machine, and derives disk
 * geometry and link paths for the run functions.
 */
#include "emulators.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace dosrun {

const EmulatorKind& emulatorKind(Emulator id)
{
    // DOSBox's imgmount takes two hard disks (its drives 2 and 3), and no
    // emulator but QEMU can make chosen sectors fail.
    static const EmulatorKind kinds[] = {
        {Emulator::qemu, "QEMU", {"qemu-system-i386"}, 4, true, runQemu},
        {Emulator::bochs, "Bochs", {"bochs"}, 4, false, runBochs},
        {Emulator::dosbox, "DOSBox", {"dosbox"}, 2, false, runDosbox},
    };
    for (const EmulatorKind& kind : kinds)
        if (kind.id == id) return kind;
    return kinds[0];
}

Geometry geometryOf(const HardDisk& disk, uint32_t mostHeads)
{
    if (disk.cylinders != 0) return {disk.cylinders, disk.heads, disk.sectorsPerTrack};
    std::error_code failed;
    uintmax_t bytes = fs::file_size(disk.imagePath, failed);
    if (failed) bytes = 0;
    // 1 GiB would need 2080 cylinders at 16 heads, so mostHeads 255 brings it to 130; a partial
    // last cylinder is dropped.
    uint32_t heads = bytes / (16u * 63u * 512u) > 1024 ? mostHeads : 16;
    return {static_cast<uint32_t>(bytes / (heads * 63u * 512u)), heads, 63};
}

std::string linkInWork(const std::string& imagePath, const std::string& work, const std::string& name)
{
    std::string link = work + "/" + name;
    std::error_code ignored;
    fs::remove(link, ignored);
    // The target is made absolute because a relative one would be resolved from the link's own
    // folder.
    fs::create_symlink(fs::absolute(imagePath), link, ignored);
    return link;
}

}  // namespace dosrun
