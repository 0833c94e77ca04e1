// By hand, never by CTest: how long FreeDOS in QEMU takes for COPY of a
// 16 MiB contiguous file, COPY of a 4 MiB file of 1000 runs and DIR with a
// pattern over a 1500-entry directory, from an HPFS partition through
// MORVANE and from a FAT16 partition of the same disk that holds the same
// files (written there by mtools, so contiguous), in one session. Three
// rounds, the order of the two drives swapped each round; the time is the
// BIOS tick count (INT 1Ah AH=00h, about 18.2 a second) that PROBE reads
// before and after a measure; each measure repeats its command so that it
// lasts many ticks. Prints each round's ticks, the HPFS/FAT ratios, their
// median and their spread.
//
//   build/tests/bench/freedos_fat_bench
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dosrun_session.h"
#include "process.h"
#include "test_disks.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* benchDisk = R"(
disk d size=160M heads=16 spt=63 {
  partition hpfs name=bench label=BENCH size=80M {
    file BIG16.BIN size=16M
    file FRAG.BIN size=4M runs=1000
    files LIST/LST%04d.TXT count=1500 size=100
  }
  partition fat name=dosdata size=72M fat=16
}
)";

struct Measure {
    const char* name;
    std::string command;  // X stands for the drive
    int repeats;
};

const Measure measures[] = {
    {"COPY 16 MiB contiguous", "COPY X:\\BIG16.BIN NUL > NUL", 3},
    {"COPY 4 MiB, 1000 runs", "COPY X:\\FRAG.BIN NUL > NUL", 5},
    {"DIR pattern, 1500 entries", "DIR X:\\LIST\\LST0149?.TXT > NUL", 20},
};
constexpr int rounds = 3;

std::string onDrive(std::string command, char drive)
{
    std::replace(command.begin(), command.end(), 'X', drive);
    return command;
}

// The FAT partition gets the HPFS volume's files, with the same bytes.
bool copyFilesToFat(const mkhpfs::BuildResult& built, const std::string& image, uint64_t fatStart)
{
    fs::path tree = fs::temp_directory_path() / "morvane-fat-bench";
    fs::remove_all(tree);
    for (const mkhpfs::FileRecord& file : built.manifest.volumes.at(0).files) {
        fs::path at = tree / file.path;
        fs::create_directories(at.parent_path());
        std::vector<uint8_t> bytes = file.expectedContent();
        std::ofstream(at, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string target = image + "@@" + std::to_string(fatStart * 512);
    std::vector<std::string> command = {"mcopy", "-s", "-o", "-i", target};
    for (const char* name : {"BIG16.BIN", "FRAG.BIN", "LIST"}) command.push_back((tree / name).string());
    command.push_back("::/");
    dosrun::ProcessResult r = dosrun::runProcess(command, 300);
    fs::remove_all(tree);
    if (r.exitCode != 0) std::printf("mcopy failed: %s\n", r.output.c_str());
    return r.exitCode == 0;
}

uint32_t ticksOf(const std::string& probeLine)
{
    uint32_t cx = 0, dx = 0;
    size_t c = probeLine.find("CX="), d = probeLine.find("DX=");
    if (c == std::string::npos || d == std::string::npos) return 0;
    cx = static_cast<uint32_t>(std::stoul(probeLine.substr(c + 3, 4), nullptr, 16));
    dx = static_cast<uint32_t>(std::stoul(probeLine.substr(d + 3, 4), nullptr, 16));
    return (cx << 16) | dx;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main()
{
    if (!dosrun::missingTools().empty() || dosrun::findBootFloppy().empty()) {
        std::printf("skipped: QEMU, mtools or the boot floppy is missing\n");
        return 0;
    }
    auto built = testdisks::build(benchDisk);
    const mkhpfs::DiskManifest& disk = built->manifest.disks.at(0);
    uint64_t fatStart = 0;
    for (const mkhpfs::PartitionRecord& p : disk.partitions)
        if (p.kind == "fat") fatStart = p.start;
    const std::string image = (fs::temp_directory_path() / "morvane-fat-bench.img").string();
    testdisks::writeImage(*built, 0, image);
    if (!copyFilesToFat(*built, image, fatStart)) return 1;

    dosrun::Session session;
    uint16_t cylinders = static_cast<uint16_t>(disk.sectors / (uint64_t{disk.heads} * disk.sectorsPerTrack));
    session.disks.push_back(dosrun::HardDisk{image, true, cylinders, disk.heads, disk.sectorsPerTrack, {}});
    session.files.push_back({dosrun::dosProgramDirectory() + "/MORVANE.EXE", "MORVANE.EXE"});
    session.configLines = {"LASTDRIVE=Z"};
    session.timeoutSeconds = 1200;
    session.commands.push_back("A:\\MORVANE.EXE > A:\\INST.TXT");
    const std::string tick = "A:\\PROBE.COM INT 1A AX=0000 >> A:\\T.TXT";
    for (int round = 0; round < rounds; ++round)
        for (const Measure& m : measures)
            for (int which = 0; which < 2; ++which) {
                const char drive = (which == round % 2) ? 'D' : 'C';  // FreeDOS gives the FAT partition C:
                session.commands.push_back(std::string("ECHO ") + drive + " >> A:\\T.TXT");
                session.commands.push_back(tick);
                for (int i = 0; i < m.repeats; ++i) session.commands.push_back(onDrive(m.command, drive));
                session.commands.push_back(tick);
            }
    dosrun::Outcome run = dosrun::runSession(session);
    std::printf("%s\n", run.floppyFile("INST.TXT").c_str());
    if (!run.batchCompleted()) {
        std::printf("the session did not complete: %s\n", run.summary().c_str());
        return 1;
    }

    std::istringstream lines(run.floppyFile("T.TXT"));
    std::string label, before, after;
    std::vector<double> ratios[std::size(measures)];
    std::printf("Ticks of 1/18.2 s, HPFS (D:) and FAT16 (C:), per round; each measure runs its command n times\n");
    for (int round = 0; round < rounds; ++round) {
        for (size_t m = 0; m < std::size(measures); ++m) {
            uint32_t ticks[2] = {0, 0};  // HPFS, FAT
            for (int which = 0; which < 2; ++which) {
                std::getline(lines, label);
                std::getline(lines, before);
                std::getline(lines, after);
                ticks[label.rfind("D", 0) == 0 ? 0 : 1] = ticksOf(after) - ticksOf(before);
            }
            double ratio = ticks[1] == 0 ? 0.0 : static_cast<double>(ticks[0]) / ticks[1];
            ratios[m].push_back(ratio);
            std::printf("  round %d  %-26s x%-2d HPFS %5u  FAT %5u  ratio %.2f\n", round + 1, measures[m].name,
                        measures[m].repeats, ticks[0], ticks[1], ratio);
        }
    }
    std::printf("\nHPFS time / FAT time (median of %d rounds, spread min..max)\n", rounds);
    for (size_t m = 0; m < std::size(measures); ++m) {
        auto [low, high] = std::minmax_element(ratios[m].begin(), ratios[m].end());
        std::printf("  %-26s %.2f  (%.2f .. %.2f)\n", measures[m].name, median(ratios[m]), *low, *high);
    }
    fs::remove(image);
    return 0;
}
