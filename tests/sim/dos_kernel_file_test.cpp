// The simulated DOS kernel's file operations with a stand-in redirector on
// INT 2Fh instead of MORVANE: what DOS puts into the SDA, the SFT entry and
// the registers of each call, and what it makes of the answer (the handle
// count after an open, CX as an open's status, the bytes of a read, the
// position of a seek from the end).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/memory_map.h"
#include "platform/simdos/dos_kernel.h"
#include "platform/simdos/simulated_pc.h"
#include "stand_in_redirector.h"

namespace {

// D: is taken as MORVANE takes a drive; INT 2Fh goes to a stand-in that
// records each image and answers with the registers the test chose.
class KernelFiles : public testing::Test {
protected:
    KernelFiles() : pc(standin::config()), kernel(pc)
    {
        standin::takeDriveAndHookInt2F(pc, [this](sim::CpuRegisters& r) {
            received.push_back(r);
            answer(r);
        });
    }

    // An SFT entry of a remote file of D:.
    void remoteFile(uint16_t index, uint16_t openMode, uint32_t size)
    {
        sim::SftEntry e;
        e.handleCount = 1;
        e.openMode = openMode;
        e.deviceInfo = 0x8040;
        e.devicePointer = pc.dos().cdsAddress(3);
        e.fileSize = size;
        pc.dos().writeSft(index, e);
    }

    sim::SimulatedPc pc;
    sim::DosKernel kernel;
    std::vector<sim::CpuRegisters> received;
    std::function<void(sim::CpuRegisters&)> answer = [](sim::CpuRegisters&) {};
};

TEST_F(KernelFiles, OpenHandsOverAClearedEntryAndCountsTheHandleAfterASuccess)
{
    std::vector<uint8_t> leftover(0x3B, 0xEE);
    pc.memory().write(pc.dos().sftAddress(7), leftover.data(), leftover.size());
    sim::SftEntry handedOver;
    answer = [&](sim::CpuRegisters&) { handedOver = pc.dos().readSft(7); };
    sim::DosReply reply = kernel.openFile("D:\\docs\\a.txt", 0xC6, 7);
    ASSERT_TRUE(reply.succeeded());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].ax, 0x1116);
    EXPECT_EQ(received[0].cx, 0);
    EXPECT_EQ(makeFarPtr(received[0].es, received[0].di), pc.dos().sftAddress(7));
    EXPECT_EQ(handedOver.handleCount, 0);
    EXPECT_EQ(handedOver.openMode, 0xC2) << "DOS keeps the mode AND F3h";
    EXPECT_EQ(handedOver.fileAttribute, 0x20);
    EXPECT_EQ(handedOver.fileSize, 0u);
    sim::SdaFields sda = pc.dos().readSda();
    EXPECT_EQ(*sda.fileName1, "\\:\\DOCS\\A.TXT");
    EXPECT_EQ(*sda.currentCds, pc.dos().cdsAddress(3));
    EXPECT_EQ(*sda.accessMode, 0xC6);
    EXPECT_EQ(*sda.sftIndex, 7);
    EXPECT_EQ(pc.dos().readSft(7).handleCount, 1);
}

TEST_F(KernelFiles, AnOpensCxIsAStatusFrom8000hOnAFailure)
{
    answer = [](sim::CpuRegisters& r) { r.cx = 0xFFFB; };
    sim::DosReply refused = kernel.openFile("D:\\A.TXT", 0, 2);
    EXPECT_TRUE(refused.failed);
    EXPECT_EQ(refused.error, 5);
    EXPECT_EQ(pc.dos().readSft(2).handleCount, 0);

    answer = [](sim::CpuRegisters& r) { r.cx = 0x7FFF; };
    EXPECT_TRUE(kernel.openFile("D:\\A.TXT", 0, 2).succeeded());
    answer = [](sim::CpuRegisters& r) {
        r.ax = 2;
        r.setCarry(true);
    };
    sim::DosReply missing = kernel.openFile("D:\\A.TXT", 0, 3);
    EXPECT_TRUE(missing.failed);
    EXPECT_EQ(missing.error, 2);
}

