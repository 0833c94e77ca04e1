// A builder volume mounted on a fresh simulated PC, for tests that drive the
// volume reader directly: its record, its manifest, and the BIOS calls and
// error lines since the last reset.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hpfs/volume.h"
#include "platform/heap.h"
#include "platform/host/program_runner.h"
#include "test_disks.h"

namespace testdisks {

class MountedVolume {
public:
    explicit MountedVolume(std::shared_ptr<const mkhpfs::BuildResult> built, size_t volumeIndex = 0)
        : built_(std::move(built)), index_(volumeIndex)
    {
        attach(pc_, built_);
        sim::prepareProgram(pc_);
        volume_.location = locationOf(*built_, index_);
        mounted_ = mountVolume(volume_);
        resetLogs();
    }

    bool mounted() const { return mounted_; }
    const VolumeRecord& volume() const { return volume_; }
    sim::SimulatedPc& pc() { return pc_; }
    const mkhpfs::VolumeManifest& manifest() const { return built_->manifest.volumes.at(index_); }

    // A BIOS read of count sectors at a sector of this volume.
    sim::DiskCall read(uint32_t volumeSector, uint16_t count) const
    {
        return sim::DiskCall::read(volume_.location.biosDrive, volume_.location.startSector + volumeSector, count);
    }
    std::vector<sim::DiskCall> reads() { return pc_.disks().reads(); }
    std::vector<std::string> errorLines() { return pc_.console().lines(); }
    void resetLogs()
    {
        pc_.disks().resetLog();
        pc_.console().clear();
    }

private:
    sim::SimulatedPc pc_;
    std::shared_ptr<const mkhpfs::BuildResult> built_;
    size_t index_;
    VolumeRecord volume_{};
    bool mounted_ = false;
};

}  // namespace testdisks
