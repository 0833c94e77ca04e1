/*
 * Loads the sample description and builds it on first use, after which callers share the one
 * read-only result. FAT partitions are turned into raw ones beforehand when no mkfs.fat is found,
 * so the build does not depend on that tool.
 */
#include "sample_disks.h"

#include <vector>

#include "mkhpfs/description_parser.h"
#include "mkhpfs/fat_format.h"

namespace samples {
namespace {

void unformatFat(std::vector<mkhpfs::PartitionDescription>& partitions)
{
    for (mkhpfs::PartitionDescription& p : partitions) {
        if (p.kind == mkhpfs::PartitionKind::fat) p.kind = mkhpfs::PartitionKind::raw;
        // Partitions nested inside another one need the same change.
        unformatFat(p.children);
    }
}

}  // namespace

mkhpfs::Description sampleDescription()
{
    mkhpfs::Description description = mkhpfs::loadDescription(MORVANE_SAMPLES_DIR "/sample.hpfs");
    if (mkhpfs::findMkfsFat().empty())
        for (mkhpfs::DiskDescription& disk : description.disks) unformatFat(disk.partitions);
    return description;
}

std::shared_ptr<const mkhpfs::BuildResult> sample()
{
    static const std::shared_ptr<const mkhpfs::BuildResult> built =
        std::make_shared<const mkhpfs::BuildResult>(mkhpfs::build(sampleDescription()));
    return built;
}

}  // namespace samples
