#include "drive_crawl.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "hpfs/volume.h"
#include "platform/simdos/simulated_pc.h"

namespace fuzzcase {
namespace {

constexpr uint8_t everyAttribute = 0x37;  // DIR /A: hidden, system and directories too
constexpr uint8_t labelProbe = 0x08;
constexpr uint8_t readDenyNone = 0x40;  // so that DOS sends the seek from the end
constexpr uint16_t firstSft = 2;
constexpr uint16_t sftSlots = 30;
// A second caller's DTA: a search of the root that goes on a step after
// every listing, on whichever drive, so that searches interleave (and the
// last-search cache sees another search, or another volume, in between).
constexpr FarPtr interleavedDta = makeFarPtr(0x0700, 0x0000);

// The read sizes of a session, used in turn.
const std::vector<uint16_t> readSizeSets[] = {
    {1, 511, 513, 4097, 30000},
    {512, 1024, 65535},
    {7, 200, 4099},
    {65535, 1, 1000, 2048},
};

struct Found {
    std::string path;
    uint32_t size;
    bool directory;
};

class Crawl {
public:
    Crawl(sim::DosKernel& kernel, RequestWatch& watch, const SessionOptions& options, const CrawlLimits& limits)
        : kernel_(kernel),
          watch_(watch),
          options_(options),
          limits_(limits),
          readSizes_(readSizeSets[options.readSizes % 4])
    {}

    void run(sim::SimulatedPc& pc)
    {
        const std::string drives = kernel_.redirectedDrives();
        for (char letter : drives) {
            const sim::CdsEntry cds = pc.dos().readCds(static_cast<uint8_t>(letter - 'A'));
            volume_ = cds.redirectorData < volumeCount ? &volumeTable[cds.redirectorData] : nullptr;
            watch_.serve(volume_);
            if (letter == drives.front()) {
                interleavedVolume_ = volume_;
                interleaved_ =
                    kernel_.findFirst(std::string(1, letter) + ":\\*.*", everyAttribute, interleavedDta).succeeded();
            }
            crawlDrive(std::string(1, letter) + ":");
        }
    }

private:
    bool budgetLeft() const { return watch_.requestCount() < limits_.requests; }

    uint16_t nextSft()
    {
        sft_ = static_cast<uint16_t>(firstSft + (sft_ + 1) % sftSlots);
        return sft_;
    }

    void crawlDrive(const std::string& drive)
    {
        kernel_.diskFree(drive[0]);
        if (kernel_.findFirst(drive + "\\*.*", labelProbe).succeeded()) kernel_.findNext();
        std::vector<Found> files;
        std::string aDirectory;
        std::deque<std::pair<std::string, uint8_t>> directories{{drive, 0}};
        uint16_t listed = 0;
        while (!directories.empty() && listed < limits_.directories && budgetLeft()) {
            auto [directory, depth] = directories.front();
            directories.pop_front();
            ++listed;
            if (depth > 0) kernel_.changeDirectory(directory + "\\");
            for (const Found& entry : list(directory)) {
                if (!budgetLeft()) break;
                kernel_.getAttributes(entry.path);
                if (!entry.directory) {
                    files.push_back(entry);
                    continue;
                }
                if (aDirectory.empty()) aDirectory = entry.path;
                if (depth < limits_.depth) directories.push_back({entry.path, static_cast<uint8_t>(depth + 1)});
            }
        }
        kernel_.changeDirectory(drive + "\\");
        for (size_t i = 0; i < files.size() && i < limits_.files && budgetLeft(); ++i) readWhole(files[i], i == 0);
        refusals(drive, aDirectory, files.empty() ? std::string() : files.front().path);
    }

    // Every entry of the directory; then one more find next after the last
    // (it must fail again), a search for the first name found by itself,
    // and a step of the interleaved search.
    std::vector<Found> list(const std::string& directory)
    {
        std::vector<Found> entries;
        sim::DosReply reply = kernel_.findFirst(directory + "\\*.*", everyAttribute);
        const bool found = reply.succeeded();
        while (reply.succeeded() && entries.size() < limits_.entriesPerListing && budgetLeft()) {
            const sim::FindData data = kernel_.findData();
            if (data.name != "." && data.name != "..")
                entries.push_back(Found{directory + "\\" + data.name, data.size, (data.attributes & 0x10) != 0});
            reply = kernel_.findNext();
        }
        if (found && reply.failed) kernel_.findNext();
        if (!entries.empty()) kernel_.findFirst(entries.front().path, 0x21);
        if (interleaved_) {
            watch_.serve(interleavedVolume_);
            interleaved_ = kernel_.findNext(interleavedDta).succeeded();
            watch_.serve(volume_);
        }
        return entries;
    }

