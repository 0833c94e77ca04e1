// The simulated DOS kernel without any redirector installed: the canonical
// names it builds, and each operation as the call image and SDA that DOS's
// own INT 2Fh handler receives, in both layouts. Offsets are written out.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/host/memory_map.h"
#include "platform/simdos/dos_kernel.h"
#include "platform/simdos/simulated_pc.h"

namespace {

using sim::DosVersion;

// C: local, D: taken the way MORVANE takes a drive, E: another redirector's
// drive whose current directory is \DIR.
class Kernel : public testing::TestWithParam<DosVersion> {
protected:
    // Flags are given for A: to C: alone, and 0x4000 marks each as a local physical drive. D: and
    // E: get theirs from the constructor.
    static sim::DosConfig config()
    {
        sim::DosConfig c;
        c.version = GetParam();
        c.driveFlags = {0x4000, 0x4000, 0x4000};
        return c;
    }

    // The kernel works on pc, so pc has to be declared, and thus built, before it. Drive numbers
    // count from zero: 3 is D:, 4 is E:.
    Kernel() : pc(config()), kernel(pc)
    {
        redirected(3, "\\:\\");
        redirected(4, "E:\\DIR");
    }

    // Reads the entry first and writes it back changed, so fields not named here keep their
    // values. The root offset 2 points at the backslash after the first two characters, both in
    // E:\DIR and in \:\, and a name cannot climb above it.
    void redirected(uint8_t drive, const std::string& path)
    {
        sim::CdsEntry e = pc.dos().readCds(drive);
        e.setPath(path);
        e.driveFlags = 0xC000;
        e.dpb = FarPtr{0, 0};
        e.rootOffset = 2;
        pc.dos().writeCds(drive, e);
    }

    bool dos3() const { return GetParam().major == 3; }
    // Takes the offset of the same field in the DOS 3 layout and in the later one, and reads up to
    // the zero byte. There is no other limit, so the field must hold a terminated name.
    std::string sdaName(uint16_t dos3Offset, uint16_t laterOffset)
    {
        std::string text;
        FarPtr at = farAdvance(pc.dos().sda(), dos3() ? dos3Offset : laterOffset);
        for (uint8_t c; (c = pc.memory().read8(at)) != 0; at = farAdvance(at, 1)) text.push_back(static_cast<char>(c));
        return text;
    }
    // The pointer is read from the SDA's raw bytes, so it can be compared with the address of the
    // drive's CDS entry.
    FarPtr sdaCurrentCds() { return pc.memory().readFarPtr(farAdvance(pc.dos().sda(), dos3() ? 0x26C : 0x282)); }

    sim::SimulatedPc pc;
    sim::DosKernel kernel;
};

TEST_P(Kernel, BuildsCanonicalNamesAsTheKernelDoes)
{
    // The drive letter gives way to the path in the CDS, which is why D:\SUB\X.TXT becomes
    // \:\SUB\X.TXT. Names are cut to eight and three characters, and a star fills the rest of its
    // field with question marks: AB* gives AB and six of them. A .. at the root stays there, while
    // E:..\FILE climbs out of \DIR.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"c:\\sub\\file.txt", "C:\\SUB\\FILE.TXT"},
        {"C:\\A\\..\\B\\.\\C", "C:\\B\\C"},
        {"C:\\..\\X", "C:\\X"},
        {"C:\\verylongname.text", "C:\\VERYLONG.TEX"},
        {"C:\\*.*", "C:\\????????.???"},
        {"C:\\AB*.T*", "C:\\AB??????.T??"},
        {"C:/SUB/X", "C:\\SUB\\X"},
        {"D:\\SUB\\X.TXT", "\\:\\SUB\\X.TXT"},
        {"D:NEW.TXT", "\\:\\NEW.TXT"},
        {"D:\\", "\\:\\"},
        {"E:FILE", "E:\\DIR\\FILE"},
        {"E:..\\FILE", "E:\\FILE"},
        {"e:\\", "E:\\"},
    };
    for (const auto& [path, canonical] : cases) EXPECT_EQ(kernel.canonicalName(path), canonical) << path;
    // A name without a drive letter is refused as a misuse by the test, with an exception rather
    // than a DOS error.
    EXPECT_THROW(kernel.canonicalName("\\NO\\DRIVE"), std::invalid_argument);
    EXPECT_THROW(kernel.canonicalName("Q:\\X"), std::invalid_argument) << "beyond LASTDRIVE";
    EXPECT_EQ(kernel.redirectedDrives(), "DE");
}

