// MORVANE resident on the simulated PC over one builder volume, for the
// tests of the file requests as DOS makes them: the volume gets D: (A: to C:
// are DOS's), and the helpers give what the manifest expects a request to
// leave in DOS's records.
#pragma once
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "driver_support.h"
#include "mkhpfs/manifest.h"
#include "platform/heap.h"
#include "platform/simdos/dos_kernel.h"
#include "platform/simdos/program_runner.h"
#include "test_disks.h"

namespace filereq {

constexpr uint16_t physical = 0x4000;
constexpr uint8_t driveD = 3;

// Files of every shape a read can meet. readme.txt is stored in lower case.
inline std::shared_ptr<const mkhpfs::BuildResult> filesDisk()
{
    static auto built = testdisks::build(testdisks::oneVolumeDisk(R"(
    file readme.txt size=60 content=text time=1994-06-15T13:45:31
    file HUNDRED.TXT size=100 content=text time=2037-12-31T23:59:59
    file Mixed.Bin size=1500 attr=21
    file EMPTY.TXT size=0
    dir SUB
    file SUB/DEEP.TXT size=700 content=text time=1980-01-01
    file CONTIG.BIN size=300K
    file RUNS8.BIN size=40K runs=8
    file ONELEVEL.BIN size=200K runs=100
    file TWOLEVEL.BIN size=1M runs=600
    file BADSECT.BIN size=8K
    damage unreadable path=BADSECT.BIN part=data index=9)",
                                                                  "label=FILES time=1995-03-01T09:30:00"));
    return built;
}

// DOS's time and date words of a time stamp, by the host's own calendar.
struct DosStamp {
    uint16_t time, date;
};
inline DosStamp dosStampOf(uint32_t seconds)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    return DosStamp{static_cast<uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2)),
                    static_cast<uint16_t>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday)};
}

// The 11-byte FCB form of an 8.3 name, upper-cased.
inline std::string fcbNameOf(const std::string& name)
{
    std::string upper;
    for (char c : name) upper.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c);
    size_t dot = upper.find('.');
    std::string base = upper.substr(0, dot), extension = dot == std::string::npos ? "" : upper.substr(dot + 1);
    return base + std::string(8 - base.size(), ' ') + extension + std::string(3 - extension.size(), ' ');
}

class ResidentOverFiles {
public:
    explicit ResidentOverFiles(sim::DosVersion version, std::shared_ptr<const mkhpfs::BuildResult> built = filesDisk())
        : built_(std::move(built)),
          pc_(driver::dosConfig(version, 5, {physical, physical, physical})),
          kernel_(pc_)
    {
        testdisks::attach(pc_, built_);
        sim::RunResult run = sim::runMorvane(pc_);
        EXPECT_TRUE(run.resident);
        EXPECT_EQ(kernel_.redirectedDrives(), "D");
        pc_.disks().resetLog();
    }

    sim::SimulatedPc& pc() { return pc_; }
    sim::DosKernel& kernel() { return kernel_; }
    const mkhpfs::VolumeManifest& volume() const { return built_->manifest.volumes.at(0); }
    const mkhpfs::FileRecord& file(const std::string& path) const
    {
        const mkhpfs::FileRecord* f = volume().file(path);
        if (f == nullptr) throw std::runtime_error("not in the manifest: " + path);
        return *f;
    }
    static std::string onD(const std::string& path) { return "D:\\" + path; }
    FarPtr sft(uint16_t index) { return pc_.dos().sftAddress(index); }
    FarPtr cdsOfD() { return pc_.dos().cdsAddress(driveD); }

    // The SFT entry an open of the file at index leaves, the handle count
    // that DOS sets after it included.
    sim::SftEntry openedEntry(const mkhpfs::FileRecord& f, uint16_t index, uint16_t openMode)
    {
        sim::SftEntry e;
        e.handleCount = 1;
        e.openMode = openMode;
        e.fileAttribute = f.attributes;
        e.deviceInfo = 0x8040;
        e.devicePointer = cdsOfD();
        e.startCluster = index;
        DosStamp stamp = dosStampOf(f.time);
        e.fileTime = stamp.time;
        e.fileDate = stamp.date;
        e.fileSize = f.size;
        std::string fcb = fcbNameOf(f.name);
        std::copy(fcb.begin(), fcb.end(), e.fcbName.begin());
        return e;
    }

    // The byte ranges of the fields an open writes (02h to 2Ah), of the
    // position, and of the handle count of the entry at index.
    sim::ByteRange openFields(uint16_t index) { return sim::ByteRange::of(farAdvance(sft(index), 0x02), 0x29); }
    sim::ByteRange positionField(uint16_t index) { return sim::ByteRange::of(farAdvance(sft(index), 0x15), 4); }
    sim::ByteRange countField(uint16_t index) { return sim::ByteRange::of(sft(index), 2); }

private:
    std::shared_ptr<const mkhpfs::BuildResult> built_;
    sim::SimulatedPc pc_;
    sim::DosKernel kernel_;
};

// Compares two SFT entries field by field, so that a difference names its
// field.
inline void expectSftEntry(const sim::SftEntry& actual, const sim::SftEntry& expected)
{
#define FILEREQ_FIELD(name) std::make_pair(#name, &sim::SftEntry::name)
    const auto fields = std::make_tuple(
        FILEREQ_FIELD(handleCount), FILEREQ_FIELD(openMode), FILEREQ_FIELD(fileAttribute), FILEREQ_FIELD(deviceInfo),
        FILEREQ_FIELD(devicePointer), FILEREQ_FIELD(startCluster), FILEREQ_FIELD(fileTime), FILEREQ_FIELD(fileDate),
        FILEREQ_FIELD(fileSize), FILEREQ_FIELD(filePosition), FILEREQ_FIELD(relativeCluster), FILEREQ_FIELD(dirSector),
        FILEREQ_FIELD(dirEntryIndex));
#undef FILEREQ_FIELD
    auto same = [&](const auto& field) { EXPECT_EQ(actual.*field.second, expected.*field.second) << field.first; };
    std::apply([&](const auto&... field) { (same(field), ...); }, fields);
    EXPECT_EQ(actual.fcbNameText(), expected.fcbNameText()) << "fcbName";
}

// Every byte the reply's calls wrote outside the program lies in one of the
// allowed ranges, and the request left the heap as it found it.
inline void expectWritesWithin(const sim::DosReply& reply, const std::vector<sim::ByteRange>& allowed)
{
    for (const sim::ByteRange& written : reply.written()) {
        bool inside = false;
        for (const sim::ByteRange& a : allowed)
            inside = inside || (written.begin >= a.begin && written.end() <= a.end());
        EXPECT_TRUE(inside) << "written outside the request's fields: " << written;
    }
    EXPECT_EQ(heap::liveBlockCount(), 0) << "a buffer outlived its request";
    EXPECT_EQ(heap::releaseErrorCount(), 0);
}

}  // namespace filereq
