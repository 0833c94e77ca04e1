// The simulated PC the tool runs the driver on: the images attached as BIOS
// hard disks 80h, 81h, ... with the geometry of their partition tables, a
// freshly loaded program (heap, DOS standard output), and discovery run over
// every disk as MORVANE.EXE runs it. What discovery printed is kept per disk
// and per partition; the mounted volumes get the drive letters MORVANE.EXE
// would give them.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery_report.h"
#include "geometry.h"
#include "hpfs/volume.h"
#include "mapped_image.h"
#include "partition_map.h"
#include "platform/simdos/simulated_pc.h"

namespace morvane {

struct Disk {
    const MappedImage* image;  // owned by the simulated disk
    PartitionMap map;
    GeometryChoice geometry;
    uint8_t biosDrive;
    std::string discoveryText;              // what discovery printed for this disk, line breaks as LF
    std::vector<std::string> diskMessages;  // no partition table, too many partitions
    std::vector<std::string> screenLines;   // resident error lines written meanwhile
};

// An HPFS partition that discovery met, mounted or not.
struct FoundPartition {
    size_t disk;
    uint32_t start;
    std::vector<std::string> messages;  // the mount errors and warnings, as printed
    int volume;                         // index into volumes(), or -1 when not mounted
};

struct Volume {
    size_t number;  // from 1, in discovery order
    char letter;    // 0 when the letters run out
    size_t disk;
    VolumeRecord* record;
    std::string label;                  // the label's significant bytes, in the volume's code page
    std::vector<std::string> warnings;  // the mount warnings, as printed
    uint16_t codePage;                  // of the volume's first code page table; 850 when unreadable
};

class Machine {
public:
    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Opens each image and attaches it. False with "PATH: reason" in error.
    bool attachImages(const std::vector<std::string>& paths, const std::optional<Geometry>& geometry,
                      std::string& error);

    // Discovery and mounting over every disk attached.
    void discover();

    const std::vector<Disk>& disks() const { return disks_; }
    const std::vector<FoundPartition>& found() const { return found_; }
    std::vector<Volume>& volumes() { return volumes_; }
    sim::SimulatedPc& pc() { return pc_; }

    // The resident error lines written since the last call.
    std::vector<std::string> takeScreenLines();

private:
    void discoverDisk(Disk& disk);
    void mountBareVolume(Disk& disk);
    void pairVolumes();

    sim::SimulatedPc pc_;
    std::vector<Disk> disks_;
    std::vector<FoundPartition> found_;
    std::vector<Volume> volumes_;
    size_t screenLinesTaken_ = 0;
};

}  // namespace morvane
