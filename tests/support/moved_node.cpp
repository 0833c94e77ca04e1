/*
 * Moves a directory's only node to another sector in a copy of a build, leaving the build passed
 * in as it was. The target is checked against the manifest's extents before anything is written;
 * then the node, its self pointer, the FileNode's pointer and the manifest record are changed
 * together, so that image and manifest agree.
 */
#include "moved_node.h"

#include <stdexcept>
#include <vector>

#include "test_disks.h"

namespace testdisks {
namespace {

constexpr uint64_t sectorBytes = 512;
constexpr uint32_t nodeSectors = 4;
constexpr uint64_t selfOffset = 16;      // in a DirectoryNode
constexpr uint64_t rootNodeOffset = 72;  // in a directory's FileNode: its first run's disk sector

// Tests all four sectors for overlap with each extent. For sector 100, an extent starting at 103
// is a clash and one starting at 104 is not. The node may end exactly at the volume's end.
bool isFree(const mkhpfs::VolumeManifest& volume, uint32_t sector)
{
    for (const mkhpfs::Extent& extent : volume.extents)
        if (sector + nodeSectors > extent.start && sector < extent.start + extent.count) return false;
    return sector + nodeSectors <= volume.sectorCount;
}

}  // namespace

std::shared_ptr<mkhpfs::BuildResult> withDirectoryNodeAt(const mkhpfs::BuildResult& built, size_t volumeIndex,
                                                         const std::string& path, uint32_t sector)
{
    std::shared_ptr<mkhpfs::BuildResult> copy = copyOf(built);
    mkhpfs::VolumeManifest& volume = copy->manifest.volumes.at(volumeIndex);
    mkhpfs::DirectoryRecord* directory = nullptr;
    for (mkhpfs::DirectoryRecord& d : volume.directories)
        if (d.path == path) directory = &d;
    if (directory == nullptr || directory->levels != 1) throw std::invalid_argument("no one-node directory " + path);
    if (!isFree(volume, sector)) throw std::invalid_argument("sector " + std::to_string(sector) + " is in use");
    mkhpfs::DiskImage& image = copy->images.at(static_cast<size_t>(volume.disk));
    const uint64_t base = volume.start * sectorBytes;
    std::vector<uint8_t> node(nodeSectors * sectorBytes);
    image.readBytes(base + directory->rootNode * sectorBytes, node.data(), node.size());
    image.writeBytes(base + uint64_t{sector} * sectorBytes, node.data(), node.size());
    // Must follow the copy of the node, which carries the old self pointer.
    writeLe32(image, base + uint64_t{sector} * sectorBytes + selfOffset, sector);
    writeLe32(image, base + uint64_t{directory->fileNode} * sectorBytes + rootNodeOffset, sector);
    directory->rootNode = sector;
    return copy;
}

}  // namespace testdisks
