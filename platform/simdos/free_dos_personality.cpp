// The FreeDOS kernel of the boot floppy, as its sources and a logging
// redirector show it.
#include "platform/simdos/dos_personality.h"

#include "platform/host/memory_map.h"
#include "platform/redirector_calls.h"
#include "platform/simdos/dos_layout.h"

namespace sim {
namespace {

constexpr uint8_t sftModeKept = 0xF3;       // of the open mode, what DOS keeps in the SFT entry
constexpr uint8_t archiveAttribute = 0x20;  // DOS adds it to every open's attribute
constexpr uint8_t createMode = 0x02;        // read and write

class FreeDos : public DosPersonality {
public:
    std::string name() const override { return "FreeDOS"; }

    CpuRegisters entryRegisters(uint8_t) const override { return CpuRegisters{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0202}; }
    uint16_t dataSegment(uint8_t) const override { return memory_map::dosDataSegment; }
    FarPtr pathCallObject(FarPtr) const override { return FarPtr{0, 0}; }
    // The attribute travels on DOS's stack, which the simulation does not show.
    uint16_t setAttributesCx(uint8_t) const override { return 0; }

    void fillOpenSda(uint8_t function, uint16_t, uint16_t mode, uint8_t attribute, SdaFields& sda) const override
    {
        sda.accessMode = static_cast<uint8_t>(function == redirectorCall::create ? createMode : mode);
        if (function == redirectorCall::extendedOpen)
            sda.extOpenAttribute = static_cast<uint16_t>(attribute | archiveAttribute);
    }

    // Zero-filled; an open also gets its mode (AND F3h) and the attribute 20h.
    FarPtr handOverSft(SimulatedDos& dos, uint8_t function, uint16_t index, uint16_t mode,
                       uint8_t attribute) const override
    {
        FarPtr sft = dos.clearSft(index);
        if (function == redirectorCall::create) return sft;
        SftEntry handedOver = dos.readSft(index);
        handedOver.openMode = mode & sftModeKept;
        handedOver.fileAttribute = static_cast<uint8_t>(attribute | archiveAttribute);
        dos.writeSft(index, handedOver);
        return sft;
    }

    void afterOpen(SimulatedDos& dos, uint16_t index, bool succeeded, bool) const override
    {
        if (!succeeded) return;
        SftEntry opened = dos.readSft(index);
        if (opened.handleCount == 0) opened.handleCount = 1;
        dos.writeSft(index, opened);
    }

    bool setsCurrentCdsForDiskFree() const override { return false; }
    FarPtr currentCdsWhileQualifying(FarPtr, FarPtr before) const override { return before; }
    LoaderSteps loader() const override { return LoaderSteps{0x00, 0x0000, 0x1C, 0xFF00}; }
    // FreeDOS serves an FCB from an ordinary SFT entry.
    uint16_t fcbOpenSftIndex(uint16_t index) const override { return index; }

    // The FreeDOS kernel takes CX as a status after a successful 05h, 1Bh and
    // 1Ch (a non-zero CX drops a find's result) and after opens.
    void readAnswer(uint8_t function, const RedirectorResult& result, DosReply& reply) const override
    {
        const CpuRegisters& r = result.returned;
        // The position is stored whatever the carry says.
        if (function == redirectorCall::seekFromEnd) reply.position = (static_cast<uint32_t>(r.dx) << 16) | r.ax;
        if (function == redirectorCall::seekFromEnd || !result.carry()) return readSuccess(function, r, reply);
        reply.failed = true;
        reply.error = result.ax();
    }

    FarPtr searchBlockFor(const SimulatedDos& dos, FarPtr) const override
    {
        return dos.sdaField(dos.usesDos3Layout() ? dos_layout::sdaSearch::blockDos3 : dos_layout::sdaSearch::blockDos4);
    }

    // "No more files" for a block whose word at 0Dh is FFFFh and for a search
    // of the volume label alone.
    bool answersFindNextItself(const std::vector<uint8_t>& block) const override
    {
        const uint16_t word0D = static_cast<uint16_t>(block.at(0x0D) | (block.at(0x0E) << 8));
        const uint8_t attributes = block.at(0x0C);
        return word0D == 0xFFFF || (attributes & ~(0x01 | 0x20)) == 0x08;
    }

    // fileName1[3] = 0 is the root, which is a directory.
    bool answersAttributesItself(const std::string& canonicalName) const override { return canonicalName.size() <= 3; }

    uint16_t deviceWordSeen(uint16_t word) const override { return word; }

private:
    static bool takesCxAsStatus(uint8_t function) { return function == 0x05 || function == 0x1B || function == 0x1C; }

    static void readSuccess(uint8_t function, const CpuRegisters& r, DosReply& reply)
    {
        if (function == redirectorCall::read) reply.data.resize(r.cx);
        if (takesCxAsStatus(function) && r.cx != 0) {
            reply.failed = true;
            reply.error = r.cx;
            return;
        }
        if (function != redirectorCall::open && function != redirectorCall::extendedOpen) return;
        // CX is the open's status, a signed word: from 8000h on it is the
        // negated error code of a failure.
        if (r.cx >= 0x8000) {
            reply.failed = true;
            reply.error = static_cast<uint16_t>(0x10000 - r.cx);
        } else if (function == redirectorCall::extendedOpen) {
            reply.action = r.cx;
        }
    }
};

}  // namespace

std::unique_ptr<DosPersonality> freeDosPersonality() { return std::make_unique<FreeDos>(); }

}  // namespace sim
