// A builder disk on a fresh simulated PC with one of its HPFS volumes (or
// every one) mounted into a record of its own, for the tests that drive the
// volume reader directly: the records, their manifests, the BIOS calls and
// the screen since the last reset. The sectors the manifest marks unreadable
// fail. When it goes, it checks that the heap holds no block and that no
// release went wrong: every test that uses it checks the heap balance.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "disk/sector_cache.h"
#include "hpfs/path_memo.h"
#include "hpfs/records.h"
#include "hpfs/volume.h"
#include "platform/heap.h"
#include "platform/simdos/program_runner.h"
#include "test_disks.h"

namespace testdisks {

// Whether the calls and lines of the mount stay in the logs, or the logs
// start empty after it.
enum class MountLogs { cleared, kept };

class MountedVolume {
public:
    // Mounts every volume of the build, each into its own record; throws when
    // one is refused.
    static constexpr size_t allVolumes = static_cast<size_t>(-1);

    // Mounts volume volumeIndex (or allVolumes), its label bytes set to
    // labelFill before mounting.
    explicit MountedVolume(std::shared_ptr<const mkhpfs::BuildResult> built, size_t volumeIndex = 0,
                           MountLogs logs = MountLogs::cleared, uint8_t labelFill = 0)
        : built_(std::move(built)),
          index_(volumeIndex == allVolumes ? 0 : volumeIndex),
          records_(built_->manifest.volumes.size())
    {
        attach(pc_, built_);
        sim::prepareProgram(pc_);
        for (size_t i = 0; i < records_.size(); ++i) {
            if (volumeIndex != allVolumes && i != volumeIndex) continue;
            VolumeRecord& record = records_[i];
            std::fill(std::begin(record.label), std::end(record.label), labelFill);
            record.location = locationOf(*built_, i);
            mounted_ = mountVolume(record);
            if (!mounted_ && volumeIndex == allVolumes)
                throw std::runtime_error("volume not mounted: " + built_->manifest.volumes[i].name);
        }
        if (logs == MountLogs::cleared) resetLogs();
    }
    ~MountedVolume()
    {
        EXPECT_EQ(heap::liveBlockCount(), 0) << "blocks left on the heap";
        EXPECT_EQ(heap::releaseErrorCount(), 0) << "a release of something that was no live block";
    }
    MountedVolume(const MountedVolume&) = delete;
    MountedVolume& operator=(const MountedVolume&) = delete;

    // Whether the volume (with allVolumes: the last one) was accepted.
    bool mounted() const { return mounted_; }
    VolumeRecord& volume() { return records_.at(index_); }
    const VolumeRecord& volume() const { return records_.at(index_); }
    VolumeRecord& volume(size_t index) { return records_.at(index); }
    const DiskLocation& location() const { return volume().location; }
    const mkhpfs::VolumeManifest& manifest(size_t index) const { return built_->manifest.volumes.at(index); }
    const mkhpfs::VolumeManifest& manifest() const { return manifest(index_); }
    const mkhpfs::DirectoryRecord& directory(const std::string& path, size_t volumeIndex = 0) const
    {
        const mkhpfs::DirectoryRecord* record = manifest(volumeIndex).directory(path);
        if (record == nullptr) throw std::runtime_error("no directory " + path);
        return *record;
    }
    sim::SimulatedPc& pc() { return pc_; }

    // What was printed since the last reset: on standard output, and the
    // resident lines on the screen.
    std::string output() { return pc_.standardOutput().text(); }
    std::string console() { return pc_.console().text(); }

    // Absolute sector of a volume sector, as the disk log shows it.
    uint32_t absolute(uint32_t volumeSector) const { return static_cast<uint32_t>(manifest().start + volumeSector); }
    // A BIOS read of count sectors at a sector of this volume.
    sim::DiskCall read(uint32_t volumeSector, uint16_t count) const
    {
        return sim::DiskCall::read(location().biosDrive, location().startSector + volumeSector, count);
    }
    // The BIOS read calls since the last reset, and those of a whole
    // DirectoryNode (4 sectors).
    std::vector<sim::DiskCall> reads() { return pc_.disks().reads(); }
    size_t biosReads() { return pc_.disks().reads().size(); }
    size_t nodeReads()
    {
        size_t count = 0;
        for (const sim::DiskCall& call : pc_.disks().reads()) count += call.count == directoryNodeSectors ? 1 : 0;
        return count;
    }
    // The resident error lines since the last reset.
    std::vector<std::string> errorLines() { return pc_.console().lines(); }
    // Empties the disk log alone, or every log. Emptying every log also
    // empties the sector cache and forgets the directory the last path
    // lookup passed through, so that what follows reads as a fresh
    // installation does.
    void resetReads() { pc_.disks().resetLog(); }
    void resetLogs()
    {
        pc_.disks().resetLog();
        pc_.console().clear();
        pc_.standardOutput().clear();
        emptySectorCache();
        forgetPathMemo();
    }

private:
    sim::SimulatedPc pc_;
    std::shared_ptr<const mkhpfs::BuildResult> built_;
    size_t index_;
    std::vector<VolumeRecord> records_;
    bool mounted_ = false;
};

// A disk of one HPFS volume made of the given statements.
inline std::shared_ptr<const mkhpfs::BuildResult> volumeWith(const std::string& statements,
                                                             const std::string& settings = "")
{
    return build(oneVolumeDisk(statements, settings));
}

// A 32-bit value written over a volume's bytes, at a byte offset of a sector.
struct Patch {
    uint32_t volumeSector;
    uint32_t offset;
    uint32_t value;
};

// A copy of the build with volume volumeIndex patched, for damage the
// builder's flags do not make.
inline std::shared_ptr<const mkhpfs::BuildResult> patchedCopy(const mkhpfs::BuildResult& built,
                                                              const std::vector<Patch>& patches, size_t volumeIndex = 0)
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
