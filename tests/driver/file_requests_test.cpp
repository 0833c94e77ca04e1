// The file requests through the dispatcher, made the way the DOS kernel
// makes them, in the DOS 3.x and the DOS 5 layouts: what an open leaves in
// the SFT entry and its slot, every extended-open action, reads, seeks from
// the end, close and commit; no byte of DOS's memory written outside the
// request's own fields and the heap balanced after every request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_request_fixture.h"
#include "platform/host/memory_map.h"
#include "redirector/open_file_table.h"

namespace {

using driver::slice;
using filereq::expectSftEntry;
using filereq::expectWritesWithin;

// Each test starts a resident on its own simulated PC, sends it requests through the DOS kernel,
// and holds the results against the disk builder's manifest. An open fills both the SFT entry in
// DOS's memory and the driver's openFileTable slot; reads then go on from the position kept in the
// entry, so an index has to be opened before the helpers can read it. The tests look straight into
// openFileTable, which they share with the driver, and mark or clear a slot before a request when
// its old content matters. Byte ranges written, the disk log and the heap counters show what else
// a request did.
constexpr uint16_t accessDenied = 5, fileNotFound = 2, pathNotFound = 3, tooManyOpenFiles = 4, fileExists = 80;

// Googletest builds a new fixture object for each test and version, so the PC and the resident
// start afresh, while the built disk is one constant object shared by them all.
class FileRequests : public testing::TestWithParam<sim::DosVersion>, protected filereq::ResidentOverFiles {
protected:
    FileRequests() : ResidentOverFiles(GetParam()) {}

    // True for 5.0 and 7.10, false for 3.30; it decides whether function 2Eh is tried as well.
    bool laterDos() const { return GetParam().major != 3; }

    // Opens path (deny none, so that a seek from the end reaches MORVANE).
    void open(const std::string& path, uint16_t index, uint8_t mode = 0x40)
    {
        // ASSERT_TRUE leaves only this helper. The calling test runs on after a failed open, so
        // failures reported after this one may merely follow from it.
        sim::DosReply reply = kernel().openFile(onD(path), mode, index);
        ASSERT_TRUE(reply.succeeded()) << path << ": error " << reply.error;
    }

    // One read of count bytes at the entry's position, checked for what it
    // may write; gives the bytes delivered.
    std::vector<uint8_t> read(uint16_t index, uint16_t count, FarPtr buffer = sim::memory_map::callerBuffer)
    {
        sim::DosReply reply = kernel().readFile(index, count, buffer);
        EXPECT_TRUE(reply.succeeded()) << "a read never fails";
        // The buffer range is as long as the data delivered, not as the count asked for. Of 100
        // bytes asked of a 60-byte file, a write to the 61st byte of the buffer fails here.
        expectWritesWithin(
            reply, {sim::ByteRange::of(buffer, static_cast<uint32_t>(reply.data.size())), positionField(index)});
        return reply.data;
    }