TEST_F(KernelFiles, ExtendedOpenFillsItsSdaFieldsAndHandsOnTheAction)
{
    answer = [](sim::CpuRegisters& r) { r.cx = 1; };
    sim::DosReply reply = kernel.extendedOpen("D:\\X.TXT", 0x12, 0x1042, 4, 0x01);
    ASSERT_TRUE(reply.succeeded());
    EXPECT_EQ(received.at(0).ax, 0x112E);
    EXPECT_EQ(reply.action, 1);
    sim::SdaFields sda = pc.dos().readSda();
    EXPECT_EQ(*sda.extOpenAction, 0x12);
    EXPECT_EQ(*sda.extOpenAttribute, 0x21);
    EXPECT_EQ(*sda.extOpenMode, 0x1042);
    EXPECT_EQ(*sda.sftIndex, 4);
}

TEST_F(KernelFiles, ReadGivesTheCountAndTheBytesOfTheCallersBuffer)
{
    remoteFile(5, 0, 1000);
    answer = [&](sim::CpuRegisters& r) {
        FarPtr dta = pc.memory().readFarPtr(farAdvance(pc.dos().sda(), 0x0C));
        pc.memory().write(dta, "abcdef", 6);
        r.cx = 4;
    };
    const FarPtr buffer = makeFarPtr(0x0800, 0x0400);
    sim::DosReply reply = kernel.readFile(5, 300, buffer);
    ASSERT_TRUE(reply.succeeded());
    EXPECT_EQ(received.at(0).ax, 0x1108);
    EXPECT_EQ(received.at(0).cx, 300);
    EXPECT_EQ(makeFarPtr(received.at(0).es, received.at(0).di), pc.dos().sftAddress(5));
    EXPECT_EQ(reply.data, (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));

    pc.dos().writeSft(6, sim::SftEntry{});
    EXPECT_THROW(kernel.readFile(6, 10), std::invalid_argument) << "a local file is not simulated";
}

// Only deny-none and deny-read files seek from the end through the redirector;
// DOS keeps whatever DX:AX comes back, even with the carry set.
TEST_F(KernelFiles, SeekFromTheEndGoesToTheRedirectorForSharedFilesOnly)
{
    answer = [](sim::CpuRegisters& r) {
        r.dx = 0x0001;
        r.ax = 0x0002;
        r.setCarry(true);
    };
    for (uint16_t mode : {0x40, 0x30, 0x42}) {
        SCOPED_TRACE(mode);
        received.clear();
        remoteFile(8, mode, 100);
        sim::DosReply reply = kernel.seekFromEnd(8, -10);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].ax, 0x1121);
        EXPECT_EQ(received[0].cx, 0xFFFF);
        EXPECT_EQ(received[0].dx, 0xFFF6);
        EXPECT_TRUE(reply.succeeded());
        EXPECT_EQ(reply.position, 0x00010002u);
        EXPECT_EQ(pc.dos().readSft(8).filePosition, 0x00010002u);
    }
    for (uint16_t mode : {0x00, 0x10, 0x20, 0x02}) {
        SCOPED_TRACE(mode);
        received.clear();
        remoteFile(8, mode, 100);
        sim::DosReply reply = kernel.seekFromEnd(8, -10);
        EXPECT_TRUE(received.empty());
        EXPECT_EQ(reply.position, 90u);
        EXPECT_EQ(pc.dos().readSft(8).filePosition, 90u);
    }
}

TEST_F(KernelFiles, CloseAndCommitNameTheEntryAndLeaveTheCountToTheRedirector)
{
    remoteFile(3, 0, 10);
    EXPECT_TRUE(kernel.closeFile(3).succeeded());
    EXPECT_TRUE(kernel.commitFile(3).succeeded());
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].ax, 0x1106);
    EXPECT_EQ(received[1].ax, 0x1107);
    EXPECT_EQ(makeFarPtr(received[0].es, received[0].di), pc.dos().sftAddress(3));
    EXPECT_EQ(pc.dos().readSft(3).handleCount, 1);

    sim::SftEntry e = pc.dos().readSft(3);
    e.fileTime = 0x1234;
    e.fileDate = 0x5678;
    pc.dos().writeSft(3, e);
    EXPECT_EQ(kernel.deviceInformation(3), 0x8040);
    EXPECT_EQ(kernel.fileTimeAndDate(3), (std::pair<uint16_t, uint16_t>{0x1234, 0x5678}));
    EXPECT_EQ(received.size(), 2u) << "answered by DOS itself";
}

}  // namespace
