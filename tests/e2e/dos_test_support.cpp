/*
 * Turns what an emulator session prints into values a test can compare, and image-builder output
 * into disks a session can attach. The parsers split the text into lines and words and give back
 * register maps, memory blocks or message lines. The sample lookups throw where nothing matches,
 * so a test gets a usable reference or stops there. Paths of the images written here go into one
 * file-level list, whose destructor deletes them at process exit, so a disk stays usable by later
 * sessions of the same run.
 */
#include "dos_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "test_disks.h"

std::string dosUnavailableReason(dosrun::Emulator emulator)
{
    std::vector<std::string> missing = dosrun::missingTools(emulator);
    if (!missing.empty()) {
        std::string names;
        for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
        return "not installed: " + names;
    }
    // Missing tools are reported first; an empty string means a session can run, which is what the
    // skip macros test.
    if (dosrun::findBootFloppy().empty()) return "no DOS boot floppy found";
    return {};
}

std::vector<std::string> residentLines(const std::string& screen)
{
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(screen)) {
        size_t at = line.find("MORVANE: ");
        // Cuts off whatever stands before the marker on the same screen line.
        if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    return lines;
}

ProbeRegisters parseProbeRegisters(const std::string& line)
{
    ProbeRegisters registers;
    std::stringstream in(line);
    for (std::string word; in >> word;) {
        size_t equals = word.find('=');
        if (equals == std::string::npos) continue;
        // Values are hexadecimal: "AX=0800" stores 0x800 under AX. A repeated name keeps its last
        // value.
        registers[word.substr(0, equals)] = static_cast<uint32_t>(std::stoul(word.substr(equals + 1), nullptr, 16));
    }
    return registers;
}

ProbeRegisters withoutSegments(ProbeRegisters registers)
{
    registers.erase("DS");
    registers.erase("ES");
    return registers;
}

std::vector<MemoryBlock> parseMemoryBlocks(const std::string& text)
{
    std::vector<MemoryBlock> blocks;
    for (const std::string& line : linesOf(text)) {
        std::stringstream in(line);
        std::string mcb, ownerWord, sizeWord, nameWord, segment, owner, size, name;
        in >> mcb >> segment >> ownerWord >> owner >> sizeWord >> size >> nameWord >> name;
        // This test has to come before the conversions, because stoul throws on the empty words
        // that other lines leave behind.
        if (mcb != "MCB") continue;
        blocks.push_back({static_cast<uint16_t>(std::stoul(segment, nullptr, 16)),
                          static_cast<uint16_t>(std::stoul(owner, nullptr, 16)),
                          static_cast<uint16_t>(std::stoul(size, nullptr, 16)), name});
    }
    return blocks;
}

std::string morvaneExePath() { return dosrun::dosProgramDirectory() + "/MORVANE.EXE"; }

const mkhpfs::VolumeManifest& sampleVolume(const std::string& name)
{
    const mkhpfs::VolumeManifest* v = testdisks::sample()->manifest.volume(name);
    if (v == nullptr) throw std::runtime_error("no volume " + name);
    return *v;
}

const mkhpfs::FileRecord& sampleFile(const std::string& path, const std::string& volume)
{
    const mkhpfs::FileRecord* f = sampleVolume(volume).file(path);
    if (f == nullptr) throw std::runtime_error("not in the manifest: " + path);
    return *f;
}

uint32_t sampleFatStart()
{
    for (const mkhpfs::PartitionRecord& p : testdisks::sample()->manifest.disks.at(0).partitions)
        if (p.kind == "fat") return static_cast<uint32_t>(p.start);
    throw std::runtime_error("the sample has no FAT partition");
}

namespace {

// Image files written by the tests, removed when the process ends.
struct TemporaryImages {
    std::vector<std::string> paths;
    ~TemporaryImages()
    {
        for (const std::string& p : paths) std::remove(p.c_str());
    }
};
TemporaryImages temporaryImages;

}  // namespace

dosrun::HardDisk hardDiskOf(const mkhpfs::BuildResult& built, size_t diskIndex)
{
    // The process id keeps parallel test runs apart, the counter the images within one run.
    static int serial = 0;
    std::string path = (std::filesystem::temp_directory_path() /
                        ("morvane-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".img"))
                           .string();
    testdisks::writeImage(built, diskIndex, path);
    temporaryImages.paths.push_back(path);
    const mkhpfs::DiskManifest& d = built.manifest.disks.at(diskIndex);
    if (d.heads > 16) return dosrun::HardDisk{path, true, 0, 0, 0, d.unreadableSectors};
    // Whole cylinders only: 65536 sectors with 16 heads and 63 sectors per track give 65, and the
    // last 16 sectors fall outside.
    uint32_t cylinders = static_cast<uint32_t>(d.sectors / (static_cast<uint64_t>(d.heads) * d.sectorsPerTrack));
    return dosrun::HardDisk{
        path, true, static_cast<uint16_t>(cylinders), d.heads, d.sectorsPerTrack, d.unreadableSectors};
}

dosrun::HardDisk smallHpfsHardDisk()
{
    // Later calls get a copy of the same description, so all callers share one image file.
    static dosrun::HardDisk disk = hardDiskOf(*testdisks::smallHpfsDisk(), 0);
    return disk;
}

std::string contentOf(const mkhpfs::FileRecord& f)
{
    std::vector<uint8_t> bytes = f.expectedContent();
    return std::string(bytes.begin(), bytes.end());
}

uint32_t fnv1a(const std::string& bytes)
{
    uint32_t hash = 0x811C9DC5u;
    // The bytes must be unsigned: a sign-extended byte of 80h or more would flip the upper hash
    // bits too.
    for (unsigned char c : bytes) hash = (hash ^ c) * 0x01000193u;
    return hash;
}