    // A slot filled with a marker, to show that a refused open leaves it alone.
    void markSlot(uint16_t index)
    {
        // The run length is not 0 because a successful open leaves 0 there; a marker of 0 could
        // not tell the two apart.
        openFileTable[index] =
            OpenFileSlot{VolumeSector::at(0xABCDEF01u), FileSector::at(7), VolumeSector::at(8), sectors(9)};
    }
    void expectSlotMarked(uint16_t index)
    {
        // Two of the four fields are enough: an open that filled the slot would put the file's own
        // node in the first and 0 in the last.
        EXPECT_EQ(openFileTable[index].fileNode.value, 0xABCDEF01u);
        EXPECT_EQ(openFileTable[index].runLength.value, 9u);
    }
};

// openMode is what the entry must hold afterwards: the mode asked for without its inheritance bit
// 80h, so C2h becomes 42h.
struct OpenCase {
    const char* file;  // as the manifest names it; DOS hands the name over upper-cased
    uint8_t mode;
    uint16_t sftIndex;
    uint16_t openMode;
};

TEST_P(FileRequests, OpenFillsTheSftEntryAndTheSlotFromTheDirectoryEntry)
{
    // The indexes are spread from 0 to 39, so a slot chosen by anything but the SFT index would
    // show up in the checks below.
    const std::vector<OpenCase> cases = {
        {"readme.txt", 0x00, 3, 0x00},     // stored in lower case: fcbName in upper case
        {"HUNDRED.TXT", 0xC2, 4, 0x42},    // read-write, deny none, not inherited
        {"Mixed.Bin", 0x40, 0, 0x40},      // read-only and archive attributes
        {"SUB/DEEP.TXT", 0x01, 39, 0x01},  // an open for writing succeeds too
        {"EMPTY.TXT", 0x12, 11, 0x12},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.file);
        const mkhpfs::FileRecord& f = file(c.file);
        std::string path = c.file;
        // The manifest separates directories with a slash, DOS with a backslash; c.file keeps the
        // manifest's form for the lookup.
        std::replace(path.begin(), path.end(), '/', '\\');
        sim::DosReply reply = kernel().openFile(onD(path), c.mode, c.sftIndex);
        ASSERT_TRUE(reply.succeeded()) << reply.error;
        ASSERT_EQ(reply.calls.size(), 1u);
        EXPECT_EQ(reply.calls[0].sent.ax, 0x1116);
        EXPECT_EQ(reply.calls[0].returned.cx, reply.calls[0].sent.cx) << "CX is left as DOS sent it";
        // The expected entry has the SFT index itself as its start cluster, not a place on the
        // disk, and a handle count of 1, which DOS sets after the call.
        expectSftEntry(pc().dos().readSft(c.sftIndex), openedEntry(f, c.sftIndex, c.openMode));
        const OpenFileSlot& slot = openFileTable[c.sftIndex];
        EXPECT_EQ(slot.fileNode.value, f.fileNode);
        // The open records only where the file's node is. A run length of 0 means that no run is
        // known yet; the first read has to find one.
        EXPECT_EQ(slot.runLength.value, 0u);
        EXPECT_EQ(slot.runFileSector.value, 0u);
        EXPECT_EQ(slot.runDiskSector.value, 0u);
        // The allowed range begins at offset 02h, so a driver that wrote the handle count at 00h
        // itself would fail here.
        expectWritesWithin(reply, {openFields(c.sftIndex)});
    }
}

struct RefusalCase {
    const char* name;
    const char* path;
    uint16_t error;
};

TEST_P(FileRequests, OpenRefusesDirectoriesAndMissingFilesAndWritesNothing)
{
    // The last two differ from a missing file because a component before the last cannot be
    // entered: NODIR does not exist, and HUNDRED.TXT is no directory.
    const std::vector<RefusalCase> cases = {
        {"aDirectory", "D:\\SUB", accessDenied},
        {"theRootDirectory", "D:\\", accessDenied},
        {"aMissingFile", "D:\\NOPE.TXT", fileNotFound},
        {"aFileInAMissingDirectory", "D:\\NODIR\\README.TXT", pathNotFound},
        {"aPathThroughAFile", "D:\\HUNDRED.TXT\\X", pathNotFound},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        markSlot(6);
        sim::DosReply reply = kernel().openFile(c.path, 0x00, 6);
        EXPECT_TRUE(reply.failed);
        EXPECT_EQ(reply.error, c.error);
        EXPECT_EQ(reply.written(), std::vector<sim::ByteRange>{}) << "the entry stays as DOS handed it over";
        EXPECT_EQ(pc().dos().readSft(6).handleCount, 0);
        expectSlotMarked(6);
        // The writes are already known to be none; what this adds is the check that the refused
        // open released its heap blocks.
        expectWritesWithin(reply, {});
    }
}

