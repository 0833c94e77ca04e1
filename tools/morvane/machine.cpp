/*
 * Attaches disk images to the simulated PC, runs the driver's discovery and mounting over them,
 * and keeps what came out per disk, partition and volume. attachImages must come before discover,
 * which takes the disks in order and then pairs the mounted records with the partitions met.
 * volumeTable and volumeCount are shared with the driver code, and each Volume points into that
 * table. Output is assigned to a disk by noting the length of the text and screen lines before its
 * turn and taking what was added.
 */
#include "machine.h"

#include "dos_drives.h"
#include "hpfs/records.h"
#include "hpfs/system_blocks.h"
#include "installer/discovery.h"
#include "platform/host/text_capture.h"
#include "platform/owned_block.h"
#include "platform/simdos/program_runner.h"

namespace morvane {
namespace {

constexpr uint16_t defaultCodePage = 850;

// The code page of the volume's first code page table, through the spare
// block's pointer to the code page directory.
uint16_t codePageOf(const VolumeRecord& volume)
{
    VolumeSector directorySector = nullNode();
    {
        OwnedBlock<SpareBlock> spare(
            static_cast<SpareBlock*>(loadSectors(volume.location, spareBlockSector(), sectors(1))));
        if (!spare) return defaultCodePage;
        directorySector = spare->codePageDirectory;
    }  // the spare block goes back before the directory is read
    // The sector number comes from the disk, so it must lie inside the volume before it is read.
    if (directorySector == nullNode() || directorySector >= volumeEnd(volume)) return defaultCodePage;
    OwnedBlock<CodePageDirectory> directory(
        static_cast<CodePageDirectory*>(loadSectors(volume.location, directorySector, sectors(1))));
    if (!directory) return defaultCodePage;
    uint16_t codePage = defaultCodePage;
    if (directory->signature == codePageDirectorySignature && directory->count > 0) codePage = directory->firstCodePage;
    return codePage == 0 ? defaultCodePage : codePage;
}

}  // namespace

Machine::Machine() = default;

// Stops at the first image that fails; those before it stay attached and listed in disks_.
bool Machine::attachImages(const std::vector<std::string>& paths, const std::optional<Geometry>& geometry,
                           std::string& error)
{
    for (const std::string& path : paths) {
        std::string reason;
        std::unique_ptr<MappedImage> image = MappedImage::open(path, reason);
        if (!image) {
            error = path + ": " + reason;
            return false;
        }
        // The raw pointer is taken before the image is moved into the simulated disk below; the
        // move hands over ownership but leaves the object where it is. The drive number 0 holds
        // only until attach() returns the real one.
        Disk disk{image.get(), readPartitionMap(*image), {}, 0, {}, {}, {}};
        disk.geometry = chooseGeometry(disk.map, geometry);
        const Geometry& g = disk.geometry.geometry;
        disk.biosDrive = pc_.disks().attach(std::move(image), {g.sectorsPerTrack, g.heads}).drive();
        disks_.push_back(std::move(disk));
    }
    return true;
}

void Machine::discover()
{
    sim::prepareProgram(pc_);
    for (Disk& disk : disks_) discoverDisk(disk);
    pairVolumes();
    // Drops the lines written during discovery, which each disk already keeps in screenLines, so
    // that the next caller gets only newer ones.
    takeScreenLines();
}

// As findVolumes does for each disk, or a direct mount for a volume that
// has no partition table around it.
void Machine::discoverDisk(Disk& disk)
{
    size_t outputBefore = pc_.standardOutput().text().size();
    size_t screenBefore = pc_.console().lines().size();
    // Works only because disk is an element of disks_ itself; a copy would give a meaningless
    // index.
    size_t diskIndex = static_cast<size_t>(&disk - disks_.data());
    if (disk.map.layout == ImageLayout::bareVolume) {
        mountBareVolume(disk);
    } else {
        DiskLocation location{};
        if (getDiskGeometry(disk.biosDrive, location)) scanPartitionTable(location);
    }
    std::string text = pc_.standardOutput().text().substr(outputBefore);
    disk.discoveryText = sim::withoutCarriageReturns(text);
    std::vector<std::string> screen = pc_.console().lines();
    disk.screenLines.assign(screen.begin() + static_cast<std::ptrdiff_t>(screenBefore), screen.end());
    // mountBareVolume has already added its entry to found_, and there is no partition scan output
    // to parse.
    if (disk.map.layout == ImageLayout::bareVolume) return;
    DiscoveryReport report = readDiscoveryOutput(text);
    disk.diskMessages = report.diskMessages;
    for (PartitionMessages& p : report.partitions) found_.push_back(FoundPartition{diskIndex, p.start, p.messages, -1});
}

void Machine::mountBareVolume(Disk& disk)
{
    size_t outputBefore = pc_.standardOutput().text().size();
    size_t diskIndex = static_cast<size_t>(&disk - disks_.data());
    if (volumeCount < volumeTableSize) {
        VolumeRecord& record = volumeTable[volumeCount];
        // volumeCount moves on only after a successful mount, so this slot may still hold what a
        // refused volume left in it.
        record = VolumeRecord{};
        // The geometry and the extended reads as the BIOS reports them.
        if (getDiskGeometry(disk.biosDrive, record.location) && mountVolume(record)) ++volumeCount;
    }
    std::string text = pc_.standardOutput().text().substr(outputBefore);
    // Recorded even when the mount failed or the table was full, so the messages are not lost;
    // volume stays -1 until pairVolumes finds a record.
    found_.push_back(FoundPartition{diskIndex, 0, nonEmptyLines(text), -1});
}

// Discovery fills volumeTable in the order it meets the partitions, refused
// ones leaving no record: the records pair with the partitions found in turn.
void Machine::pairVolumes()
{
    std::vector<PartitionMap> maps;
    for (const Disk& disk : disks_) maps.push_back(disk.map);
    size_t dosDrives = dosDriveCount(maps);
    uint16_t next = 0;
    for (FoundPartition& partition : found_) {
        if (next >= volumeCount) break;
        const DiskLocation& location = volumeTable[next].location;
        // A partition without a record is passed over and next stays put. If the first of two was
        // refused, record 0 fails to match it, then matches the second, which becomes volume
        // number 1.
        if (location.biosDrive != disks_[partition.disk].biosDrive || location.startSector != partition.start) continue;
        partition.volume = next;
        VolumeRecord& record = volumeTable[next];
        Volume volume{
            next + 1u,         driveLetterFor(next, dosDrives), partition.disk, &record, {}, partition.messages,
            codePageOf(record)};
        // The length is given explicitly, so the label needs no terminating NUL.
        volume.label.assign(reinterpret_cast<const char*>(record.label), record.labelLength);
        volumes_.push_back(volume);
        ++next;
    }
}

std::vector<std::string> Machine::takeScreenLines()
{
    std::vector<std::string> lines = pc_.console().lines();
    // Relies on the console's list only growing; were it shorter than screenLinesTaken_, the start
    // would lie past the end.
    std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(screenLinesTaken_), lines.end());
    screenLinesTaken_ = lines.size();
    return fresh;
}

}  // namespace morvane
