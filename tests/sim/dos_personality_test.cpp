// The two DOS personalities of the simulated kernel, with a stand-in
// redirector on INT 2Fh: the registers, SDA and SFT entry each call arrives
// with, and what each DOS makes of an answer, set against the redirector
// notes' list of where MS-DOS 7.1 differs from FreeDOS.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/memory_map.h"
#include "platform/simdos/dos_kernel.h"
#include "platform/simdos/dos_shell.h"
#include "platform/simdos/simulated_pc.h"
#include "stand_in_redirector.h"

namespace {

using standin::driveD;

// What the stand-in saw of one call.
struct Seen {
    sim::CpuRegisters registers;
    sim::SdaFields sda;
    sim::SftEntry sft;  // the entry at ES:DI, for the calls that name one
};

// D: taken as MORVANE takes a drive; INT 2Fh goes to a stand-in that records
// each call and answers as the test says.
class Personality {
public:
    explicit Personality(std::unique_ptr<sim::DosPersonality> personality)
        : pc(standin::config()),
          kernel(pc, std::move(personality))
    {
        standin::takeDriveAndHookInt2F(pc, [this](sim::CpuRegisters& r) {
            Seen s{r, pc.dos().readSda(), {}};
            const FarPtr esdi = makeFarPtr(r.es, r.di);
            for (uint16_t i = 0; i < sim::memory_map::sftEntryCount; ++i) {
                if (pc.dos().sftAddress(i) != esdi) continue;
                s.sft = pc.dos().readSft(i);
                if (r.al() == 0x16 || r.al() == 0x2E) remoteFile(i, 0);
            }
            seen.push_back(s);
            answer(r);
        });
    }

    FarPtr cdsOfD() { return pc.dos().cdsAddress(driveD); }

    // An entry of a remote file of D:, opened deny-none, as the stand-in
    // leaves every entry it opens.
    void remoteFile(uint16_t index, uint32_t size = 100)
    {
        sim::SftEntry e = pc.dos().readSft(index);
        e.openMode = 0x40;
        e.deviceInfo = 0x8040;
        e.devicePointer = cdsOfD();
        e.fileSize = size;
        e.filePosition = 0;
        pc.dos().writeSft(index, e);
    }

