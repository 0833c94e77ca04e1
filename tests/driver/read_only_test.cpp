// Every writing request DOS can make on MORVANE's drives, made the way the
// DOS kernel makes it: refused with access denied, without a disk read and
// without a byte of DOS's memory written; the same requests on another
// redirector's drive go on to it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver_support.h"
#include "platform/heap.h"
#include "platform/simdos/dos_kernel.h"
#include "platform/simdos/program_runner.h"
#include "test_disks.h"

namespace {

// Sends every request in a table of DOS writing calls to drives served by MORVANE and to one
// marked as another redirector's, under three DOS versions. The fixture attaches two small volumes
// to a simulated PC, leaves the driver resident, rewrites the drive table entry of F: and clears
// the disk log last, so that only the requests can leave reads in it. The tests then judge each
// reply by the calls sent, the calls passed on and the memory written.
constexpr uint16_t physical = 0x4000;
constexpr uint16_t accessDenied = 5;

// One request and the function number it must arrive with: the tests expect 0x1100 | function in
// AX, so makeDirectory with 0x03 must send 0x1103.
struct WriteCase {
    const char* name;
    uint8_t function;
    std::function<sim::DosReply(sim::DosKernel&, char drive)> request;
};

// An SFT entry as DOS keeps it for a file opened on the drive.
uint16_t fileOpenedOn(sim::SimulatedPc& pc, char drive)
{
    sim::SftEntry e;
    e.handleCount = 1;
    e.openMode = 2;
    e.deviceInfo = 0x8040;
    // The CDS address ties the entry to its drive; the index counts from A: as 0, so 'D' gives 3.
    e.devicePointer = pc.dos().cdsAddress(static_cast<uint8_t>(drive - 'A'));
    e.fileSize = 100;
    // Slot 4 is overwritten on each call, so one slot serves whichever drive is being tried.
    pc.dos().writeSft(4, e);
    return 4;
}

const std::vector<WriteCase>& writeCases()
{
    static const std::vector<WriteCase> cases = {
        {"makeDirectory", 0x03,
         [](sim::DosKernel& k, char d) { return k.makeDirectory(std::string(1, d) + ":\\NEWDIR"); }},
        {"removeDirectory", 0x01,
         [](sim::DosKernel& k, char d) { return k.removeDirectory(std::string(1, d) + ":\\SUB"); }},
        {"deleteFile", 0x13, [](sim::DosKernel& k, char d) { return k.deleteFile(std::string(1, d) + ":\\F1.TXT"); }},
        {"renameFile", 0x11,
         [](sim::DosKernel& k, char d) {
             return k.renameFile(std::string(1, d) + ":\\F1.TXT", std::string(1, d) + ":\\OTHER.TXT");
         }},
        {"setAttributes", 0x0E,
         [](sim::DosKernel& k, char d) { return k.setAttributes(std::string(1, d) + ":\\F1.TXT", 0x01); }},
        {"createFile", 0x17,
         [](sim::DosKernel& k, char d) { return k.createFile(std::string(1, d) + ":\\NEW.TXT", 6); }},
        {"createInASubdirectoryByARelativeName", 0x17,
         [](sim::DosKernel& k, char d) { return k.createFile(std::string(1, d) + ":NEW.TXT", 6); }},
        {"writeThroughAHandle", 0x09,
         [](sim::DosKernel& k, char d) {
             // A write names its file by SFT index and not by a path, so the entry for drive d has
             // to be in place before the request is made.
             return k.writeFile(fileOpenedOn(k.pc(), d), std::vector<uint8_t>(300, 'w'));
         }},
    };
    return cases;
}

// LASTDRIVE=F with A: to C: in use: MORVANE takes D: and E:; F: is another
// redirector's.
class ReadOnlyDrives : public testing::TestWithParam<sim::DosVersion> {
protected:
    ReadOnlyDrives() : pc(driver::dosConfig(GetParam(), 6, {physical, physical, physical})), kernel(pc)
    {
        testdisks::attach(pc, testdisks::smallVolumes(2));
        sim::RunResult run = sim::runMorvane(pc);
        EXPECT_TRUE(run.resident);
        // Index 5 is F:. The entry is changed only after the driver has started, so it plays no
        // part in which drives the driver takes.
        sim::CdsEntry other = pc.dos().readCds(5);
        other.driveFlags = 0xC000;
        other.redirectorTag = 0x4E45;
        pc.dos().writeCds(5, other);
        pc.disks().resetLog();
    }

    sim::SimulatedPc pc;
    sim::DosKernel kernel;
};

TEST_P(ReadOnlyDrives, DosSeesTheDrivesMorvaneTook) { EXPECT_EQ(kernel.redirectedDrives(), "DEF"); }

TEST_P(ReadOnlyDrives, RefuseEveryWriteWithAccessDeniedAndTouchNothing)
{
    for (const WriteCase& c : writeCases()) {
        for (char drive : {'D', 'E'}) {
            SCOPED_TRACE(std::string(c.name) + " on " + drive + ":");
            sim::DosReply reply = c.request(kernel, drive);
            EXPECT_TRUE(reply.failed);
            EXPECT_EQ(reply.error, accessDenied);
            // Has to stop the test on failure, since calls[0] is read next.
            ASSERT_EQ(reply.calls.size(), 1u);
            EXPECT_EQ(reply.calls[0].sent.ax, 0x1100 | c.function);
            EXPECT_FALSE(reply.reachedPreviousHandler());
            EXPECT_EQ(reply.written(), std::vector<sim::ByteRange>{});
        }
    }
    // Covers all requests on both drives together, because the log was last cleared in the
    // constructor.
    EXPECT_TRUE(pc.disks().log().empty()) << "a refusal reads nothing";
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST_P(ReadOnlyDrives, PassTheSameRequestsOnForAnotherRedirectorsDrive)
{
    for (const WriteCase& c : writeCases()) {
        SCOPED_TRACE(c.name);
        sim::DosReply reply = c.request(kernel, 'F');
        ASSERT_EQ(reply.calls.size(), 1u);
        // One register set, equal to the one sent, means the request went on exactly once and
        // unaltered.
        EXPECT_EQ(reply.calls[0].passedOn, std::vector<sim::CpuRegisters>{reply.calls[0].sent});
        EXPECT_EQ(reply.calls[0].returned, reply.calls[0].sent);
        EXPECT_EQ(reply.written(), std::vector<sim::ByteRange>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ReadOnlyDrives,
                         testing::Values(sim::DosVersion{3, 30}, sim::DosVersion{5, 0}, sim::DosVersion{7, 10}),
                         [](const testing::TestParamInfo<sim::DosVersion>& info) {
                             return driver::versionName(info.param);
                         });

}  // namespace