    // Reads until a read gives nothing, in the session's sizes; then from
    // the end; then once more through an extended open.
    void readWhole(const Found& file, bool tryEveryAction)
    {
        const uint16_t sft = nextSft();
        if (kernel_.openFile(file.path, readDenyNone, sft).succeeded()) {
            uint32_t total = 0;
            for (uint16_t n = 0; n < limits_.readsPerFile && total < limits_.bytesPerFile && budgetLeft(); ++n) {
                sim::DosReply read = kernel_.readFile(sft, readSizes_[n % readSizes_.size()]);
                if (read.failed || read.data.empty()) break;
                total += static_cast<uint32_t>(read.data.size());
            }
            // Past the file's start; a damaged size of 2 GB or more is
            // taken as the largest distance a seek can go back.
            const int32_t beforeStart = -static_cast<int32_t>(file.size < 0x7FFFFFF0u ? file.size : 0x7FFFFFF0u) - 7;
            for (int32_t back : {-1, -513, beforeStart}) {
                if (!budgetLeft()) break;
                kernel_.seekFromEnd(sft, back);
                kernel_.readFile(sft, 600);
            }
            kernel_.commitFile(sft);
            kernel_.closeFile(sft);
        }
        if (options_.dos3 || !budgetLeft()) return;
        const uint16_t extended = nextSft();
        if (kernel_.extendedOpen(file.path, 0x01, readDenyNone, extended).succeeded()) {
            kernel_.readFile(extended, readSizes_.back());
            kernel_.closeFile(extended);
        }
        if (!tryEveryAction) return;
        kernel_.extendedOpen(file.path, 0x00, readDenyNone, nextSft());
        kernel_.extendedOpen(file.path, 0x12, readDenyNone, nextSft());
    }

    // Requests that must fail, each through the damaged tree too, and the
    // writing ones, which are refused without a look at the disk.
    void refusals(const std::string& drive, const std::string& directory, const std::string& file)
    {
        if (!budgetLeft()) return;
        kernel_.getAttributes(drive + "\\NOSUCH.XYZ");
        kernel_.openFile(drive + "\\NO\\SUCH.TXT", readDenyNone, nextSft());
        kernel_.changeDirectory(drive + "\\NOSUCH");
        kernel_.findFirst(drive + "\\NOSUCH\\*.*", everyAttribute);
        kernel_.makeDirectory(drive + "\\NEW");
        kernel_.createFile(drive + "\\NEW.TXT", nextSft());
        if (!directory.empty()) {
            kernel_.openFile(directory, readDenyNone, nextSft());
            kernel_.removeDirectory(directory);
        }
        if (file.empty()) return;
        kernel_.deleteFile(file);
        kernel_.renameFile(file, drive + "\\OTHER.NAM");
        kernel_.setAttributes(file, 0);
        const uint16_t sft = nextSft();
        if (kernel_.openFile(file, 0x42, sft).succeeded()) {
            kernel_.writeFile(sft, {1, 2, 3});
            kernel_.closeFile(sft);
        }
    }

    sim::DosKernel& kernel_;
    RequestWatch& watch_;
    SessionOptions options_;
    CrawlLimits limits_;
    std::vector<uint16_t> readSizes_;
    uint16_t sft_ = 0;
    const VolumeRecord* volume_ = nullptr;  // of the drive being crawled
    bool interleaved_ = false;
    const VolumeRecord* interleavedVolume_ = nullptr;
};

}  // namespace

void crawlDrives(sim::SimulatedPc& pc, sim::DosKernel& kernel, RequestWatch& watch, const SessionOptions& options,
                 const CrawlLimits& limits)
{
    Crawl crawl(kernel, watch, options, limits);
    crawl.run(pc);
}

}  // namespace fuzzcase
