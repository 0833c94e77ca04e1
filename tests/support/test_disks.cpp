/*
 * Builds test disks from description text or sample files and puts them on a simulated PC. A build
 * holds the images and the manifest together: attach gives each image to the BIOS as a disk with
 * the manifest's geometry and bad sectors, and locationOf takes a volume's place from the same
 * manifest. Builds kept in static variables are shared between tests as const, so a test that
 * wants damage patches its own copy from copyOf.
 */
#include "test_disks.h"

#include <map>

#include "mkhpfs/description_parser.h"
#include "sample_disks.h"

namespace testdisks {
namespace {

// A BIOS disk that reads a builder image in place.
class BuiltImage : public sim::DiskImage {
public:
    explicit BuiltImage(std::shared_ptr<const mkhpfs::DiskImage> image) : image_(std::move(image)) {}
    uint32_t sectorCount() const override { return static_cast<uint32_t>(image_->sectorCount()); }
    void readSector(uint32_t lba, uint8_t* destination) const override { image_->readSectors(lba, destination, 1); }

private:
    // Shared ownership keeps the image alive for as long as the simulated disk reads from it.
    std::shared_ptr<const mkhpfs::DiskImage> image_;
};

}  // namespace

std::shared_ptr<const mkhpfs::BuildResult> build(const std::string& descriptionText)
{
    return std::make_shared<const mkhpfs::BuildResult>(
        mkhpfs::build(mkhpfs::parseDescription(descriptionText, "test")));
}

std::shared_ptr<const mkhpfs::BuildResult> sample() { return samples::sample(); }

std::shared_ptr<const mkhpfs::BuildResult> damagedSample()
{
    static std::shared_ptr<const mkhpfs::BuildResult> built = std::make_shared<const mkhpfs::BuildResult>(
        mkhpfs::build(mkhpfs::loadDescription(MORVANE_SAMPLES_DIR "/damaged.hpfs")));
    return built;
}

// A raw string, so an escape such as \x82 reaches the description parser as four characters and is
// not turned into a byte by the C++ compiler.
const char* const accentedNames = R"(
    files ACCENTS/F%03d.TXT count=60 size=10..200 content=text seed=20
    files ACCENTS/R%03d.TXT count=60 size=10..200 content=text seed=21
    file "ACCENTS/caf\x82.txt" size=120 content=text
    file "ACCENTS/M\x81LLER.TXT" size=130 content=text
    file "ACCENTS/\x81ber.txt" size=140 content=text
    file "ACCENTS/\x82t\x82.doc" size=150 content=text
    file "ACCENTS/\x90TAGE.TXT" size=160 content=text
    file "ACCENTS/gar\x87on.txt" size=170 content=text)";

std::string oneVolumeDisk(const std::string& volumeStatements, const std::string& volumeSettings)
{
    // The settings go on the partition line, before the brace, and the statements inside it;
    // swapping the two arguments gives a description of a different shape.
    return "disk d size=16M heads=16 spt=63 {\n  partition hpfs name=v " + volumeSettings + " {\n" + volumeStatements +
           "\n  }\n}\n";
}

std::shared_ptr<const mkhpfs::BuildResult> smallHpfsDisk()
{
    static std::shared_ptr<const mkhpfs::BuildResult> built = build(oneVolumeDisk(
        "    file README.TXT size=700 content=text\n    dir SUB\n    file SUB/DATA.BIN size=3000", "label=SMALL"));
    return built;
}

// The from= value of FAR/ONE.BIN is 16450560 less 63, the sector where "low" starts. It puts that
// file's data at the cylinder boundary, while "low" itself begins well below it. A change to the
// geometry or to the start of "low" needs a new value.
std::string pastCylinder1023DiskDescription()
{
    // Cylinder 1024 starts at sector 1024 x 255 x 63 = 16450560, volume sector 16450497 of "low".
    return R"(
disk big size=10G heads=255 spt=63 {
  partition hpfs name=low label=LOW size=8600M {
    file NEAR.TXT size=3000 content=text
    dir FAR
    file FAR/ONE.BIN size=200K runs=3 from=16450497
    file FAR/TWO.TXT size=5000 content=text
  }
  partition hpfs name=high label=HIGH {
    file HIGH.BIN size=100K
    file SUB/LAST.TXT size=700 content=text
  }
}
)";
}

