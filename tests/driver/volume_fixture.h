// One volume of a builder disk, mounted on a fresh simulated PC, for the
// tests of what comes after mounting (free space, node loaders, entries).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "hpfs/volume.h"
#include "platform/host/program_runner.h"
#include "test_disks.h"

struct VolumeOnPc {
    std::shared_ptr<const mkhpfs::BuildResult> built;
    sim::SimulatedPc pc;
    size_t index;
    VolumeRecord record{};
    bool accepted = false;

    // The label bytes are set to labelFill before mounting.
    explicit VolumeOnPc(std::shared_ptr<const mkhpfs::BuildResult> b, size_t volumeIndex = 0, uint8_t labelFill = 0)
        : built(std::move(b)), index(volumeIndex)
    {
        testdisks::attach(pc, built);
        sim::prepareProgram(pc);
        std::fill(std::begin(record.label), std::end(record.label), labelFill);
        record.location = testdisks::locationOf(*built, index);
        accepted = mountVolume(record);
    }
    const mkhpfs::VolumeManifest& volume() const { return built->manifest.volumes.at(index); }
    const DiskLocation& location() const { return record.location; }
    std::string output() { return pc.standardOutput().text(); }
    std::string console() { return pc.console().text(); }
    // Absolute sector of a volume sector, as the disk log shows it.
    uint32_t absolute(uint32_t sector) const { return static_cast<uint32_t>(volume().start + sector); }
};

inline std::shared_ptr<const mkhpfs::BuildResult> volumeWith(const std::string& statements,
                                                             const std::string& settings = "")
{
    return testdisks::build(testdisks::oneVolumeDisk(statements, settings));
}
