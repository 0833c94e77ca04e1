// A builder volume mounted on a fresh simulated PC, for tests that drive the
// volume reader directly: its record, its manifest, and the BIOS calls and
// error lines since the last reset. A reset also empties the sector cache
// and forgets the directory the last path lookup passed through, so that
// what follows it reads as a fresh installation does.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "disk/sector_cache.h"
#include "hpfs/path_memo.h"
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
        emptySectorCache();
        forgetPathMemo();
    }

private:
    sim::SimulatedPc pc_;
    std::shared_ptr<const mkhpfs::BuildResult> built_;
    size_t index_;
    VolumeRecord volume_{};
    bool mounted_ = false;
};

// A 32-bit value written over a volume's bytes, at a byte offset of a sector.
struct Patch {
    uint32_t volumeSector;
    uint32_t offset;
    uint32_t value;
};

// A copy of the build with volume volumeIndex patched, for damage the
// builder's flags do not make.
inline std::shared_ptr<const mkhpfs::BuildResult> patchedCopy(const mkhpfs::BuildResult& built,
                                                              const std::vector<Patch>& patches,
                                                              size_t volumeIndex = 0)
{
    auto copy = std::make_shared<mkhpfs::BuildResult>(built);
    const mkhpfs::VolumeManifest& volume = copy->manifest.volumes.at(volumeIndex);
    for (const Patch& p : patches) {
        uint8_t bytes[4] = {static_cast<uint8_t>(p.value), static_cast<uint8_t>(p.value >> 8),
                            static_cast<uint8_t>(p.value >> 16), static_cast<uint8_t>(p.value >> 24)};
        uint64_t at = (volume.start + p.volumeSector) * 512 + p.offset;
        copy->images.at(static_cast<size_t>(volume.disk)).writeBytes(at, bytes, 4);
    }
    return copy;
}

// Checks that every BIOS read of the log lay inside the volume.
inline void expectNoReadOutside(MountedVolume& v)
{
    uint32_t first = v.volume().location.startSector, end = first + v.volume().sectorCount;
    for (const sim::DiskCall& call : v.reads())
        EXPECT_TRUE(call.sector >= first && call.sector + call.count <= end) << call;
}

}  // namespace testdisks
