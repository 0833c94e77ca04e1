/*
 * Lays out in simulated real-mode memory the DOS records that a redirector works with, and answers
 * INT 21h and INT 2Fh through far entries. The constructor builds the records; afterwards the read
 * and write methods translate between them and plain structs, using offsets and sizes that depend
 * on the DOS version. issueRedirectorCall takes the kernel's part: it fills the SDA, raises INT
 * 2Fh and gathers registers, memory changes and the calls that came through to this DOS's own
 * handler. INT 21h calls go through refuseInt21 first, and those that end a program leave their
 * outcome in the process record.
 */
#include "platform/simdos/simulated_dos.h"

#include <iomanip>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "platform/dos_errors.h"
#include "platform/host/machine.h"
#include "platform/host/memory_map.h"
#include "platform/host/violation.h"
#include "platform/redirector_calls.h"

namespace sim {
namespace layout = dos_layout;
namespace map = memory_map;

namespace {

constexpr uint8_t multiplexInterrupt = 0x2F;
constexpr uint8_t dosInterrupt = 0x21;
constexpr uint8_t maximumDrives = 26;
// Stored in the list of lists in place of the array's address when the configuration asks for a
// DOS without a CDS array.
constexpr FarPtr noCdsArray{0xFFFF, 0xFFFF};
constexpr uint16_t standardOutputHandle = 1;
constexpr uint8_t dos4CdsTailFiller = 0xA5;  // DOS's own bytes, so that a write over them shows

// Pads to four upper-case digits: 31h becomes "0031h".
std::string hexWord(unsigned value)
{
    std::ostringstream out;
    out << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << value << 'h';
    return out.str();
}

// One field of a DOS record in memory, by its type.
void loadField(const RealModeMemory& m, FarPtr at, uint8_t& value) { value = m.read8(at); }
void loadField(const RealModeMemory& m, FarPtr at, uint16_t& value) { value = m.read16(at); }
void loadField(const RealModeMemory& m, FarPtr at, uint32_t& value) { value = m.read32(at); }
void loadField(const RealModeMemory& m, FarPtr at, FarPtr& value) { value = m.readFarPtr(at); }
// Copies as many bytes as the member array holds, so the array's length has to equal the field's
// length in the DOS record.
template <size_t n>
void loadField(const RealModeMemory& m, FarPtr at, std::array<uint8_t, n>& bytes)
{
    m.read(at, bytes.data(), bytes.size());
}

// The type of the struct member picks the overload and with it the width in memory. Widening a
// member from uint16_t to uint32_t would make a store run two bytes into whatever follows.
void storeField(RealModeMemory& m, FarPtr at, uint8_t value) { m.write8(at, value); }
void storeField(RealModeMemory& m, FarPtr at, uint16_t value) { m.write16(at, value); }
void storeField(RealModeMemory& m, FarPtr at, uint32_t value) { m.write32(at, value); }
void storeField(RealModeMemory& m, FarPtr at, FarPtr value) { m.writeFarPtr(at, value); }
template <size_t n>
void storeField(RealModeMemory& m, FarPtr at, const std::array<uint8_t, n>& bytes)
{
    m.write(at, bytes.data(), bytes.size());
}

// The fields of a CDS and of an SFT entry with their offsets, one list for
// reading a record and for writing it.
struct CdsFields {
    // The record type is a template parameter because loading passes a mutable record and storing
    // a const one; both go through the same list.
    template <typename Cds, typename Visit>
    void operator()(Cds& c, Visit visit) const;
};

struct SftFields {
    template <typename Sft, typename Visit>
    void operator()(Sft& s, Visit visit) const;
};

// Bytes of an entry that are not listed here are neither read nor written. buildCdsArray relies on
// that: its filler in the DOS 4 tail survives writeCds.
template <typename Cds, typename Visit>
void CdsFields::operator()(Cds& c, Visit visit) const
{
    namespace f = layout::cds;
    visit(f::currentPath, c.currentPath);
    visit(f::driveFlags, c.driveFlags);
    visit(f::dpb, c.dpb);
    visit(f::redirectorData, c.redirectorData);
    visit(f::word4B, c.word4B);
    visit(f::redirectorTag, c.redirectorTag);
    visit(f::rootOffset, c.rootOffset);
}

// A member missing from this list would keep its default after readSft and be dropped without
// notice by writeSft.
template <typename Sft, typename Visit>
void SftFields::operator()(Sft& s, Visit visit) const
{
    namespace f = layout::sft;
    visit(f::handleCount, s.handleCount);
    visit(f::openMode, s.openMode);
    visit(f::fileAttribute, s.fileAttribute);
    visit(f::deviceInfo, s.deviceInfo);
    visit(f::devicePointer, s.devicePointer);
    visit(f::startCluster, s.startCluster);
    visit(f::fileTime, s.fileTime);
    visit(f::fileDate, s.fileDate);
    visit(f::fileSize, s.fileSize);
    visit(f::filePosition, s.filePosition);
    visit(f::relativeCluster, s.relativeCluster);
    visit(f::dirSector, s.dirSector);
    visit(f::dirEntryIndex, s.dirEntryIndex);
    visit(f::fcbName, s.fcbName);
}

// A record read from or written to memory at its address, field by field.
template <typename Record, typename Fields>
Record loadRecord(const RealModeMemory& m, FarPtr at, Fields eachField)
{
    Record record;
    eachField(record, [&](uint16_t offset, auto& field) { loadField(m, farAdvance(at, offset), field); });
    return record;
}

template <typename Record, typename Fields>
void storeRecord(RealModeMemory& m, FarPtr at, const Record& record, Fields eachField)
{
    eachField(record, [&](uint16_t offset, const auto& field) { storeField(m, farAdvance(at, offset), field); });
}

}  // namespace

// The minor number takes two digits: 3 and 30 print "DOS 3.30", 7 and 0 print "DOS 7.00". The fill
// character outlasts the statement, unlike the width, so it is set back to a blank.
std::ostream& operator<<(std::ostream& out, const DosVersion& version)
{
    return out << "DOS " << int(version.major) << '.' << std::setw(2) << std::setfill('0') << int(version.minor)
               << std::setfill(' ');
}

std::string CdsEntry::path() const
{
    // Reading ends at the first zero byte or at the end of the array, so a path field that a
    // driver filled without a terminator cannot run over.
    std::string text;
    for (uint8_t c : currentPath) {
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

void CdsEntry::setPath(const std::string& text)
{
    // A text as long as the array is refused too, since the last byte must stay zero as
    // terminator.
    if (text.size() >= currentPath.size()) throw std::invalid_argument("CDS path too long: " + text);
    // Clearing first keeps the tail of a longer earlier path out of the record.
    currentPath.fill(0);
    for (size_t i = 0; i < text.size(); ++i) currentPath[i] = static_cast<uint8_t>(text[i]);
}

// The limits are checked before the build steps, which size their loops and addresses by
// lastDrive. The two handlers hold this object's address, so it must stay in place for as long as
// the machine can raise these interrupts.
SimulatedDos::SimulatedDos(Machine& machine, const DosConfig& config) : machine_(machine), config_(config)
{
    if (config_.lastDrive < 1 || config_.lastDrive > maximumDrives)
        throw std::invalid_argument("lastDrive must be 1 to 26");
    // Fewer flags than drives is allowed; buildCdsArray gives the remaining drives 0.
    if (config_.driveFlags.size() > config_.lastDrive) throw std::invalid_argument("more drive flags than CDS entries");
    buildListOfLists();
    buildCdsArray();
    buildSda();
    buildSft();
    buildFileNameTable();
    machine_.farEntries().define(map::dosInt21Entry, "DOS INT 21h", [this](CpuRegisters& r) { serveInt21(r); });
    machine_.farEntries().define(map::dosInt2FEntry, "DOS INT 2Fh", [this](CpuRegisters& r) { serveInt2F(r); });
    machine_.setInterruptVector(dosInterrupt, map::dosInt21Entry);
    machine_.setInterruptVector(multiplexInterrupt, map::dosInt2FEntry);
}

// ---- Layout --------------------------------------------------------------------

const layout::SdaLayout& SimulatedDos::sdaLayout() const
{
    return usesDos3Layout() ? layout::sdaDos3 : layout::sdaDos4;
}

uint16_t SimulatedDos::cdsEntrySize() const
{
    return usesDos3Layout() ? layout::cds::entrySizeDos3 : layout::cds::entrySizeDos4;
}

uint16_t SimulatedDos::sftEntrySize() const
{
    return usesDos3Layout() ? layout::sft::entrySizeDos3 : layout::sft::entrySizeDos4;
}

FarPtr SimulatedDos::listOfLists() const { return makeFarPtr(map::dosDataSegment, map::listOfListsOffset); }
FarPtr SimulatedDos::sda() const { return makeFarPtr(map::dosDataSegment, map::sdaOffset); }
FarPtr SimulatedDos::cdsArrayAddress() const { return makeFarPtr(map::dosDataSegment, map::cdsArrayOffset); }
FarPtr SimulatedDos::defaultDta() const { return map::defaultDta; }

// Drives count from 0, so 2 is C:. With lastDrive 5 the entries 0 to 4 exist and 5 throws, where
// unchecked arithmetic would point past the array.
FarPtr SimulatedDos::cdsAddress(uint8_t drive) const
{
    if (drive >= config_.lastDrive) throw std::out_of_range("no CDS entry for drive " + std::to_string(drive));
    return farAdvance(cdsArrayAddress(), static_cast<uint16_t>(drive * cdsEntrySize()));
}

// The entries follow a single block header without gaps: entry 2 starts two entry sizes after the
// header.
FarPtr SimulatedDos::sftAddress(uint16_t index) const
{
    if (index >= map::sftEntryCount) throw std::out_of_range("no SFT entry " + std::to_string(index));
    return makeFarPtr(map::dosDataSegment, static_cast<uint16_t>(map::sftBlockOffset + layout::sft::blockHeaderSize +
                                                                 index * sftEntrySize()));
}

// ---- Building the records ---------------------------------------------------------

void SimulatedDos::buildListOfLists()
{
    RealModeMemory& m = machine_.memory();
    FarPtr lol = listOfLists();
    m.fill(lol, layout::lol::size, 0);
    m.writeFarPtr(farAdvance(lol, 0x04), makeFarPtr(map::dosDataSegment, map::sftBlockOffset));  // first SFT block
    // Writes the array's address or the missing marker; it has to follow the fill, which would
    // wipe it.
    setCdsArrayMissing(config_.noCdsArray);
    m.write8(farAdvance(lol, layout::lol::lastDrive), config_.lastDrive);
}

void SimulatedDos::buildCdsArray()
{
    RealModeMemory& m = machine_.memory();
    for (uint8_t drive = 0; drive < config_.lastDrive; ++drive) {
        FarPtr entry = cdsAddress(drive);
        m.fill(entry, cdsEntrySize(), 0);
        // The filler goes in after the zero fill, which covers the entire entry.
        if (!usesDos3Layout())
            m.fill(farAdvance(entry, layout::cds::dos4TailOffset), layout::cds::dos4TailSize, dos4CdsTailFiller);
        CdsEntry fields;
        fields.setPath(std::string(1, static_cast<char>('A' + drive)) + ":\\");
        fields.redirectorData = layout::cds::unusedWord;
        fields.word4B = layout::cds::unusedWord;
        fields.redirectorTag = layout::cds::unusedWord;
        // In "A:\" index 2 is the backslash, where the root of the path begins.
        fields.rootOffset = 2;
        writeCds(drive, fields);
        // Has to follow writeCds, which stores the flags and DPB pointer of the fresh struct over
        // the entry. With three configured flags and lastDrive 5, D: and E: get 0.
        setDriveFlags(drive, drive < config_.driveFlags.size() ? config_.driveFlags[drive] : 0);
    }
}

void SimulatedDos::buildSda()
{
    RealModeMemory& m = machine_.memory();
    m.fill(sda(), map::sdaReserved, 0);
    SdaFields initial;
    initial.fileName1 = "";
    initial.currentDta = defaultDta();
    // C: is the current drive when it has an entry, otherwise A:; asking cdsAddress for entry 2
    // with lastDrive 2 would throw.
    initial.currentCds = cdsAddress(config_.lastDrive > 2 ? 2 : 0);
    initial.sftIndex = 0;
    fillSda(initial);
}

void SimulatedDos::buildSft()
{
    RealModeMemory& m = machine_.memory();
    FarPtr block = makeFarPtr(map::dosDataSegment, map::sftBlockOffset);
    // An offset of FFFFh ends the chain of SFT blocks, so a walk stops after this one.
    m.writeFarPtr(farAdvance(block, layout::sft::blockNext), FarPtr{0xFFFF, 0xFFFF});
    m.write16(farAdvance(block, layout::sft::blockCount), map::sftEntryCount);
    m.fill(sftAddress(0), static_cast<size_t>(map::sftEntryCount) * sftEntrySize(), 0);
}

// In memory the table is a word with its length, then its bytes. With no table configured nothing
// is written, and serveFileNameTable turns requests down.
void SimulatedDos::buildFileNameTable()
{
    if (!config_.fileNameTable) return;
    FarPtr at = makeFarPtr(map::dosDataSegment, map::fileNameTableOffset);
    machine_.memory().write16(at, static_cast<uint16_t>(config_.fileNameTable->size()));
    machine_.memory().write(farAdvance(at, 2), config_.fileNameTable->data(), config_.fileNameTable->size());
}

// Uses the same table that INT 21h AX=6504h hands out, so both agree on a name's upper case;
// without a configured table the identity table stands in.
std::string SimulatedDos::upperCasedName(const std::string& name) const
{
    return upperCasedThrough(config_.fileNameTable.value_or(identityFileNameTable()), name);
}

// AX=6504h: an info ID byte 04h and the table's far address at ES:DI.
bool SimulatedDos::serveFileNameTable(CpuRegisters& registers)
{
    // The answer takes five bytes, one for the ID and four for the far pointer, so a smaller
    // buffer in CX is refused before anything is written. On false the registers are unchanged and
    // serveInt21 chooses the error.
    if (registers.al() != 0x04 || !config_.fileNameTable || registers.cx < 5) return false;
    RealModeMemory& m = machine_.memory();
    FarPtr answer = makeFarPtr(registers.es, registers.di);
    m.write8(answer, 0x04);
    // The pointer leads to the length word, not to the first byte of the table.
    m.writeFarPtr(farAdvance(answer, 1), makeFarPtr(map::dosDataSegment, map::fileNameTableOffset));
    registers.cx = 5;
    return true;
}

// Changes just the pointer in the list of lists. The array stays in memory, so a later call with
// false brings it back with its contents.
void SimulatedDos::setCdsArrayMissing(bool missing)
{
    machine_.memory().writeFarPtr(farAdvance(listOfLists(), layout::lol::cdsArray),
                                  missing ? noCdsArray : cdsArrayAddress());
}

// A physical drive gets a stand-in DPB; every other entry has none.
void SimulatedDos::setDriveFlags(uint8_t drive, uint16_t flags)
{
    // Flags and DPB pointer are set together so that they agree. Drive 2 with the physical flag
    // gets the address dpbOffset + 2 * dpbStride; without the flag its pointer becomes 0:0.
    RealModeMemory& m = machine_.memory();
    FarPtr entry = cdsAddress(drive);
    m.write16(farAdvance(entry, layout::cds::driveFlags), flags);
    FarPtr dpb = (flags & layout::cds::flagPhysical) != 0
                     ? makeFarPtr(map::dosDataSegment, static_cast<uint16_t>(map::dpbOffset + drive * map::dpbStride))
                     : FarPtr{0, 0};
    m.writeFarPtr(farAdvance(entry, layout::cds::dpb), dpb);
}

// ---- Records field by field -----------------------------------------------------------

CdsEntry SimulatedDos::readCds(uint8_t drive) const
{
    return loadRecord<CdsEntry>(machine_.memory(), cdsAddress(drive), CdsFields{});
}

// Stores flags and DPB pointer as the struct has them, without the link that setDriveFlags keeps
// between the two. To change one field, read the entry first and write it back.
void SimulatedDos::writeCds(uint8_t drive, const CdsEntry& c)
{
    storeRecord(machine_.memory(), cdsAddress(drive), c, CdsFields{});
}

SftEntry SimulatedDos::readSft(uint16_t index) const
{
    return loadRecord<SftEntry>(machine_.memory(), sftAddress(index), SftFields{});
}

void SimulatedDos::writeSft(uint16_t index, const SftEntry& s)
{
    storeRecord(machine_.memory(), sftAddress(index), s, SftFields{});
}

// Zeroes the entire entry, including bytes that SftFields may not list, which writeSft would leave
// as they were.
FarPtr SimulatedDos::clearSft(uint16_t index)
{
    FarPtr e = sftAddress(index);
    machine_.memory().fill(e, sftEntrySize(), 0);
    return e;
}

// Writes the fields that have a value and leaves the others as an earlier call or the driver left
// them. A caller that depends on a field must therefore set it.
void SimulatedDos::fillSda(const SdaFields& fields)
{
    const layout::SdaLayout& l = sdaLayout();
    RealModeMemory& m = machine_.memory();
    // Offset 0 for extOpenAction marks a layout without the extended-open fields. Without this
    // check the values would land at the very start of the SDA.
    bool wantsExtendedOpen = fields.extOpenAction || fields.extOpenAttribute || fields.extOpenMode;
    if (wantsExtendedOpen && l.extOpenAction == 0)
        throw std::invalid_argument("the DOS 3.x SDA has no extended-open fields");
    auto writeName = [&](const std::optional<std::string>& name, uint16_t offset, const char* what) {
        if (!name) return;
        if (name->size() >= layout::fileNameSize)
            throw std::invalid_argument(std::string(what) + " too long: " + *name);
        // The complete field is cleared before the copy, which also supplies the terminating zero;
        // an empty name thus blanks the field.
        m.fill(sdaField(offset), layout::fileNameSize, 0);
        m.write(sdaField(offset), name->data(), name->size());
    };
    writeName(fields.fileName1, l.fileName1, "fileName1");
    writeName(fields.fileName2, l.fileName2, "fileName2");
    if (fields.currentCds) m.writeFarPtr(sdaField(l.currentCds), *fields.currentCds);
    if (fields.searchAttributes) m.write8(sdaField(l.searchAttributes), *fields.searchAttributes);
    if (fields.accessMode) m.write8(sdaField(l.accessMode), *fields.accessMode);
    if (fields.sftIndex) m.write16(sdaField(l.sftIndex), *fields.sftIndex);
    if (fields.currentDta) m.writeFarPtr(sdaField(l.currentDta), *fields.currentDta);
    if (fields.extOpenAction) m.write16(sdaField(l.extOpenAction), *fields.extOpenAction);
    if (fields.extOpenAttribute) m.write16(sdaField(l.extOpenAttribute), *fields.extOpenAttribute);
    if (fields.extOpenMode) m.write16(sdaField(l.extOpenMode), *fields.extOpenMode);
}

// Fills in each field that the layout has; for DOS 3.x the three extended-open values stay empty,
// which tells them apart from fields that hold 0.
SdaFields SimulatedDos::readSda() const
{
    const layout::SdaLayout& l = sdaLayout();
    const RealModeMemory& m = machine_.memory();
    SdaFields f;
    auto readName = [&](uint16_t offset) {
        std::string name;
        for (uint16_t i = 0; i < layout::fileNameSize; ++i) {
            uint8_t c = m.read8(sdaField(static_cast<uint16_t>(offset + i)));
            if (c == 0) break;
            name.push_back(static_cast<char>(c));
        }
        return name;
    };
    f.fileName1 = readName(l.fileName1);
    f.fileName2 = readName(l.fileName2);
    f.currentCds = m.readFarPtr(sdaField(l.currentCds));
    f.searchAttributes = m.read8(sdaField(l.searchAttributes));
    f.accessMode = m.read8(sdaField(l.accessMode));
    f.sftIndex = m.read16(sdaField(l.sftIndex));
    f.currentDta = m.readFarPtr(sdaField(l.currentDta));
    if (l.extOpenAction != 0) {
        f.extOpenAction = m.read16(sdaField(l.extOpenAction));
        f.extOpenAttribute = m.read16(sdaField(l.extOpenAttribute));
        f.extOpenMode = m.read16(sdaField(l.extOpenMode));
    }
    return f;
}

// ---- Redirector calls -------------------------------------------------------------------

RedirectorResult SimulatedDos::issueRedirectorCall(const RedirectorCall& call)
{
    // Has to come before the snapshot below, or these writes would be counted as the driver's.
    fillSda(call.sda);
    CpuRegisters r = call.registers;
    // Group 11h with function 1Bh gives AX=111Bh. AX, DS, ES and DI are set here whatever
    // call.registers holds in them; DS falls back to the DOS data segment.
    r.ax = static_cast<uint16_t>((redirectorCall::group << 8) | call.function);
    r.ds = call.ds.value_or(map::dosDataSegment);
    r.es = call.esdi.segment;
    r.di = call.esdi.offset;

    RedirectorResult result;
    result.sda = call.sda;
    // Copied before the interrupt, which changes r in place.
    result.sent = r;
    // passedOn_ keeps growing over the object's life, so the count before the call marks where
    // this call's entries begin.
    size_t before = passedOn_.size();
    std::optional<MemorySnapshot> memoryBefore;
    if (call.recordWrites) memoryBefore = machine_.snapshot();
    machine_.interrupt(multiplexInterrupt, r);
    result.returned = r;
    if (memoryBefore) result.written = machine_.changesSince(*memoryBefore, ResidentData::excluded);
    result.passedOn.assign(passedOn_.begin() + static_cast<std::ptrdiff_t>(before), passedOn_.end());
    return result;
}

// End of the INT 2Fh chain: a call arrives here when the handlers in front passed it on. The
// registers, carry included, go back unchanged.
void SimulatedDos::serveInt2F(CpuRegisters& registers) { passedOn_.push_back(registers); }

// ---- INT 21h ---------------------------------------------------------------------------------

void SimulatedDos::beginProgram()
{
    // A fresh record keeps the exit code and kept paragraphs of an earlier run out of this one.
    process_ = ProcessRecord{};
    process_.state = ProcessRecord::State::running;
    programActive_ = true;
}

// Leaves process_ alone, because the outcome is read after the program has ended.
void SimulatedDos::endProgram() { programActive_ = false; }

// The serving check holds at all times, the other one just between beginProgram and endProgram;
// after that, INT 21h works again although the last process has ended. If reportViolation returns,
// the caller sees an ordinary DOS error with carry set.
bool SimulatedDos::refuseInt21(CpuRegisters& registers)
{
    std::string reason;
    if (machine_.door().serving())
        reason = "while the driver serves a redirector call; the resident part must never call DOS";
    else if (programActive_ && process_.state != ProcessRecord::State::running)
        reason = "after the program ended";
    if (reason.empty()) return false;
    reportViolation("INT 21h AX=" + hexWord(registers.ax) + " " + reason);
    registers.ax = dosError::invalidFunction;
    registers.setCarry(true);
    return true;
}

void SimulatedDos::serveInt21(CpuRegisters& registers)
{
    if (refuseInt21(registers)) return;
    RealModeMemory& m = machine_.memory();
    const uint8_t function = registers.ah();
    // Carry starts clear, so the branches that succeed need not touch it and those that fail set
    // it.
    registers.setCarry(false);
    switch (function) {
    case 0x25: machine_.setInterruptVector(registers.al(), makeFarPtr(registers.ds, registers.dx)); return;
    case 0x30:
        // Major goes to AL and minor to AH: version 7.10 answers AX=0A07h.
        registers.setAl(config_.version.major);
        registers.setAh(config_.version.minor);
        registers.bx = 0;
        registers.cx = 0;
        return;
    case 0x31:
        // Control goes back to the caller, unlike on a real DOS. The changed state is what makes
        // refuseInt21 reject further calls from the program.
        process_.state = ProcessRecord::State::resident;
        process_.exitCode = registers.al();
        process_.paragraphsKept = registers.dx;
        return;
    case 0x35: {
        FarPtr vector = machine_.interruptVector(registers.al());
        registers.es = vector.segment;
        registers.bx = vector.offset;
        return;
    }
    case 0x40:
        if (registers.bx != standardOutputHandle) {
            reportViolation("INT 21h AH=40h to handle " + std::to_string(registers.bx) +
                            "; this DOS offers standard output only");
            registers.ax = dosError::invalidHandle;
            registers.setCarry(true);
            return;
        }
        {
            std::vector<uint8_t> text = m.bytes(makeFarPtr(registers.ds, registers.dx), registers.cx);
            machine_.standardOutput().append(reinterpret_cast<const char*>(text.data()), text.size());
            // AX returns the number of bytes written, here the full count asked for.
            registers.ax = registers.cx;
        }
        return;
    case 0x4C:
        process_.state = ProcessRecord::State::exited;
        process_.exitCode = registers.al();
        return;
    case 0x52: {
        FarPtr lol = listOfLists();
        registers.es = lol.segment;
        registers.bx = lol.offset;
        return;
    }
    case 0x65:
        // A 6504h request that is turned down gets a plain DOS error and no violation, since a DOS
        // may lack the table; other subfunctions of 65h break out to the violation below.
        if (serveFileNameTable(registers)) return;
        if (registers.al() == 0x04) {
            registers.ax = dosError::invalidFunction;
            registers.setCarry(true);
            return;
        }
        break;
    case 0x5D:
        if (registers.al() == 0x06) {
            FarPtr area = sda();
            registers.ds = area.segment;
            registers.si = area.offset;
            // CX and DX both report the full SDA size of the layout in use.
            registers.cx = sdaLayout().size;
            registers.dx = sdaLayout().size;
            return;
        }
        break;
    default: break;
    }
    // Functions and subfunctions that no case answered end here. The report comes first because
    // its message quotes the AX that the next line overwrites.
    reportViolation("INT 21h AX=" + hexWord(registers.ax) + ": a function this DOS does not offer");
    registers.ax = dosError::invalidFunction;
    registers.setCarry(true);
}

}  // namespace sim