// DOS has no SFT index of 255 or more; an open that names one gets no slot.
// (FFFFh, MS-DOS's FCB open, gets an unindexed slot: ms_dos_differences_test.)
TEST_P(FileRequests, AnSftIndexWithoutASlotIsRefusedBeforeAnythingIsRead)
{
    std::vector<uint8_t> functions = {0x16};
    if (laterDos()) functions.push_back(0x2E);
    for (uint8_t function : functions) {
        // 256 is tried besides 255 because an index cut down to its low byte would become 0, which
        // is a valid slot.
        for (uint16_t index : {255, 256}) {
            SCOPED_TRACE(testing::Message() << "function " << std::hex << int(function) << ", index " << index);
            pc().disks().resetLog();
            sim::RedirectorCall call;
            call.function = function;
            // The file exists and could be opened, so the error can come only from the index.
            call.sda.fileName1 = kernel().canonicalName("D:\\HUNDRED.TXT");
            call.sda.currentCds = cdsOfD();
            call.sda.sftIndex = index;
            call.sda.accessMode = 0;
            if (function == 0x2E) {
                call.sda.extOpenAction = 0x01;
                call.sda.extOpenMode = 0x00;
            }
            // ES:DI points at a real, cleared entry, number 8, while the index in the SDA is out
            // of range. The call is put together by hand to let the two disagree.
            call.esdi = pc().dos().clearSft(8);
            call.recordWrites = true;
            sim::RedirectorResult r = pc().dos().issueRedirectorCall(call);
            EXPECT_TRUE(r.carry());
            EXPECT_EQ(r.ax(), tooManyOpenFiles);
            EXPECT_EQ(r.written, std::vector<sim::ByteRange>{});
            // The log was emptied at the start of this round, so a single sector read before the
            // refusal would show here.
            EXPECT_TRUE(pc().disks().log().empty());
        }
    }
}

// For a refused case openMode is not looked at and stands as 0.
struct ExtendedCase {
    const char* name;
    const char* path;
    uint16_t action;
    uint16_t mode;
    uint16_t error;     // 0: opened
    uint16_t openMode;  // when opened
};

// The extended open exists from DOS 5 on.
class ExtendedOpen : public FileRequests {};

TEST_P(ExtendedOpen, AnswersEveryActionAsTabled)
{
    // For an existing file the action's low four bits decide: 0 fails, 2 would replace and is
    // denied, and 1, 3 and 0Fh open. For a missing file any of bits 4 to 7 asks for a create,
    // which is denied; without them the file is not found. So 12h is denied either way, and 81h is
    // denied for a missing file though it also says open. In 0101h the high byte plays no part. A
    // directory is denied whatever the action.
    const std::vector<ExtendedCase> cases = {
        {"openIfExists", "HUNDRED.TXT", 0x01, 0x40, 0, 0x40},
        {"failIfExists", "HUNDRED.TXT", 0x00, 0x40, fileExists, 0},
        {"replaceIfExists", "HUNDRED.TXT", 0x02, 0x40, accessDenied, 0},
        {"replaceOrCreate", "HUNDRED.TXT", 0x12, 0x40, accessDenied, 0},
        {"openOrCreate", "HUNDRED.TXT", 0x11, 0x02, 0, 0x02},
        {"actionsThreeToFifteenOpen", "HUNDRED.TXT", 0x03, 0x00, 0, 0x00},
        {"actionFifteenOpens", "HUNDRED.TXT", 0x0F, 0x00, 0, 0x00},
        {"msDosTypeAndCopy", "HUNDRED.TXT", 0x0101, 0x1040, 0, 0x40},  // the mode's high byte cleared
        {"notInheritedCleared", "HUNDRED.TXT", 0x01, 0x00C2, 0, 0x42},
        {"createIfMissing", "NOPE.TXT", 0x10, 0x40, accessDenied, 0},
        {"openIfMissing", "NOPE.TXT", 0x01, 0x40, fileNotFound, 0},
        {"replaceOrCreateMissing", "NOPE.TXT", 0x12, 0x40, accessDenied, 0},
        {"failEitherWayMissing", "NOPE.TXT", 0x00, 0x40, fileNotFound, 0},
        {"anyCreateBitMissing", "NOPE.TXT", 0x81, 0x40, accessDenied, 0},
        {"aDirectory", "SUB", 0x01, 0x40, accessDenied, 0},
        {"aDirectoryWithCreate", "SUB", 0x10, 0x40, accessDenied, 0},
        {"aDirectoryFailIfExists", "SUB", 0x00, 0x40, accessDenied, 0},
        {"theRoot", "", 0x01, 0x40, accessDenied, 0},
    };
    for (const ExtendedCase& c : cases) {
        SCOPED_TRACE(c.name);
        markSlot(12);
        sim::DosReply reply = kernel().extendedOpen(onD(c.path), c.action, c.mode, 12);
        ASSERT_EQ(reply.calls.size(), 1u);
        EXPECT_EQ(reply.calls[0].sent.ax, 0x112E);
        // A refusal must leave the entry and the slot alone, and the checks on an opened file
        // below do not apply to it.
        if (c.error != 0) {
            EXPECT_TRUE(reply.failed);
            EXPECT_EQ(reply.error, c.error);
            EXPECT_EQ(reply.written(), std::vector<sim::ByteRange>{});
            expectSlotMarked(12);
            expectWritesWithin(reply, {});
            continue;
        }
        ASSERT_TRUE(reply.succeeded()) << reply.error;
        EXPECT_EQ(reply.action, 1) << "CX: file opened";
        expectSftEntry(pc().dos().readSft(12), openedEntry(file(c.path), 12, c.openMode));
        EXPECT_EQ(openFileTable[12].fileNode.value, file(c.path).fileNode);
        expectWritesWithin(reply, {openFields(12)});
    }
}

