// MORVANE resident on the simulated PC over the sample disks and a small disk
// with a program, with a DOS session of either DOS on top; what a test needs
// to read a session's calls and to check that a command wrote nothing of
// DOS's memory but the fields its calls own and left the heap balanced.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver_support.h"
#include "platform/heap.h"
#include "platform/simdos/program_runner.h"
#include "platform/simdos/shell_session.h"
#include "test_disks.h"

namespace sessions {

constexpr uint16_t physical = 0x4000;

// A program and files whose bytes hold ^Z, on a volume without a label.
inline std::shared_ptr<const mkhpfs::BuildResult> programDisk()
{
    static auto built = testdisks::build(testdisks::oneVolumeDisk(R"(
    file HELLO.COM size=1500 seed=42
    file BINARY.DAT size=5000 seed=43
    file NOTES.TXT size=900 content=text
    file PLAIN.DAT size=10 attr=00
    dir TOOLS
    file TOOLS/SETUP.COM size=300 seed=44)",
                                                                  "nolabel"));
    return built;
}

inline std::string nameOf(sim::DosSystem system) { return system == sim::DosSystem::freeDos ? "FreeDOS" : "MSDOS71"; }

// A:, B: and C: DOS's own; the sample's volumes get D: to G:, the program
// disk's H:.
class SessionPc {
public:
    explicit SessionPc(sim::DosSystem system) : pc_(configFor(system))
    {
        testdisks::attach(pc_, testdisks::sample());
        testdisks::attach(pc_, programDisk());
        EXPECT_TRUE(sim::runMorvane(pc_).resident);
        session_.emplace(pc_, system);
        EXPECT_EQ(session_->kernel().redirectedDrives(), "DEFGH");
    }

    sim::SimulatedPc& pc() { return pc_; }
    sim::DosSession& session() { return *session_; }
    sim::DosKernel& kernel() { return session_->kernel(); }
    const mkhpfs::Manifest& sample() const { return testdisks::sample()->manifest; }
    const mkhpfs::VolumeManifest& system() const { return sample().volumes.at(0); }
    const mkhpfs::VolumeManifest& programs() const { return programDisk()->manifest.volumes.at(0); }

private:
    // DOS 7.10 with ten drive letters; the file-name table of the DOS.
    static sim::DosConfig configFor(sim::DosSystem system)
    {
        sim::DosConfig config = driver::dosConfig({7, 10}, 10, {physical, physical, physical});
        config.fileNameTable = sim::fileNameTableOf(system);
        return config;
    }

    sim::SimulatedPc pc_;
    std::optional<sim::DosSession> session_;
};

// One call as "1Bh(08h)", "16h(20h,CX=1000h)", "2Eh(1040h)", "08h(F000h)",
// "05h[SUB]", followed by "=error" when it failed.
inline std::string describe(const sim::RedirectorResult& call)
{
    const uint8_t function = static_cast<uint8_t>(call.sent.ax & 0xFF);
    char text[160];
    int n = std::snprintf(text, sizeof text, "%02Xh", function);
    auto more = [&](const char* format, unsigned value) {
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), format, value);
    };
    if (function == 0x1B && call.sda.searchAttributes) more("(%02Xh)", *call.sda.searchAttributes);
    if (function == 0x2E && call.sda.extOpenMode) more("(%04Xh)", *call.sda.extOpenMode);
    if (function == 0x08) more("(%04Xh)", call.sent.cx);
    if (function == 0x16 && call.sda.accessMode) {
        more("(%02Xh", *call.sda.accessMode);
        if (call.sent.cx != 0) more(",CX=%04Xh", call.sent.cx);
        more(")", 0);
    }
    std::string described = text;
    if (function == 0x05 && call.sda.fileName1) described += "[" + call.sda.fileName1->substr(3) + "]";
    if (call.carry()) described += "=" + std::to_string(call.ax());
    return described;
}

inline std::string sequenceOf(const std::vector<sim::RedirectorResult>& calls)
{
    std::string text;
    for (const sim::RedirectorResult& call : calls) text += (text.empty() ? "" : " ") + describe(call);
    return text;
}

// The bytes a call may write: the search block and found entry of a find,
// the open fields of an opened entry, a read's buffer and position, a
// seek's position, a close's handle count, a change directory's CDS path.
inline std::vector<sim::ByteRange> allowedWrites(const sim::RedirectorResult& call)
{
    const FarPtr esdi = makeFarPtr(call.sent.es, call.sent.di);
    const FarPtr dta = call.sda.currentDta.value_or(FarPtr{0, 0});
    switch (call.sent.ax & 0xFF) {
    case 0x1B:
    case 0x1C:
        return {sim::ByteRange::of(dta, 0x15 + 11 + 1), sim::ByteRange::of(farAdvance(dta, 0x2B), 4),
                sim::ByteRange::of(farAdvance(dta, 0x31), 4)};
    case 0x16:
    case 0x2E: return {sim::ByteRange::of(farAdvance(esdi, 0x02), 0x29)};
    case 0x08: return {sim::ByteRange::of(farAdvance(esdi, 0x15), 4), sim::ByteRange::of(dta, call.returned.cx)};
    case 0x21: return {sim::ByteRange::of(farAdvance(esdi, 0x15), 4)};
    case 0x06: return {sim::ByteRange::of(esdi, 2)};
    case 0x05: return {sim::ByteRange::of(call.sda.currentCds.value_or(FarPtr{0, 0}), 67)};
    default: return {};
    }
}

// Every call answered by MORVANE, each writing only what it owns, and the
// heap as the command found it.
inline void expectClean(const sim::CommandResult& result)
{
    for (const sim::RedirectorResult& call : result.calls) {
        EXPECT_FALSE(call.reachedPreviousHandler()) << describe(call);
        const std::vector<sim::ByteRange> allowed = allowedWrites(call);
        for (const sim::ByteRange& written : call.written) {
            bool inside = false;
            for (const sim::ByteRange& a : allowed)
                inside = inside || (written.begin >= a.begin && written.end() <= a.end());
            EXPECT_TRUE(inside) << describe(call) << " wrote " << written;
        }
    }
    EXPECT_EQ(heap::liveBlockCount(), 0) << "a buffer outlived its request";
    EXPECT_EQ(heap::releaseErrorCount(), 0);
}

}  // namespace sessions
