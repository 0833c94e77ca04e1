// Disks from the image builder for tests of the driver: built from
// description text (or the bundled sample), attached to a simulated PC as
// BIOS disks 80h, 81h, ... with the geometry they were written for, and
// written as image files for sessions under DOS.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "hpfs/volume.h"
#include "mkhpfs/builder.h"
#include "platform/simdos/simulated_pc.h"

namespace testdisks {

// Builds a description; throws on a fault in it.
std::shared_ptr<const mkhpfs::BuildResult> build(const std::string& descriptionText);

// The sample disks (samples/sample.hpfs), built once per process.
std::shared_ptr<const mkhpfs::BuildResult> sample();

// The damaged sample (samples/damaged.hpfs): volumes refused with E01 and
// E02, accepted with warnings, and a disk without a partition table.
std::shared_ptr<const mkhpfs::BuildResult> damagedSample();

// One disk of 16 MB (16 heads, 63 sectors per track) holding one HPFS
// volume made of the given statements (files, dirs, damage, ...).
std::string oneVolumeDisk(const std::string& volumeStatements, const std::string& volumeSettings = "");

// Statements for a directory ACCENTS of several DirectoryNodes: 120 plain
// names as fillers and six names with bytes of 80h and above (code page
// 850: caf\x82.txt, M\x81LLER.TXT, ...), in upper and lower case.
extern const char* const accentedNames;

// A small healthy disk with one HPFS volume and a few files.
std::shared_ptr<const mkhpfs::BuildResult> smallHpfsDisk();

// One 32 MB disk with count small HPFS volumes (primary partitions up to 4,
// then logical ones), named vol1, vol2, ... and labelled VOL1, VOL2, ...;
// built once per count.
std::shared_ptr<const mkhpfs::BuildResult> smallVolumes(size_t count);

// The description of a sparse 10 GB disk (255 heads, 63 sectors per track)
// that crosses cylinder 1023: the volume "low" at sector 63 keeps its
// directories below cylinder 1024 (NEAR.TXT, the directory FAR) and the files
// in FAR past it; the second primary volume "high" starts past it (C/H/S
// start FE FF FF, the true start only in the entry's 32-bit field).
std::string pastCylinder1023DiskDescription();

// Attaches every disk of the build, in order, as the PC's next BIOS disks.
// The disks read the builder's images in place (sparse, never copied); reads
// of the sectors the manifest lists as unreadable fail.
void attach(sim::SimulatedPc& pc, std::shared_ptr<const mkhpfs::BuildResult> built);

// Attaches one image of the builder's kind (for instance a hand-made
// partition table) as the PC's next BIOS disk.
sim::HardDisk& attachImage(sim::SimulatedPc& pc, std::shared_ptr<const mkhpfs::DiskImage> image,
                           sim::DiskGeometry geometry);

// A copy of a build whose images a test may patch (layouts the builder
// cannot make); the manifest stays that of the original.
std::shared_ptr<mkhpfs::BuildResult> copyOf(const mkhpfs::BuildResult& built);

// Writes a little-endian 32-bit value at a byte offset of an image.
void writeLe32(mkhpfs::DiskImage& image, uint64_t byteOffset, uint32_t value);

// The BIOS drive number a disk of the build gets when attach() is the PC's
// first attachment.
uint8_t biosDriveOf(const mkhpfs::BuildResult& built, size_t diskIndex);

// The location of volume volumeIndex of the build on the PC, as discovery
// would compute it (attach() must have been the PC's first attachment).
DiskLocation locationOf(const mkhpfs::BuildResult& built, size_t volumeIndex);

// Writes disk diskIndex of the build as an image file.
void writeImage(const mkhpfs::BuildResult& built, size_t diskIndex, const std::string& path);

}  // namespace testdisks