TEST_P(FileRequests, ReadsStopAtTheEndOfTheFileAndACountOfZeroChangesNothing)
{
    const mkhpfs::FileRecord& f = file("readme.txt");
    open("README.TXT", 2);
    EXPECT_EQ(read(2, 0), std::vector<uint8_t>{});
    // The position is checked apart because the read helper would allow a write to it.
    EXPECT_EQ(pc().dos().readSft(2).filePosition, 0u);

    EXPECT_EQ(read(2, 100), f.expectedContent()) << "100 bytes asked of a 60-byte file";
    EXPECT_EQ(pc().dos().readSft(2).filePosition, 60u);
    pc().disks().resetLog();
    sim::DosReply atEnd = kernel().readFile(2, 100);
    EXPECT_TRUE(atEnd.succeeded());
    EXPECT_EQ(atEnd.calls.at(0).returned.cx, 0);
    // Stricter than the read helper: at the end of the file not even an unchanged position may be
    // written back.
    EXPECT_EQ(atEnd.written(), std::vector<sim::ByteRange>{});
    EXPECT_TRUE(pc().disks().log().empty()) << "nothing to read at the end";

    open("EMPTY.TXT", 2);
    EXPECT_EQ(read(2, 512), std::vector<uint8_t>{});
}

TEST_P(FileRequests, ReadsInOddPiecesDeliverTheFileInOrder)
{
    const mkhpfs::FileRecord& f = file("RUNS8.BIN");
    const std::vector<uint8_t> content = f.expectedContent();
    open("RUNS8.BIN", 5);
    size_t at = 0;
    // The pieces start and end on and off sector boundaries: 1 and 511 end at 512, 513 then ends
    // one byte into a sector. The first eight add up to 26131 bytes, so the last asks for 65535
    // and gets the 14829 that are left of 40960.
    for (uint16_t piece : {1, 511, 513, 7, 4096, 1000, 3, 20000, 65535}) {
        SCOPED_TRACE(testing::Message() << piece << " bytes at " << at);
        std::vector<uint8_t> got = read(5, piece);
        EXPECT_EQ(got, slice(content, at, piece));
        // The count delivered is added, not the count asked for, since the last piece comes back
        // short.
        at += got.size();
        EXPECT_EQ(pc().dos().readSft(5).filePosition, at);
    }
    EXPECT_EQ(at, content.size());
}