// One kernel operation, the redirector function number it must lead to and the name expected in
// the SDA's first name field.
struct NameCallCase {
    const char* name;
    uint8_t function;
    std::function<sim::DosReply(sim::DosKernel&)> request;
    std::string fileName1;
};

TEST_P(Kernel, NameCallsFillTheSdaAndReachTheRedirectorChain)
{
    const std::vector<NameCallCase> cases = {
        {"removeDirectory", 0x01, [](sim::DosKernel& k) { return k.removeDirectory("E:SUB"); }, "E:\\DIR\\SUB"},
        {"makeDirectory", 0x03, [](sim::DosKernel& k) { return k.makeDirectory("D:\\new"); }, "\\:\\NEW"},
        {"setAttributes", 0x0E, [](sim::DosKernel& k) { return k.setAttributes("D:\\A.B", 1); }, "\\:\\A.B"},
        {"deleteFile", 0x13, [](sim::DosKernel& k) { return k.deleteFile("E:\\X.TXT"); }, "E:\\X.TXT"},
    };
    for (const NameCallCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DosReply reply = c.request(kernel);
        ASSERT_EQ(reply.calls.size(), 1u);
        const sim::RedirectorResult& call = reply.calls[0];
        // AH is 11h and AL the function, so makeDirectory arrives with AX = 1103h.
        EXPECT_EQ(call.sent.ax, 0x1100 | c.function);
        EXPECT_EQ(call.sent.cx, 0);
        EXPECT_FALSE(call.sent.carry());
        EXPECT_EQ(call.sent.ds, sim::memory_map::dosDataSegment);
        // This kernel leaves ES:DI null on name calls. The drive's CDS entry is reached through
        // the SDA pointer checked below.
        EXPECT_EQ(makeFarPtr(call.sent.es, call.sent.di), (FarPtr{0, 0}));
        EXPECT_EQ(call.passedOn, std::vector<sim::CpuRegisters>{call.sent});
        EXPECT_EQ(sdaName(0x92, 0x9E), c.fileName1);
        // Canonical names on D: begin with a backslash and not with a letter, so whatever does not
        // start with E belongs to entry 3.
        EXPECT_EQ(sdaCurrentCds(), pc.dos().cdsAddress(static_cast<uint8_t>(c.fileName1[0] == 'E' ? 4 : 3)));
        EXPECT_TRUE(reply.succeeded()) << "DOS's own handler hands the call back unchanged, carry clear";
    }
}

TEST_P(Kernel, RenamePutsTheNewNameIntoFileName2)
{
    // The old name is relative and picks up \DIR, the new one starts at the root. Each must be
    // made canonical by itself before it goes into its own field.
    sim::DosReply reply = kernel.renameFile("E:OLD.TXT", "E:\\NEW.TXT");
    ASSERT_EQ(reply.calls.size(), 1u);
    EXPECT_EQ(reply.calls[0].sent.ax, 0x1111);
    EXPECT_EQ(sdaName(0x92, 0x9E), "E:\\DIR\\OLD.TXT");
    EXPECT_EQ(sdaName(0x112, 0x11E), "E:\\NEW.TXT");

    // Both names lie on redirected drives, but on different ones. The kernel compares them itself
    // and fails before INT 2Fh is reached, hence the empty call list.
    sim::DosReply across = kernel.renameFile("E:\\OLD.TXT", "D:\\NEW.TXT");
    EXPECT_TRUE(across.failed);
    EXPECT_EQ(across.error, 17) << "not the same device";
    EXPECT_TRUE(across.calls.empty());
}

