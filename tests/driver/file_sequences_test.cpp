// Whole commands on the simulated PC: the shell's TYPE and COPY as FreeDOS
// makes them, and the sequences MS-DOS 7.1 makes for TYPE, COPY and the
// program loader, with the SFT entry arriving used (its handle count FFFFh,
// every other field left over from its previous file) and the SDA's SFT
// index reset once the open is over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_request_fixture.h"
#include "platform/host/memory_map.h"
#include "platform/simdos/dos_shell.h"

namespace {

using filereq::expectSftEntry;
using filereq::expectWritesWithin;

std::vector<uint16_t> functionsOf(const std::vector<sim::RedirectorResult>& calls)
{
    std::vector<uint16_t> functions;
    for (const sim::RedirectorResult& call : calls) functions.push_back(call.sent.ax);
    return functions;
}

size_t readsToTheEnd(uint32_t size, uint32_t readBytes) { return (size + readBytes - 1) / readBytes + 1; }

class ShellCommands : public testing::TestWithParam<sim::DosVersion>, protected filereq::ResidentOverFiles {
protected:
    ShellCommands() : ResidentOverFiles(GetParam()) {}
};

TEST_P(ShellCommands, TypeOpensReadsInPiecesOf200hAndCloses)
{
    const mkhpfs::FileRecord& f = file("SUB/DEEP.TXT");
    sim::FileTransfer type = sim::typeFile(kernel(), "D:\\SUB\\DEEP.TXT", 5);
    ASSERT_FALSE(type.failed());
    EXPECT_TRUE(type.bytes == f.expectedContent());
    std::vector<uint16_t> expected = {0x1116};
    expected.insert(expected.end(), readsToTheEnd(f.size, sim::typeReadBytes), 0x1108);
    expected.push_back(0x1106);
    EXPECT_EQ(functionsOf(type.calls()), expected);
    EXPECT_EQ(pc().dos().readSft(5).handleCount, 0) << "the close gave the entry back";

    sim::FileTransfer directory = sim::typeFile(kernel(), "D:\\SUB", 5);
    EXPECT_TRUE(directory.failed());
    EXPECT_EQ(directory.open.error, 5);
    EXPECT_TRUE(directory.reads.empty());
}

TEST_P(ShellCommands, CopyReadsAFragmentedFileWholeAndStampsTheCopyFromTheEntry)
{
    for (const char* name : {"TWOLEVEL.BIN", "ONELEVEL.BIN"}) {
        SCOPED_TRACE(name);
        const mkhpfs::FileRecord& f = file(name);
        sim::FileTransfer copy = sim::copyFile(kernel(), onD(name), 6);
        ASSERT_FALSE(copy.failed());
        EXPECT_TRUE(copy.bytes == f.expectedContent()) << copy.bytes.size() << " bytes";
        EXPECT_EQ(copy.reads.size(), readsToTheEnd(f.size, sim::copyReadBytes));
        EXPECT_EQ(copy.deviceInformation, 0x8040) << "a remote file, not a character device (bit 7)";
        filereq::DosStamp stamp = filereq::dosStampOf(f.time);
        EXPECT_EQ(copy.fileTime, stamp.time);
        EXPECT_EQ(copy.fileDate, stamp.date);
        EXPECT_EQ(heap::liveBlockCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ShellCommands, testing::Values(sim::DosVersion{3, 30}, sim::DosVersion{7, 10}),
                         [](const testing::TestParamInfo<sim::DosVersion>& info) {
                             return driver::versionName(info.param);
                         });

// The calls as MS-DOS 7.1 makes them, issued by hand.
class MsDosSequences : public testing::Test, protected filereq::ResidentOverFiles {
protected:
    static constexpr uint16_t entry = 9;
    static constexpr uint16_t entryBytes = 0x3B;
    static constexpr uint16_t leftover = 0xEE;

    MsDosSequences() : ResidentOverFiles(sim::DosVersion{7, 10}) { handOverUsed(); }

    // The entry as MS-DOS hands it to an open: left over from its last file,
    // with the handle count FFFFh.
    void handOverUsed()
    {
        std::vector<uint8_t> bytes(entryBytes, leftover);
        pc().memory().write(sft(entry), bytes.data(), bytes.size());
        pc().memory().write16(sft(entry), 0xFFFF);
    }

    sim::RedirectorResult call(uint8_t function, sim::SdaFields sda, uint16_t cx = 0, uint16_t dx = 0)
    {
        sim::RedirectorCall c;
        c.function = function;
        c.sda = std::move(sda);
        c.esdi = sft(entry);
        c.registers.cx = cx;
        c.registers.dx = dx;
        c.recordWrites = true;
        return pc().dos().issueRedirectorCall(c);
    }

    sim::SdaFields openSda(const std::string& path)
    {
        sim::SdaFields sda;
        sda.fileName1 = kernel().canonicalName(onD(path));
        sda.currentCds = cdsOfD();
        sda.sftIndex = entry;
        sda.accessMode = 0x02;  // stale: the extended open does not set it
        return sda;
    }

    sim::RedirectorResult extendedOpen(const std::string& path, uint16_t mode)
    {
        sim::SdaFields sda = openSda(path);
        sda.extOpenAction = 0x0101;
        sda.extOpenAttribute = 0;  // not ORed with 20h as FreeDOS does
        sda.extOpenMode = mode;
        return call(0x2E, sda);
    }

    // After a successful open DOS sets the count to 1 and the SFT index of
    // the SDA back to FFFFh.
    void afterTheOpen()
    {
        pc().memory().write16(sft(entry), 1);
        sim::SdaFields sda;
        sda.sftIndex = 0xFFFF;
        pc().dos().fillSda(sda);
    }

    std::vector<uint8_t> read(uint16_t count)
    {
        sim::SdaFields sda;
        sda.currentDta = sim::memory_map::callerBuffer;
        sim::RedirectorResult r = call(0x08, sda, count);
        EXPECT_FALSE(r.carry());
        return pc().memory().bytes(sim::memory_map::callerBuffer, r.returned.cx);
    }

    void expectOpened(const sim::RedirectorResult& r, const std::string& path, uint16_t openMode)
    {
        EXPECT_FALSE(r.carry()) << "error " << r.ax();
        EXPECT_LT(r.returned.cx, 0x8000);
        sim::SftEntry expected = openedEntry(file(path), entry, openMode);
        expected.handleCount = 0xFFFF;  // DOS's to set
        expectSftEntry(pc().dos().readSft(entry), expected);
        for (const sim::ByteRange& written : r.written)
            EXPECT_TRUE(written.begin >= openFields(entry).begin && written.end() <= openFields(entry).end())
                << written;
    }
};

TEST_F(MsDosSequences, TypeIsAnExtendedOpenASeekFromTheEndAndOneRead)
{
    const mkhpfs::FileRecord& f = file("SUB/DEEP.TXT");
    sim::RedirectorResult open = extendedOpen("SUB\\DEEP.TXT", 0x0040);
    expectOpened(open, "SUB/DEEP.TXT", 0x40);
    EXPECT_EQ(open.returned.cx, 1);
    afterTheOpen();

    sim::RedirectorResult seek = call(0x21, {}, 0, 0);
    EXPECT_FALSE(seek.carry());
    EXPECT_EQ((uint32_t(seek.returned.dx) << 16) | seek.returned.ax, f.size);
    // TYPE seeks back to the start itself (4200h never reaches a redirector).
    pc().memory().write32(farAdvance(sft(entry), 0x15), 0);
    EXPECT_EQ(read(static_cast<uint16_t>(std::min<uint32_t>(f.size, 0xF000))), f.expectedContent());

    EXPECT_FALSE(call(0x06, {}, 0x1234).carry());
    EXPECT_EQ(pc().dos().readSft(entry).handleCount, 0);
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST_F(MsDosSequences, CopyReusesTheEntryOfTheLastFileAndReadsUntilAShortRead)
{
    extendedOpen("HUNDRED.TXT", 0x0040);
    afterTheOpen();
    read(64);
    call(0x06, {}, 0x0001);
    // The next open gets the same entry, position and run of the last file still in it.
    pc().memory().write16(sft(entry), 0xFFFF);

    const mkhpfs::FileRecord& f = file("TWOLEVEL.BIN");
    sim::RedirectorResult open = extendedOpen("TWOLEVEL.BIN", 0x1040);
    expectOpened(open, "TWOLEVEL.BIN", 0x40);
    afterTheOpen();
    std::vector<uint8_t> whole;
    for (std::vector<uint8_t> got = read(0xF000);; got = read(0xF000)) {
        whole.insert(whole.end(), got.begin(), got.end());
        if (got.size() < 0xF000) break;
    }
    EXPECT_TRUE(whole == f.expectedContent()) << whole.size() << " bytes";
    EXPECT_EQ(heap::liveBlockCount(), 0);
}

TEST_F(MsDosSequences, TheProgramLoadersOpenComesWithCx1000h)
{
    const mkhpfs::FileRecord& f = file("Mixed.Bin");
    sim::RedirectorResult open = call(
        0x16,
        [&] {
            sim::SdaFields sda = openSda("MIXED.BIN");
            sda.accessMode = 0x20;
            return sda;
        }(),
        0x1000);
    expectOpened(open, "Mixed.Bin", 0x20);
    EXPECT_EQ(open.returned.cx, 0x1000) << "left as it came, below 8000h";
    afterTheOpen();
    std::vector<uint8_t> header = read(0x1A);
    std::vector<uint8_t> rest = read(0xFF00);
    header.insert(header.end(), rest.begin(), rest.end());
    EXPECT_EQ(header, f.expectedContent());
}

}  // namespace