// The same bytes through a DTA at the very end of its segment: the read
// never wraps around to the segment's start.
TEST_P(FileRequests, AReadIntoABufferAtTheEndOfItsSegmentGoesOnInLinearOrder)
{
    const std::vector<uint8_t> content = file("CONTIG.BIN").expectedContent();
    open("CONTIG.BIN", 1);
    // From offset FF81h only 127 bytes remain before the offset overflows, so both reads cross
    // that point. Bytes that wrapped to 0800:0000 would also fall outside the range the read
    // helper allows.
    const FarPtr nearTheEnd = makeFarPtr(0x0800, 0xFF81);
    EXPECT_EQ(read(1, 0x1000, nearTheEnd), slice(content, 0, 0x1000));
    EXPECT_EQ(read(1, 300, nearTheEnd), slice(content, 0x1000, 300));
}

// The position is 64 bits wide so that FFFFFFFFh can be written as a positive number.
struct SeekCase {
    int32_t offset;
    int64_t position;  // from the file's size
};

TEST_P(FileRequests, SeekFromTheEndMovesByTheCallersSignedOffset)
{
    const mkhpfs::FileRecord& f = file("HUNDRED.TXT");
    const std::vector<uint8_t> content = f.expectedContent();
    open("HUNDRED.TXT", 9);
    // The file has 100 bytes. An offset of 10000h gives 10064h, which needs DX as well as AX, and
    // -101 gives -1, which is not refused but comes back as FFFFFFFFh. Each result counts from the
    // size, so the position left by the case before has no influence.
    const std::vector<SeekCase> cases = {
        {0, 100}, {-10, 90}, {10, 110}, {-100, 0}, {0x10000, 0x10064}, {-101, 0xFFFFFFFFll},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.offset);
        sim::DosReply reply = kernel().seekFromEnd(9, c.offset);
        ASSERT_EQ(reply.calls.size(), 1u) << "a deny-none file's seek from the end reaches MORVANE";
        const sim::RedirectorResult& call = reply.calls[0];
        EXPECT_EQ(call.sent.ax, 0x1121);
        EXPECT_FALSE(call.carry());
        EXPECT_EQ((uint32_t(call.returned.dx) << 16) | call.returned.ax, uint32_t(c.position)) << "DX:AX";
        EXPECT_EQ(call.returned.cx, call.sent.cx);
        expectWritesWithin(reply, {positionField(9)});
        EXPECT_EQ(pc().dos().readSft(9).filePosition, uint32_t(c.position));
    }
    kernel().seekFromEnd(9, -10);
    // From 90 only 10 of the 64 bytes asked for are left.
    EXPECT_EQ(read(9, 64), slice(content, 90, 10));
    kernel().seekFromEnd(9, 1);
    EXPECT_EQ(read(9, 64), std::vector<uint8_t>{}) << "beyond the end nothing is read";

    // In compatibility mode DOS seeks from the size in the entry itself.
    open("HUNDRED.TXT", 10, 0x00);
    sim::DosReply local = kernel().seekFromEnd(10, -10);
    // No call may reach the resident here; DOS works out 100 - 10 = 90 alone, so the size that the
    // open put in the entry has to be right.
    EXPECT_TRUE(local.calls.empty());
    EXPECT_EQ(local.position, 90u);
}

