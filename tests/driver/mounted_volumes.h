// A builder disk set on a freshly loaded simulated PC with every HPFS volume
// of it mounted into a record of its own, the sectors the manifest marks
// unreadable failing, and the helpers the directory tests share: entry
// names as strings, the manifest's expected walk, and disk-read counts.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hpfs/records.h"
#include "hpfs/volume.h"
#include "mkhpfs/manifest.h"
#include "mkhpfs/names.h"
#include "platform/host/program_runner.h"
#include "test_disks.h"

namespace dirtest {

class MountedVolumes {
public:
    explicit MountedVolumes(std::shared_ptr<const mkhpfs::BuildResult> built) : built_(std::move(built))
    {
        testdisks::attach(pc_, built_);
        for (size_t d = 0; d < built_->manifest.disks.size(); ++d)
            for (uint64_t sector : built_->manifest.disks[d].unreadableSectors)
                pc_.disks().disk(testdisks::biosDriveOf(*built_, d)).failReadsAt(static_cast<uint32_t>(sector));
        sim::prepareProgram(pc_);
        for (size_t i = 0; i < built_->manifest.volumes.size(); ++i) {
            VolumeRecord record{};
            record.location = testdisks::locationOf(*built_, i);
            if (!mountVolume(record))
                throw std::runtime_error("volume not mounted: " + built_->manifest.volumes[i].name);
            records_.push_back(record);
        }
        pc_.disks().resetLog();
        pc_.standardOutput().clear();
    }

    sim::SimulatedPc& pc() { return pc_; }
    VolumeRecord& volume(size_t index = 0) { return records_.at(index); }
    const mkhpfs::VolumeManifest& manifest(size_t index = 0) const { return built_->manifest.volumes.at(index); }
    const mkhpfs::DirectoryRecord& directory(const std::string& path, size_t volumeIndex = 0) const
    {
        const mkhpfs::DirectoryRecord* record = manifest(volumeIndex).directory(path);
        if (record == nullptr) throw std::runtime_error("no directory " + path);
        return *record;
    }

    // DirectoryNode reads (4 sectors) and BIOS read calls since the last reset.
    size_t nodeReads()
    {
        size_t count = 0;
        for (const sim::DiskCall& call : pc_.disks().reads()) count += call.count == directoryNodeSectors ? 1 : 0;
        return count;
    }
    size_t biosReads() { return pc_.disks().reads().size(); }
    void resetCounts() { pc_.disks().resetLog(); }

private:
    std::shared_ptr<const mkhpfs::BuildResult> built_;
    sim::SimulatedPc pc_;
    std::vector<VolumeRecord> records_;
};

inline std::string nameOf(const DirEntry& entry)
{
    return std::string(reinterpret_cast<const char*>(entry.name()), entry.nameLength);
}

// The entries a walk of the directory reaches, in walk order: those that
// have a 16-bit position.
inline std::vector<std::string> reachableNames(const mkhpfs::DirectoryRecord& directory)
{
    std::vector<std::string> names;
    for (const mkhpfs::ListingRecord& entry : directory.listing)
        if (entry.position) names.push_back(entry.name);
    return names;
}

inline size_t unreachableCount(const mkhpfs::DirectoryRecord& directory)
{
    size_t count = 0;
    for (const mkhpfs::ListingRecord& entry : directory.listing) count += entry.position ? 0 : 1;
    return count;
}

inline const mkhpfs::ListingRecord* listingEntryAt(const mkhpfs::DirectoryRecord& directory,
                                                   const std::vector<int>& digits)
{
    for (const mkhpfs::ListingRecord& entry : directory.listing)
        if (entry.digits == digits) return &entry;
    return nullptr;
}

}  // namespace dirtest
