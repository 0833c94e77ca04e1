// mkhpfs: builds the disk images a description asks for and writes them,
// with manifest.json, into an output directory.
//
//   mkhpfs DESCRIPTION -o DIR [--damage "FLAG [key=value ...][@NAME]"]...
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mkhpfs/builder.h"
#include "mkhpfs/damage.h"
#include "mkhpfs/description_parser.h"

namespace {

void usage()
{
    std::fprintf(stderr, "usage: mkhpfs DESCRIPTION -o DIR [--damage \"FLAG [key=value ...][@NAME]\"]...\n"
                         "Writes DIR/<disk>.img for every disk of the description and DIR/manifest.json.\n"
                         "--damage adds a damage flag to the partition or disk NAME (default: the first\n"
                         "HPFS partition for volume flags, the first disk for partition table flags).\n");
}

// Makes the path one prefix at a time, because mkdir creates only the last component: for out/a/b
// it asks for out, out/a and out/a/b. A prefix that already exists (EEXIST) counts as made, so a
// second run into the same directory works.
void makeDirectories(const std::string& path)
{
    // Starting at index 1 steps over the leading slash of an absolute path, which would otherwise
    // give an empty prefix.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        // In the last round slash is npos and substr takes the whole path, so the final component
        // is made before the return.
        std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) throw std::runtime_error("cannot create " + prefix);
        if (slash == std::string::npos) return;
    }
}

// Depth first in table order: the children of an extended partition are searched before its next
// sibling. The pointer leads into the description's own vectors, so it holds only while they are
// not resized.
mkhpfs::PartitionDescription* firstHpfs(std::vector<mkhpfs::PartitionDescription>& partitions)
{
    for (mkhpfs::PartitionDescription& p : partitions) {
        if (p.kind == mkhpfs::PartitionKind::hpfs) return &p;
        if (mkhpfs::PartitionDescription* inner = firstHpfs(p.children)) return inner;
    }
    return nullptr;
}

// Splits the text at its last @ into flag text and target name, then queues the parsed damage on
// the disk or partition it fits. It must run before build, which reads the description. An
// unmatched target or a flag of the wrong kind throws, which main turns into exit status 1.
void addDamage(mkhpfs::Description& description, const std::string& text)
{
    size_t at = text.rfind('@');
    std::string target = at == std::string::npos ? "" : text.substr(at + 1);
    // Without an @, at is npos and the whole text is parsed.
    mkhpfs::DamageDescription damage = mkhpfs::parseDamage(text.substr(0, at));
    const auto& tableFlags = mkhpfs::tableDamageFlags();
    bool tableFlag = std::find(tableFlags.begin(), tableFlags.end(), damage.flag) != tableFlags.end();
    if (description.disks.empty()) throw mkhpfs::DescriptionError("--damage: the description has no disk");
    // Disks are tried before partitions, but only a partition table flag stops here. A volume flag
    // whose target names a disk goes on to the partition search.
    if (mkhpfs::DiskDescription* disk = mkhpfs::findDisk(description, target); disk && tableFlag) {
        disk->damage.push_back(damage);
        return;
    }
    if (target.empty() && tableFlag) {
        description.disks.front().damage.push_back(damage);
        return;
    }
    mkhpfs::PartitionDescription* partition = nullptr;
    // A table flag without a target has already returned, so an empty target here means a volume
    // flag, which goes to the first HPFS partition over the disks in order.
    if (target.empty()) {
        for (mkhpfs::DiskDescription& disk : description.disks)
            if (!partition) partition = firstHpfs(disk.partitions);
    } else {
        partition = mkhpfs::findPartition(description, target);
    }
    if (!partition)
        throw mkhpfs::DescriptionError("--damage: no partition or disk " + (target.empty() ? "to damage" : target));
    // Volume flags need an HPFS partition. Table flags are taken by an extended partition, which
    // holds a partition table of its own.
    if (partition->kind == mkhpfs::PartitionKind::hpfs && !tableFlag)
        partition->hpfs.damage.push_back(damage);
    else if (partition->kind == mkhpfs::PartitionKind::extended && tableFlag)
        partition->damage.push_back(damage);
    else
        throw mkhpfs::DescriptionError("--damage: " + damage.flag + " does not apply to " + partition->name);
}

}  // namespace

// Exit status is 0 on success or help, 1 when loading, damaging, building or writing throws, and 2
// for a bad command line.
int main(int argc, char** argv)
{
    std::string descriptionPath;
    std::string outputDirectory;
    std::vector<std::string> damage;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // An option that comes last, without its value, fails this test and, starting with a dash,
        // ends in the usage branch. A repeated -o replaces the earlier directory, while each
        // --damage appends a string and fills it in place.
        if ((argument == "-o" || argument == "--damage") && i + 1 < argc) {
            (argument == "-o" ? outputDirectory : damage.emplace_back()) = argv[++i];
        } else if (argument == "-h" || argument == "--help") {
            usage();
            return 0;
        } else if (descriptionPath.empty() && argument[0] != '-') {
            descriptionPath = argument;
        } else {
            usage();
            return 2;
        }
    }
    if (descriptionPath.empty() || outputDirectory.empty()) {
        usage();
        return 2;
    }
    try {
        mkhpfs::Description description = mkhpfs::loadDescription(descriptionPath);
        for (const std::string& text : damage) addDamage(description, text);
        mkhpfs::BuildResult result = mkhpfs::build(description);
        // The directory is made only after the build has succeeded, so a bad description leaves
        // nothing behind.
        makeDirectories(outputDirectory);
        mkhpfs::writeBuildResult(result, outputDirectory);
        for (const mkhpfs::DiskManifest& disk : result.manifest.disks)
            std::printf("%s/%s: %llu sectors\n", outputDirectory.c_str(), disk.file.c_str(),
                        static_cast<unsigned long long>(disk.sectors));
        for (const mkhpfs::VolumeManifest& volume : result.manifest.volumes)
            std::printf("  volume %s at sector %llu: %u sectors, %u free, %zu directories, %zu files\n",
                        volume.name.c_str(), static_cast<unsigned long long>(volume.start), volume.sectorCount,
                        volume.freeSectors, volume.directories.size(), volume.files.size());
        std::printf("%s/manifest.json\n", outputDirectory.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mkhpfs: %s\n", error.what());
        return 1;
    }
    return 0;
}