TEST_P(FileRequests, CloseLowersTheHandleCountOnlyAndCommitChangesNothing)
{
    open("HUNDRED.TXT", 4);
    // The read moves the position to 30, so that a close or commit that reset it would be noticed.
    read(4, 30);
    const OpenFileSlot before = openFileTable[4];
    // The counts 3, 1 and 0 become 2, 0 and 0; the last shows that a close of an entry with no
    // handles does not wrap to FFFFh.
    for (uint16_t count : {3, 1, 0}) {
        SCOPED_TRACE(count);
        sim::SftEntry e = pc().dos().readSft(4);
        e.handleCount = count;
        pc().dos().writeSft(4, e);
        sim::DosReply reply = kernel().closeFile(4);
        ASSERT_TRUE(reply.succeeded());
        EXPECT_EQ(pc().dos().readSft(4).handleCount, count == 0 ? 0 : count - 1) << "never below 0";
        expectWritesWithin(reply, {countField(4)});
    }
    // The slot outlives the last close unchanged. It is the next open of the index that replaces
    // it.
    EXPECT_EQ(openFileTable[4].fileNode, before.fileNode);
    EXPECT_EQ(openFileTable[4].runLength, before.runLength);
    EXPECT_EQ(pc().dos().readSft(4).filePosition, 30u);

    sim::DosReply commit = kernel().commitFile(4);
    ASSERT_EQ(commit.calls.size(), 1u);
    const sim::RedirectorResult& call = commit.calls[0];
    EXPECT_EQ(call.sent.ax, 0x1107);
    EXPECT_FALSE(call.carry());
    EXPECT_EQ(call.returned.ax, 0);
    EXPECT_EQ(call.returned.cx, call.sent.cx);
    EXPECT_EQ(commit.written(), std::vector<sim::ByteRange>{});
}

// Each SFT index has its slot: two files read in turns keep their own
// positions and runs, and a new open of an index replaces its slot whole.
TEST_P(FileRequests, SlotsBelongToTheirSftIndex)
{
    const std::vector<uint8_t> one = file("ONELEVEL.BIN").expectedContent();
    const std::vector<uint8_t> two = file("TWOLEVEL.BIN").expectedContent();
    open("ONELEVEL.BIN", 3);
    open("TWOLEVEL.BIN", 7);
    size_t atOne = 0, atTwo = 0;
    // The second file reads 3 bytes more each time, so the two positions drift apart. The totals,
    // 46213 and 46231 bytes, stay well inside both files, which is why the counts asked for can be
    // added as they are.
    for (uint16_t piece : {700, 5000, 513, 30000, 1, 9999}) {
        EXPECT_EQ(read(3, piece), slice(one, atOne, piece));
        EXPECT_EQ(read(7, static_cast<uint16_t>(piece + 3)), slice(two, atTwo, piece + 3));
        atOne += piece;
        atTwo += piece + 3u;
    }
    EXPECT_NE(openFileTable[3].runLength.value, 0u);
    // Runs at different disk sectors show that neither file's read overwrote what the other had
    // found.
    EXPECT_NE(openFileTable[3].runDiskSector, openFileTable[7].runDiskSector);

    kernel().closeFile(3);
    const std::vector<uint8_t> contiguous = file("CONTIG.BIN").expectedContent();
    open("CONTIG.BIN", 3);
    EXPECT_EQ(openFileTable[3].runLength.value, 0u) << "the old file's run is gone";
    EXPECT_EQ(read(3, 40000), slice(contiguous, 0, 40000));
    // The file at index 7 goes on from byte 46231, untouched by the close and the new open at
    // index 3.
    EXPECT_EQ(read(7, 40000), slice(two, atTwo, 40000));
}

// treeLevels counts the levels of the tree that leads to a file's runs: 8 runs still need none,
// 100 need one and 600 need two.
struct WholeCase {
    const char* file;
    int treeLevels;
};