    sim::SimulatedPc pc;
    sim::DosKernel kernel;
    std::vector<Seen> seen;
    std::function<void(sim::CpuRegisters&)> answer = [](sim::CpuRegisters&) {};
};

struct EntryCase {
    const char* what;
    std::function<void(Personality&)> operation;
    bool msDosCarry;
    bool msDosCxNotZero;
    bool esDiIsCds;  // MS-DOS: the CDS; FreeDOS: 0:0
};

// Carry and CX on entry, ES:DI of name calls, DS: FreeDOS enters every call
// with carry clear, CX = 0 (but a read's count) and DS its own; MS-DOS as
// a logging redirector measured it (docs/dos-and-bios-facts.md).
TEST(DosPersonalities, EnterTheRedirectorAsTheirKernelDoes)
{
    const std::vector<EntryCase> cases = {
        {"01h", [](Personality& p) { p.kernel.removeDirectory("D:\\X"); }, true, false, true},
        {"03h", [](Personality& p) { p.kernel.makeDirectory("D:\\X"); }, true, false, true},
        {"05h", [](Personality& p) { p.kernel.changeDirectory("D:\\X"); }, true, false, true},
        {"06h",
         [](Personality& p) {
             p.remoteFile(6);
             p.kernel.closeFile(6);
         },
         false, true, false},
        {"0Ch", [](Personality& p) { p.kernel.diskFree('D'); }, true, true, false},
        {"0Eh", [](Personality& p) { p.kernel.setAttributes("D:\\X", 0x27); }, true, true, true},
        {"0Fh", [](Personality& p) { p.kernel.getAttributes("D:\\X"); }, true, true, true},
        {"11h", [](Personality& p) { p.kernel.renameFile("D:\\X", "D:\\Y"); }, true, true, true},
        {"13h", [](Personality& p) { p.kernel.deleteFile("D:\\X"); }, true, true, true},
        {"16h", [](Personality& p) { p.kernel.openFile("D:\\X", 0, 6); }, false, false, false},
        {"16h loader", [](Personality& p) { p.kernel.loadProgram("D:\\X.COM", 6); }, false, true, false},
        {"1Bh", [](Personality& p) { p.kernel.findFirst("D:\\*.*", 0x16); }, false, false, false},
        {"21h",
         [](Personality& p) {
             p.remoteFile(6);
             p.kernel.seekFromEnd(6, 0);
         },
         false, false, false},
    };
    for (bool msDos : {false, true}) {
        for (const EntryCase& c : cases) {
            SCOPED_TRACE(std::string(msDos ? "MS-DOS " : "FreeDOS ") + c.what);
            Personality p(msDos ? sim::msDos71Personality() : sim::freeDosPersonality());
            c.operation(p);
            ASSERT_FALSE(p.seen.empty());
            const sim::CpuRegisters& r = p.seen[0].registers;
            EXPECT_EQ(r.carry(), msDos && c.msDosCarry);
            EXPECT_EQ(r.cx != 0, msDos && c.msDosCxNotZero) << r;
            if (c.esDiIsCds) {
                EXPECT_EQ(makeFarPtr(r.es, r.di), msDos ? p.cdsOfD() : makeFarPtr(0, 0));
            }
            const bool callersDs = msDos && std::string(c.what) == "21h";
            EXPECT_EQ(r.ds, callersDs ? sim::memory_map::callerSegment : sim::memory_map::dosDataSegment);
        }
    }
    Personality msDos(sim::msDos71Personality());
    msDos.kernel.setAttributes("D:\\X", 0x27);
    EXPECT_EQ(msDos.seen.at(0).registers.cx, 0x27) << "the new attribute";
    msDos.kernel.loadProgram("D:\\X.COM", 6);
    EXPECT_EQ(msDos.seen.at(1).registers.cx, 0x1000);
}

// MS-DOS hands an open its SFT entry as the last file left it, with the
// count FFFFh; sets the count to 1 after a success (0 after a failure), bit
// 12 of the device word after the loader's open, and the SDA's SFT index to
// FFFFh once the open is over.
TEST(DosPersonalities, MsDosHandsOverAUsedSftEntryAndTakesTheIndexBack)
{
    Personality p(sim::msDos71Personality());
    sim::SftEntry leftover = p.pc.dos().readSft(7);
    EXPECT_EQ(leftover.filePosition, 0x00011111u) << "every entry holds a closed file of C:";
    EXPECT_EQ(leftover.deviceInfo, 0x0042);
    p.answer = [&](sim::CpuRegisters& r) {
        if (r.al() == 0x16) p.remoteFile(7, 10);
    };
    ASSERT_TRUE(p.kernel.loadProgram("D:\\X.COM", 7).succeeded());
    const Seen& open = p.seen.at(0);
    EXPECT_EQ(open.sft.handleCount, 0xFFFF);
    EXPECT_EQ(open.sft.filePosition, leftover.filePosition);
    EXPECT_EQ(open.sft.fileSize, leftover.fileSize);
    EXPECT_EQ(open.sft.devicePointer, leftover.devicePointer);
    EXPECT_EQ(open.sft.fcbNameText(), leftover.fcbNameText());
    EXPECT_EQ(*open.sda.sftIndex, 7);
    EXPECT_EQ(*p.seen.at(1).sda.sftIndex, 0xFFFF) << "at the read";
    EXPECT_EQ(p.seen.at(1).sft.handleCount, 1);
    EXPECT_EQ(p.seen.at(1).sft.deviceInfo, 0x9040);

    p.answer = [](sim::CpuRegisters& r) {
        r.ax = 2;
        r.setCarry(true);
    };
    EXPECT_TRUE(p.kernel.openFile("D:\\NO", 0, 8).failed);
    EXPECT_EQ(p.pc.dos().readSft(8).handleCount, 0);
    EXPECT_EQ(*p.pc.dos().readSda().sftIndex, 0xFFFF);
}

// accessMode is set by a plain open and by an extended open on its way to
// opening, stale for a create and for an extended open that would create;
// the extended-open attribute goes in as given (FreeDOS ORs 20h in).
TEST(DosPersonalities, TheOpenModeIsStaleWhereMsDosLeavesIt)
{
    struct Case {
        const char* what;
        std::function<void(sim::DosKernel&)> open;
        bool msDosSetsMode;
    };
    const Case cases[] = {
        {"16h", [](sim::DosKernel& k) { k.openFile("D:\\X", 0x42, 5); }, true},
        {"17h", [](sim::DosKernel& k) { k.createFile("D:\\X", 5); }, false},
        {"2Eh 0101h", [](sim::DosKernel& k) { k.extendedOpen("D:\\X", 0x0101, 0x1042, 5); }, true},
        {"2Eh 10h", [](sim::DosKernel& k) { k.extendedOpen("D:\\X", 0x10, 0x42, 5); }, false},
        {"2Eh 12h", [](sim::DosKernel& k) { k.extendedOpen("D:\\X", 0x12, 0x42, 5); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Personality p(sim::msDos71Personality());
        sim::SdaFields stale;
        stale.accessMode = 0x77;
        p.pc.dos().fillSda(stale);
        c.open(p.kernel);
        EXPECT_EQ(*p.seen.at(0).sda.accessMode, c.msDosSetsMode ? 0x42 : 0x77);
    }
    Personality msDos(sim::msDos71Personality()), freeDos(sim::freeDosPersonality());
    msDos.kernel.extendedOpen("D:\\X", 0x0101, 0x40, 5, 0x01);
    freeDos.kernel.extendedOpen("D:\\X", 0x0101, 0x40, 5, 0x01);
    EXPECT_EQ(*msDos.seen.at(0).sda.extOpenAttribute, 0x01);
    EXPECT_EQ(*freeDos.seen.at(0).sda.extOpenAttribute, 0x21);
}

// currentCds: set to the drive for 0Ch by MS-DOS, left stale by FreeDOS; of
// offset FFFFh under MS-DOS while a name is qualified (23h), and given back.
TEST(DosPersonalities, CurrentCdsAtDiskSpaceAndWhileQualifying)
{
    for (bool msDos : {false, true}) {
        SCOPED_TRACE(msDos ? "MS-DOS" : "FreeDOS");
        Personality p(msDos ? sim::msDos71Personality() : sim::freeDosPersonality());
        const FarPtr before = *p.pc.dos().readSda().currentCds;
        ASSERT_NE(before, p.cdsOfD());
        p.kernel.diskFree('D');
        EXPECT_EQ(*p.seen.at(0).sda.currentCds, msDos ? p.cdsOfD() : before);
        sim::SdaFields reset;
        reset.currentCds = before;
        p.pc.dos().fillSda(reset);
        p.kernel.qualifyName("D:\\X");
        EXPECT_EQ(p.seen.at(1).registers.ax, 0x1123);
        EXPECT_EQ(*p.seen.at(1).sda.currentCds, msDos ? makeFarPtr(p.cdsOfD().segment, 0xFFFF) : before);
        EXPECT_EQ(*p.pc.dos().readSda().currentCds, before);
    }
}

// FreeDOS takes CX as a status after 05h, 1Bh, 1Ch and opens and hands an
// extended open's CX to its caller; MS-DOS reads carry and AX only, and its
// caller gets CX = 0.
TEST(DosPersonalities, WhatEachMakesOfCxOnReturn)
{
    struct Case {
        const char* what;
        uint16_t cx;
        std::function<sim::DosReply(sim::DosKernel&)> call;
        bool freeDosFails;
    };
    const Case cases[] = {
        {"05h", 3, [](sim::DosKernel& k) { return k.changeDirectory("D:\\X"); }, true},
        {"1Bh", 18, [](sim::DosKernel& k) { return k.findFirst("D:\\*.*", 0x16); }, true},
        {"16h", 0xFFFE, [](sim::DosKernel& k) { return k.openFile("D:\\X", 0, 5); }, true},
        {"2Eh", 1, [](sim::DosKernel& k) { return k.extendedOpen("D:\\X", 0x0101, 0x40, 5); }, false},
    };
    for (const Case& c : cases) {
        for (bool msDos : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (msDos ? " MS-DOS" : " FreeDOS"));
            Personality p(msDos ? sim::msDos71Personality() : sim::freeDosPersonality());
            p.answer = [&](sim::CpuRegisters& r) {
                r.cx = c.cx;
                r.setCarry(false);
            };
            sim::DosReply reply = c.call(p.kernel);
            EXPECT_EQ(reply.failed, !msDos && c.freeDosFails);
            if (std::string(c.what) == "2Eh") {
                EXPECT_EQ(reply.action, msDos ? 0 : 1);
            }
        }
    }
}

// MS-DOS sends what FreeDOS answers itself: a find next after a label search
// or on a block whose word at 0Dh is FFFFh, and get attributes of the root.
// Its AX=4400h gives the device word's low byte.
TEST(DosPersonalities, MsDosSendsTheCallsFreeDosAnswersItself)
{
    for (bool msDos : {false, true}) {
        SCOPED_TRACE(msDos ? "MS-DOS" : "FreeDOS");
        Personality p(msDos ? sim::msDos71Personality() : sim::freeDosPersonality());
        const FarPtr dta = sim::DosKernel::defaultFindDta();
        std::vector<uint8_t> label(0x15, 0);
        label[0] = 0xD2;
        label[0x0C] = 0x08;
        p.pc.memory().write(dta, label.data(), label.size());
        p.answer = [](sim::CpuRegisters& r) {
            r.ax = 18;
            r.setCarry(true);
        };
        EXPECT_EQ(p.kernel.findNext().calls.size(), msDos ? 1u : 0u);
        std::vector<uint8_t> marked(0x15, 0);
        marked[0] = 0xD2;
        marked[0x0C] = 0x37;
        marked[0x0D] = marked[0x0E] = 0xFF;
        p.pc.memory().write(dta, marked.data(), marked.size());
        EXPECT_EQ(p.kernel.findNext().calls.size(), msDos ? 1u : 0u);
        p.answer = [](sim::CpuRegisters& r) {
            r.ax = 0x10;
            r.setCarry(false);
        };
        sim::AttributesReply root = p.kernel.getAttributes("D:\\");
        EXPECT_EQ(root.reply.calls.size(), msDos ? 1u : 0u);
        EXPECT_EQ(root.attributes, 0x10);
        p.remoteFile(9);
        EXPECT_EQ(p.kernel.deviceInformation(9), msDos ? 0x0040 : 0x8040);
    }
}

// A source whose device word has bit 7 set is a character device to COPY,
// which copies it in text mode, up to the first ^Z; bit 7 clear, whole.
TEST(DosPersonalities, CopyGoesTextModeForACharacterDevice)
{
    const std::vector<uint8_t> content = {'A', 'B', 0x1A, 'C', 'D'};
    for (uint16_t deviceWord : {0x8040, 0x80C0}) {
        for (bool msDos : {false, true}) {
            SCOPED_TRACE(std::to_string(deviceWord) + (msDos ? " MS-DOS" : " FreeDOS"));
            Personality p(msDos ? sim::msDos71Personality() : sim::freeDosPersonality());
            uint32_t delivered = 0;
            p.answer = [&](sim::CpuRegisters& r) {
                const uint8_t function = r.al();
                if (function == 0x16 || function == 0x2E) {
                    p.remoteFile(5, static_cast<uint32_t>(content.size()));
                    sim::SftEntry e = p.pc.dos().readSft(5);
                    e.deviceInfo = deviceWord;
                    p.pc.dos().writeSft(5, e);
                    delivered = 0;
                } else if (function == 0x08) {
                    const uint16_t n = static_cast<uint16_t>(content.size() - delivered);
                    p.pc.memory().write(sim::memory_map::callerBuffer, content.data() + delivered, n);
                    delivered += n;
                    r.cx = n;
                } else if (function == 0x1B) {
                    p.pc.memory().write8(*p.pc.dos().readSda().currentDta, 0xD2);  // a search of ours
                } else if (function == 0x1C) {
                    r.ax = 18;
                    r.setCarry(true);
                }
            };
            sim::FileTransfer copy = msDos ? sim::msDosCopyFile(p.kernel, "D:\\X.BIN", 5, "A:\\X.BIN", 6)
                                           : sim::copyFile(p.kernel, "D:\\X.BIN", 5, "A:\\X.BIN", 6);
            ASSERT_FALSE(copy.failed());
            EXPECT_EQ(copy.bytes, content);
            EXPECT_EQ(copy.textMode, deviceWord == 0x80C0);
            EXPECT_EQ(copy.copied, deviceWord == 0x80C0 ? std::vector<uint8_t>({'A', 'B'}) : content);
        }
    }
}

}  // namespace
