// MS-DOS 7.1 (kernel 7.10) as a logging redirector showed it, call by call,
// beside FreeDOS on the same emulated PC. Where the measurement says only
// "not 0" (CX on entry) or "left over" (the SFT entry), the values below are
// the simulation's own choice of leftovers.
#include "platform/simdos/dos_personality.h"

#include "platform/host/memory_map.h"
#include "platform/redirector_calls.h"
#include "platform/simdos/dos_layout.h"

namespace sim {
namespace {

constexpr uint16_t handOverCount = 0xFFFF;     // an entry DOS is about to fill
constexpr uint16_t noSftIndex = 0xFFFF;        // the SDA's sftIndex outside an open
constexpr uint16_t loadedProgramBit = 0x1000;  // set in the device word after the loader's open
constexpr uint16_t actionIfExists = 0x0F;
constexpr uint16_t openIfExists = 0x01;

// The functions MS-DOS enters with carry set, and the CX it leaves there.
struct EntryState {
    uint8_t function;
    bool carry;
    uint16_t cx;
};
constexpr EntryState entryStates[] = {
    {0x01, true, 0x0000}, {0x03, true, 0x0000}, {0x05, true, 0x0000}, {0x06, false, 0x0005}, {0x0C, true, 0x0100},
    {0x0E, true, 0x0000}, {0x0F, true, 0x0016}, {0x11, true, 0x0027}, {0x13, true, 0x0021},
};

// A closed file of the local drive C: that each SFT entry last held.
SftEntry leftoverEntry()
{
    SftEntry e;
    e.handleCount = 0;
    e.openMode = 0x0002;
    e.fileAttribute = 0x20;
    e.deviceInfo = 0x0042;  // drive C:, not written: no remote bit, no device bit
    e.devicePointer = makeFarPtr(memory_map::dosDataSegment,
                                 static_cast<uint16_t>(memory_map::dpbOffset + 2 * memory_map::dpbStride));
    e.startCluster = 0x0345;
    e.fileTime = 0x6000;
    e.fileDate = 0x2A21;
    e.fileSize = 0x00054321;
    e.filePosition = 0x00011111;
    e.relativeCluster = 0x0012;
    e.dirSector = 0x00000BAD;
    e.dirEntryIndex = 5;
    const char name[] = "OLDFILE TXT";
    for (size_t i = 0; i < e.fcbName.size(); ++i) e.fcbName[i] = static_cast<uint8_t>(name[i]);
    return e;
}

class MsDos71 : public DosPersonality {
public:
    std::string name() const override { return "MS-DOS 7.1"; }

    void prepareRecords(SimulatedDos& dos) const override
    {
        const SftEntry leftover = leftoverEntry();
        for (uint16_t index = 0; index < memory_map::sftEntryCount; ++index) dos.writeSft(index, leftover);
    }

    CpuRegisters entryRegisters(uint8_t function) const override
    {
        CpuRegisters r{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0202};
        for (const EntryState& state : entryStates)
            if (state.function == function) {
                r.cx = state.cx;
                r.setCarry(state.carry);
            }
        return r;
    }

    uint16_t dataSegment(uint8_t function) const override
    {
        return function == redirectorCall::seekFromEnd ? memory_map::callerSegment : memory_map::dosDataSegment;
    }

    FarPtr pathCallObject(FarPtr cds) const override { return cds; }
    uint16_t setAttributesCx(uint8_t attribute) const override { return attribute; }

    // The open sets accessMode, a create does not, an extended open only on
    // its way to opening an existing file; its attribute goes in as given.
    void fillOpenSda(uint8_t function, uint16_t action, uint16_t mode, uint8_t attribute, SdaFields& sda) const override
    {
        if (function == redirectorCall::open) sda.accessMode = static_cast<uint8_t>(mode);
        if (function != redirectorCall::extendedOpen) return;
        if ((action & actionIfExists) == openIfExists) sda.accessMode = static_cast<uint8_t>(mode);
        sda.extOpenAttribute = attribute;
    }

    // The entry keeps everything its last file left; only the count says
    // that DOS is filling it.
    FarPtr handOverSft(SimulatedDos& dos, uint8_t, uint16_t index, uint16_t, uint8_t) const override
    {
        SftEntry entry = dos.readSft(index);
        entry.handleCount = handOverCount;
        dos.writeSft(index, entry);
        return dos.sftAddress(index);
    }

    void afterOpen(SimulatedDos& dos, uint16_t index, bool succeeded, bool byLoader) const override
    {
        SftEntry entry = dos.readSft(index);
        entry.handleCount = succeeded ? 1 : 0;
        if (succeeded && byLoader) entry.deviceInfo = static_cast<uint16_t>(entry.deviceInfo | loadedProgramBit);
        dos.writeSft(index, entry);
        SdaFields sda;
        sda.sftIndex = noSftIndex;
        dos.fillSda(sda);
    }

    bool setsCurrentCdsForDiskFree() const override { return true; }
    FarPtr currentCdsWhileQualifying(FarPtr cds, FarPtr) const override { return makeFarPtr(cds.segment, 0xFFFF); }
    LoaderSteps loader() const override { return LoaderSteps{0x20, 0x1000, 0x1A, 0xFF00}; }
    uint16_t fcbOpenSftIndex(uint16_t) const override { return noSftIndex; }

    // Carry and AX say everything; CX matters only as a read's count.
    void readAnswer(uint8_t function, const RedirectorResult& result, DosReply& reply) const override
    {
        const CpuRegisters& r = result.returned;
        if (function == redirectorCall::seekFromEnd) reply.position = (static_cast<uint32_t>(r.dx) << 16) | r.ax;
        if (function == redirectorCall::seekFromEnd) return;
        if (result.carry()) {
            reply.failed = true;
            reply.error = r.ax;
            return;
        }
        if (function == redirectorCall::read) reply.data.resize(r.cx);
        if (function == redirectorCall::extendedOpen) reply.action = 0;
    }

    FarPtr searchBlockFor(const SimulatedDos& dos, FarPtr) const override
    {
        return dos.sdaField(dos.usesDos3Layout() ? dos_layout::sdaSearch::blockDos3 : dos_layout::sdaSearch::blockDos4);
    }

    bool answersFindNextItself(const std::vector<uint8_t>&) const override { return false; }
    bool answersAttributesItself(const std::string&) const override { return false; }
    uint16_t deviceWordSeen(uint16_t word) const override { return word & 0x00FF; }
};

}  // namespace

std::unique_ptr<DosPersonality> msDos71Personality() { return std::make_unique<MsDos71>(); }

}  // namespace sim