// Files of every tree shape, read whole in the sizes TYPE, COPY and the
// program loader ask for.
TEST_P(FileRequests, WholeFilesOfEveryTreeShapeReadByteForByte)
{
    const std::vector<WholeCase> cases = {
        {"CONTIG.BIN", 0}, {"RUNS8.BIN", 0}, {"ONELEVEL.BIN", 1}, {"TWOLEVEL.BIN", 2}, {"readme.txt", 0},
    };
    for (const WholeCase& c : cases) {
        const mkhpfs::FileRecord& f = file(c.file);
        // If the builder laid the file out otherwise, the reads could pass without ever walking
        // the tree they are meant to cover.
        ASSERT_EQ(f.treeLevels, c.treeLevels) << c.file << ": the disk is not what the test needs";
        const std::vector<uint8_t> content = f.expectedContent();
        for (uint16_t size : {0x200, 0xF000, 0xFF00}) {
            SCOPED_TRACE(testing::Message() << c.file << " in reads of " << std::hex << size << "h");
            std::string path = c.file;
            open(path, 13);
            std::vector<uint8_t> whole;
            // An empty read is the only end of the loop. A read that gives up early ends it too,
            // and the comparison below then finds the file too short.
            for (std::vector<uint8_t> got; !(got = read(13, size)).empty();)
                whole.insert(whole.end(), got.begin(), got.end());
            // Comparing to a plain truth value keeps a failure to two sizes instead of a dump of
            // up to a megabyte.
            EXPECT_TRUE(whole == content) << whole.size() << " of " << content.size() << " bytes, not the same";
            kernel().closeFile(13);
        }
    }
}

TEST_P(FileRequests, AReadErrorInTheMiddleDeliversTheBytesBeforeItAndSaysSo)
{
    const std::vector<uint8_t> content = file("BADSECT.BIN").expectedContent();
    open("BADSECT.BIN", 2);
    // Messages from the start of the resident are dropped, so the exact comparison below sees only
    // what this read prints.
    pc().console().clear();
    std::vector<uint8_t> got = read(2, 8192);
    // The damaged sector is number 9 of 16, yet sectors 1 to 8 are not delivered either. The
    // request still counts as a success, only a short one.
    EXPECT_EQ(got, slice(content, 0, 512)) << "the first sector only; its neighbours share the failing BIOS call";
    EXPECT_EQ(pc().dos().readSft(2).filePosition, 512u);
    EXPECT_EQ(driver::crlfLines(pc().console().text()), std::vector<std::string>{"MORVANE: Disk read error!"});
}

// An SFT entry that points at our drive but was never opened by us.
TEST_P(FileRequests, AReadOnAnEntryWithoutAnOpenedSlotReadsNothing)
{
    // 20 names a slot that is in range but empty, 255 lies past the last slot, and FFFFh is the
    // value that has no index.
    for (uint16_t startCluster : {20, 255, 0xFFFF}) {
        SCOPED_TRACE(startCluster);
        sim::SftEntry e;
        e.handleCount = 1;
        e.deviceInfo = 0x8040;
        e.devicePointer = cdsOfD();
        e.startCluster = startCluster;
        // With a size of 1000 and a position of 0 the file is not at its end, so the 0 bytes can
        // come only from the missing slot.
        e.fileSize = 1000;
        pc().dos().writeSft(20, e);
        // The table is shared with the driver, so the slot is emptied here rather than taken to be
        // empty.
        openFileTable[20] = OpenFileSlot{};
        pc().disks().resetLog();
        sim::DosReply reply = kernel().readFile(20, 100);
        ASSERT_EQ(reply.calls.size(), 1u);
        EXPECT_FALSE(reply.calls[0].carry());
        EXPECT_EQ(reply.calls[0].returned.cx, 0);
        EXPECT_EQ(reply.written(), std::vector<sim::ByteRange>{});
        EXPECT_TRUE(pc().disks().log().empty());
    }
}

// Gives each version's tests a readable suffix in place of googletest's running number.
std::string versionName(const testing::TestParamInfo<sim::DosVersion>& info) { return driver::versionName(info.param); }

INSTANTIATE_TEST_SUITE_P(Versions, FileRequests,
                         testing::Values(sim::DosVersion{3, 30}, sim::DosVersion{5, 0}, sim::DosVersion{7, 10}),
                         versionName);
// 3.30 is left out, as its kernel has no extended open to send.
INSTANTIATE_TEST_SUITE_P(Versions, ExtendedOpen, testing::Values(sim::DosVersion{5, 0}, sim::DosVersion{7, 10}),
                         versionName);

}  // namespace