TEST_P(Kernel, CreateHandsOverAZeroFilledSftEntry)
{
    const uint16_t entrySize = dos3() ? 0x35 : 0x3B;
    FarPtr sft = pc.dos().sftAddress(9);
    // Filling the entry with EEh first makes any byte that the create does not clear show up in
    // the comparison below.
    std::vector<uint8_t> leftover(entrySize, 0xEE);
    pc.memory().write(sft, leftover.data(), leftover.size());
    sim::DosReply reply = kernel.createFile("D:\\NEW.TXT", 9);
    ASSERT_EQ(reply.calls.size(), 1u);
    EXPECT_EQ(reply.calls[0].sent.ax, 0x1117);
    EXPECT_EQ(makeFarPtr(reply.calls[0].sent.es, reply.calls[0].sent.di), sft);
    // DOS's own handler answered with carry clear: DOS counts the handle.
    std::vector<uint8_t> opened(entrySize, 0);
    // The handle count is the word at offset 0, stored low byte first, so a count of 1 is the byte
    // 1 followed by 0. The rest of the entry must still be zero.
    opened[0] = 1;
    EXPECT_EQ(pc.memory().bytes(sft, entrySize), opened);
    // The SDA carries the index of the entry, 9, and below it the open mode, 2 for read and write.
    EXPECT_EQ(pc.memory().read16(farAdvance(pc.dos().sda(), dos3() ? 0x274 : 0x28A)), 9);
    EXPECT_EQ(pc.memory().read8(farAdvance(pc.dos().sda(), dos3() ? 0x23B : 0x24E)), 2);
    EXPECT_EQ(sdaName(0x92, 0x9E), "\\:\\NEW.TXT");
}

TEST_P(Kernel, WriteGoesThroughTheSftEntryAndTheCallersBuffer)
{
    // Writing needs no open here: an entry whose device word has bit 15 set and whose device
    // pointer names the CDS of D: counts as a remote file.
    sim::SftEntry file;
    file.deviceInfo = 0x8040;
    file.devicePointer = pc.dos().cdsAddress(3);
    pc.dos().writeSft(2, file);
    // The zero and the FFh show that the count in CX sets the length, not a terminator.
    std::vector<uint8_t> bytes{'a', 'b', 'c', 0, 0xFF};
    sim::DosReply reply = kernel.writeFile(2, bytes);
    ASSERT_EQ(reply.calls.size(), 1u);
    const sim::CpuRegisters& sent = reply.calls[0].sent;
    EXPECT_EQ(sent.ax, 0x1109);
    EXPECT_EQ(sent.cx, bytes.size());
    EXPECT_EQ(makeFarPtr(sent.es, sent.di), pc.dos().sftAddress(2));
    // The DTA pointer lies at 0Ch in both layouts, so no choice by version is needed.
    FarPtr dta = pc.memory().readFarPtr(farAdvance(pc.dos().sda(), 0x0C));
    EXPECT_EQ(pc.memory().bytes(dta, bytes.size()), bytes);

    pc.dos().writeSft(3, sim::SftEntry{});
    EXPECT_THROW(kernel.writeFile(3, bytes), std::invalid_argument) << "a local file is not simulated";
}

TEST_P(Kernel, ChangeDirectoryCopiesTheNameIntoTheCdsAfterASuccess)
{
    sim::DosReply reply = kernel.changeDirectory("E:SUB");
    ASSERT_TRUE(reply.succeeded());
    EXPECT_EQ(reply.calls.at(0).sent.ax, 0x1105);
    EXPECT_EQ(pc.dos().readCds(4).path(), "E:\\DIR\\SUB");
    // A relative name now starts from the new directory, which shows that later names are built
    // from the CDS entry just changed.
    EXPECT_EQ(kernel.canonicalName("E:X"), "E:\\DIR\\SUB\\X");
}

TEST_P(Kernel, RefusesWhatItDoesNotSimulateAndNamesThatDoNotFit)
{
    EXPECT_THROW(kernel.makeDirectory("C:\\NEW"), std::invalid_argument) << "C: is a local drive";
    // Each part adds nine characters, so the loop stops at 2 + 15 * 9 = 137. The SDA's two name
    // fields start 80h bytes apart, so a name of that length cannot fit. The parts have eight
    // letters each and are not shortened.
    std::string deep = "E:";
    while (deep.size() < 130) deep += "\\ABCDEFGH";
    sim::DosReply reply = kernel.deleteFile(deep);
    EXPECT_TRUE(reply.failed);
    // Error 3 is DOS's path not found. It comes from the kernel, as the empty call list shows.
    EXPECT_EQ(reply.error, 3);
    EXPECT_TRUE(reply.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, Kernel, testing::Values(DosVersion{3, 30}, DosVersion{6, 22}),
                         [](const testing::TestParamInfo<DosVersion>& info) {
                             // Test names may hold only letters, digits and underscores, so 3.30
                             // becomes dos3_30.
                             return "dos" + std::to_string(info.param.major) + "_" + std::to_string(info.param.minor);
                         });

}  // namespace
