// The fuzz target's oracles fail when they should: a dispatcher that does
// what MORVANE must never do, put behind the watch in the driver's place,
// makes each oracle report it; the driver itself passes them.
#include "request_watch.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "disk/disk.h"
#include "platform/heap.h"
#include "platform/platform.h"
#include "platform/simdos/dos_kernel.h"
#include "platform/simdos/program_runner.h"
#include "seed_volumes.h"
#include "test_disks.h"

namespace {

using fuzzcase::RequestWatch;

// A type of its own, so that failureOf catches only what an oracle reports; any other exception
// goes on to the test framework.
struct OracleFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void raise(const std::string& message) { throw OracleFailure(message); }

// MORVANE installed over the first healthy seed (one volume, drive C:),
// under the watch.
struct Installed {
    // pc stands first because the other two are built from it: it is constructed before them and
    // destroyed after them, and the watch's destructor still uses it.
    sim::SimulatedPc pc;
    RequestWatch watch{pc, raise};
    sim::DosKernel kernel{pc};

    Installed()
    {
        testdisks::attach(pc, fuzzcase::seedDisks().at(0).built);
        watch.beginInstallation();
        if (!sim::runMorvane(pc).resident) throw std::runtime_error("MORVANE did not install");
        watch.endInstallation();
        // Until this is set, a request that reads the disk fails for want of a volume. It comes
        // after the installation, which fills the table.
        watch.serve(&volumeTable[0]);
        kernel.setRecordWrites(false);
    }
};

// The message of the oracle that fails while action runs, or "" if none does.
template <typename Action>
std::string failureOf(Action action)
{
    try {
        action();
    } catch (const OracleFailure& failure) {
        return failure.what();
    }
    return "";
}

TEST(RequestWatch, TheDriverPassesEveryOracle)
{
    Installed m;
    m.watch.watchRequests();
    EXPECT_EQ(failureOf([&] {
                  m.kernel.findFirst("C:\\*.*", 0x37);
                  m.kernel.findNext();
                  m.kernel.changeDirectory("C:\\BIG");
                  m.kernel.openFile("C:\\README.TXT", 0x40, 3);
                  m.kernel.readFile(3, 700);
                  m.kernel.seekFromEnd(3, -10);
                  m.kernel.closeFile(3);
                  m.kernel.diskFree('C');
              }),
              "");
    // One request for each of the eight kernel calls; a call that never reached the watch would
    // otherwise pass as faultless.
    EXPECT_EQ(m.watch.requestCount(), 8u);
}

TEST(RequestWatch, ReportsAWriteOutsideTheRequestsFields)
{
    struct Case {
        const char* what;
        uint16_t dtaOffset;  // written after the request, at the DTA
        bool find;
    };
    // The offsets lie just outside what ownedFields allows. The range at 2Bh ends with 2Eh, so 2Fh
    // is the first byte behind it, and a read of 700 bytes owns 0 to 699.
    const Case cases[] = {
        {"a found entry's reserved byte", 0x21, true},
        {"the start-cluster word of a found entry", 0x2F, true},
        {"a byte behind the bytes a read asked for", 700, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installed m;
        m.watch.watchRequests();
        // The file is opened behind the driver's own dispatcher, before the faulty one replaces
        // it, so that only the read can fail.
        if (!c.find) {
            ASSERT_EQ(failureOf([&] { m.kernel.openFile("C:\\README.TXT", 0x40, 3); }), "");
        }
        FarPtr dtaField = m.pc.dos().sdaField(m.pc.dos().sdaLayout().currentDta);
        m.watch.watchRequests([&m, dtaField, c](EntryFrame* frame) {
            dispatchRequest(frame);
            // The stray write follows the real work but is still inside the inner dispatcher,
            // while the log is attached. The DTA pointer is fetched here, at the time of the
            // request, and not when the lambda is made.
            platform::farWrite8(farAdvance(m.pc.memory().readFarPtr(dtaField), c.dtaOffset), 0xEE);
        });
        const std::string failure = failureOf([&] {
            if (c.find)
                m.kernel.findFirst("C:\\*.*", 0x37);
            else
                m.kernel.readFile(3, 700);
        });
        EXPECT_NE(failure.find("wrote DOS memory it does not own"), std::string::npos) << failure;
    }
}

TEST(RequestWatch, ReportsAWriteOfARequestPassedOn)
{
    Installed m;
    m.watch.watchRequests([&m](EntryFrame* frame) {
        dispatchRequest(frame);
        // ownedFields lists nothing for function 0Ah, so a single byte in the SDA is enough to
        // fail.
        platform::farWrite8(m.pc.dos().sdaField(0x10), 1);
    });
    sim::RedirectorCall lock;
    lock.function = 0x0A;  // lock region: passed on
    const std::string failure = failureOf([&] { m.pc.dos().issueRedirectorCall(lock); });
    EXPECT_NE(failure.find("request 0Ah wrote DOS memory it does not own"), std::string::npos) << failure;
}

TEST(RequestWatch, ReportsHeapBlocksLeftOrReleasedTwice)
{
    {
        // Each case gets a fresh machine, since the throw skips the end of dispatch and leaves
        // phase_ and the write log as they were during the request.
        Installed m;
        m.watch.watchRequests([](EntryFrame* frame) {
            dispatchRequest(frame);
            heap::allocate(16);
        });
        const std::string failure = failureOf([&] { m.kernel.diskFree('C'); });
        EXPECT_NE(failure.find("left 1 heap blocks behind"), std::string::npos) << failure;
    }
    {
        Installed m;
        m.watch.watchRequests([](EntryFrame* frame) {
            dispatchRequest(frame);
            void* block = heap::allocate(16);
            heap::release(block);
            // The first release has already taken the block off the live count, so only the error
            // count can give this one away.
            heap::release(block);
        });
        const std::string failure = failureOf([&] { m.kernel.diskFree('C'); });
        EXPECT_NE(failure.find("released a block that was not live"), std::string::npos) << failure;
    }
}

TEST(RequestWatch, ReportsReadsOutsideTheVolumeAndEndlessReading)
{
    {
        Installed m;
        const VolumeRecord volume = volumeTable[0];
        m.watch.watchRequests([volume](EntryFrame* frame) {
            dispatchRequest(frame);
            // Sectors of a volume count from 0, so its sector count names the first sector behind
            // it.
            heap::release(loadSectors(volume.location, volume.sectorCount, 1));
        });
        const std::string failure = failureOf([&] { m.kernel.diskFree('C'); });
        EXPECT_NE(failure.find("lies outside its volume"), std::string::npos) << failure;
    }
    {
        Installed m;
        const VolumeRecord volume = volumeTable[0];
        m.watch.watchRequests([volume](EntryFrame* frame) {
            dispatchRequest(frame);
            // The loop makes 100001 reads, one more than the bound. Sector 16, the superblock,
            // lies inside the volume, so only the bound can fail; releasing each block keeps the
            // heap from filling up.
            for (uint32_t i = 0; i <= fuzzcase::requestSectorBound; ++i)
                heap::release(loadSectors(volume.location, 16, 1));
        });
        const std::string failure = failureOf([&] { m.kernel.diskFree('C'); });
        EXPECT_NE(failure.find("reads more than 100000 sectors: a hang"), std::string::npos) << failure;
    }
}

TEST(RequestWatch, ReportsAnInstallationThatReadsOrWritesWhereItMustNot)
{
    {
        sim::SimulatedPc pc;
        testdisks::attach(pc, fuzzcase::seedDisks().at(0).built);
        RequestWatch watch(pc, raise);
        sim::prepareProgram(pc);
        watch.beginInstallation();
        DiskLocation disk{};
        ASSERT_TRUE(getDiskGeometry(0x80, disk));
        // Four sectors, because the watch lets single sectors through during the installation.
        const std::string failure = failureOf([&] { heap::release(loadSectors(disk, 1000, 4)); });
        EXPECT_NE(failure.find("lies outside every mounted volume"), std::string::npos) << failure;
    }
    {
        sim::SimulatedPc pc;
        RequestWatch watch(pc, raise);
        sim::prepareProgram(pc);
        // Starting after prepareProgram keeps the writes of that step out of the log. The driver
        // itself is not run, so the test's one write is what endInstallation finds.
        watch.beginInstallation();
        platform::farWrite8(pc.dos().sdaField(0x10), 1);
        const std::string failure = failureOf([&] { watch.endInstallation(); });
        EXPECT_NE(failure.find("the installation wrote DOS memory it does not own"), std::string::npos) << failure;
    }
}

}  // namespace
