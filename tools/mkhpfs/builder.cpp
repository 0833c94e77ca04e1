/*
 * Builds the disks of a description one after another and gathers their images and manifests into
 * one result, which can then be written to a directory. Names are checked over the whole
 * description before the first disk is built.
 */
#include "mkhpfs/builder.h"

#include <fstream>
#include <set>

#include "mkhpfs/description_parser.h"
#include "mkhpfs/disk_builder.h"
#include "mkhpfs/manifest_json.h"

namespace mkhpfs {

// Walks nested partitions recursively, adding to the caller's set.
static void collectNames(const std::vector<PartitionDescription>& partitions, std::set<std::string>& names)
{
    for (const PartitionDescription& p : partitions) {
        if (!names.insert(p.name).second)
            throw DescriptionError("line " + std::to_string(p.line) + ": the name " + p.name + " is used twice");
        collectNames(p.children, names);
    }
}

BuildResult build(const Description& description)
{
    // Disks and partitions share this one set, so a partition may not take the name of a disk
    // either.
    std::set<std::string> names;
    for (const DiskDescription& disk : description.disks) {
        if (!names.insert(disk.name).second)
            throw DescriptionError("line " + std::to_string(disk.line) + ": the name " + disk.name + " is used twice");
        collectNames(disk.partitions, names);
    }
    BuildResult result;
    for (size_t i = 0; i < description.disks.size(); ++i) {
        // The last argument is the number of volumes earlier disks produced, so this disk's
        // volumes are appended only afterwards.
        BuiltDisk disk =
            buildDisk(description.disks[i], static_cast<int>(i), static_cast<int>(result.manifest.volumes.size()));
        result.images.push_back(std::move(disk.image));
        result.manifest.disks.push_back(std::move(disk.manifest));
        for (VolumeManifest& volume : disk.volumes) result.manifest.volumes.push_back(std::move(volume));
    }
    return result;
}

void writeBuildResult(const BuildResult& result, const std::string& directory)
{
    // Image i and manifest disk i belong together, as build() appends both in the same pass.
    for (size_t i = 0; i < result.images.size(); ++i)
        result.images[i].writeFile(directory + "/" + result.manifest.disks[i].file);
    std::ofstream out(directory + "/manifest.json", std::ios::binary);
    out << manifestToJson(result.manifest);
    // A failed open leaves the stream in a failed state, so this one test covers it too.
    if (!out) throw std::runtime_error("cannot write " + directory + "/manifest.json");
}

}  // namespace mkhpfs