std::shared_ptr<const mkhpfs::BuildResult> smallVolumes(size_t count)
{
    static std::map<size_t, std::shared_ptr<const mkhpfs::BuildResult>> built;
    // A first request for a count creates an empty entry, which the build fills at the end. If the
    // build throws, the entry stays empty and the next call tries again.
    auto& entry = built[count];
    if (entry) return entry;
    std::string text = "disk d size=32M heads=16 spt=63 {\n";
    auto volume = [](size_t n) {
        std::string name = std::to_string(n);
        return "  partition hpfs name=vol" + name + " size=2M label=VOL" + name + " {\n    file F" + name +
               ".TXT size=" + std::to_string(100 * n) + " content=text\n  }\n";
    };
    // A partition table has four slots, so the first three volumes are primary and the rest go
    // into one extended partition. A count of 5 gives vol1 to vol3 as primary and vol4 and vol5
    // inside ext; a count of 3 makes no extended partition.
    for (size_t n = 1; n <= count && n <= 3; ++n) text += volume(n);
    if (count > 3) {
        text += "  partition extended name=ext {\n";
        for (size_t n = 4; n <= count; ++n) text += volume(n);
        text += "  }\n";
    }
    entry = build(text + "}\n");
    return entry;
}

void attach(sim::SimulatedPc& pc, std::shared_ptr<const mkhpfs::BuildResult> built)
{
    // Images are attached in index order because biosDriveOf derives the drive number from the
    // index alone: image 0 is 80h, image 1 is 81h.
    for (size_t i = 0; i < built->images.size(); ++i) {
        const mkhpfs::DiskManifest& d = built->manifest.disks.at(i);
        // The image shares the build's lifetime.
        std::shared_ptr<const mkhpfs::DiskImage> image(built, &built->images[i]);
        sim::HardDisk& disk = attachImage(pc, image, {d.sectorsPerTrack, d.heads});
        for (uint64_t sector : d.unreadableSectors) disk.failReadsAt(static_cast<uint32_t>(sector));
    }
}

sim::HardDisk& attachImage(sim::SimulatedPc& pc, std::shared_ptr<const mkhpfs::DiskImage> image,
                           sim::DiskGeometry geometry)
{
    return pc.disks().attach(std::make_unique<BuiltImage>(std::move(image)), geometry);
}

std::shared_ptr<mkhpfs::BuildResult> copyOf(const mkhpfs::BuildResult& built)
{
    return std::make_shared<mkhpfs::BuildResult>(built);
}

// Stores the lowest byte first, whatever the host's byte order: 12345678h is written as 78 56 34
// 12. The offset counts from the start of the disk image, so callers add the volume's start
// themselves.
void writeLe32(mkhpfs::DiskImage& image, uint64_t byteOffset, uint32_t value)
{
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    image.writeBytes(byteOffset, bytes, 4);
}

uint8_t biosDriveOf(const mkhpfs::BuildResult&, size_t diskIndex) { return static_cast<uint8_t>(0x80 + diskIndex); }

// Joins the volume's start with the geometry of the disk it lies on. An index outside the manifest
// throws std::out_of_range.
DiskLocation locationOf(const mkhpfs::BuildResult& built, size_t volumeIndex)
{
    const mkhpfs::VolumeManifest& v = built.manifest.volumes.at(volumeIndex);
    const mkhpfs::DiskManifest& d = built.manifest.disks.at(static_cast<size_t>(v.disk));
    // The simulated BIOS has extended reads unless a test leaves them out.
    return DiskLocation{static_cast<uint32_t>(v.start), d.sectorsPerTrack, d.heads,
                        biosDriveOf(built, static_cast<size_t>(v.disk)), 1};
}

void writeImage(const mkhpfs::BuildResult& built, size_t diskIndex, const std::string& path)
{
    built.images.at(diskIndex).writeFile(path);
}

}  // namespace testdisks
