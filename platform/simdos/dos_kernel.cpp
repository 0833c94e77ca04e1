/*
 * Plays the DOS side of a redirected drive, turning paths, SFT indexes and DTAs into redirector
 * calls. A path passes through canonicalName and targetOf, which refuses local drives, and then
 * into SdaFields; issue makes the call, logs it and has the personality read the answer. The
 * personality also supplies what varies, such as entry registers, SFT preparation and search
 * blocks. Between calls the state lives in the simulated SDA, CDS, SFT and DTA records, so a file
 * must be open before it is read or closed, and findFirst must come before findNext.
 */
#include "platform/simdos/dos_kernel.h"

#include <algorithm>
#include <stdexcept>

#include "platform/host/memory_map.h"
#include "platform/simdos/simulated_pc.h"

namespace sim {
namespace {

namespace cdsLayout = dos_layout::cds;

constexpr uint16_t errorPathNotFound = 3;
constexpr uint16_t errorNoMoreFiles = 18;
constexpr uint16_t errorNotSameDevice = 17;
// Set in the device word of an SFT entry that belongs to the redirector; remoteSft refuses entries
// without it.
constexpr uint16_t remoteFileBit = 0x8000;
constexpr uint8_t openReadWrite = 0x02;

constexpr uint8_t functionClose = 0x06;
constexpr uint8_t functionCommit = 0x07;
constexpr uint8_t functionRead = 0x08;
constexpr uint8_t functionOpen = 0x16;
constexpr uint8_t functionCreate = 0x17;
constexpr uint8_t functionSeekFromEnd = 0x21;
constexpr uint8_t functionQualifyName = 0x23;
constexpr uint8_t functionExtendedOpen = 0x2E;
// Bits 4 to 6 of the open mode hold the sharing mode, which seekFromEnd looks at.
constexpr uint16_t sharingMask = 0x70;
constexpr uint16_t denyRead = 0x30;
constexpr uint16_t denyNone = 0x40;
constexpr uint16_t firstUserSft = 5;  // 0 to 4: the standard handles

char upperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

// One part of an 8.3 name: cut to width, '*' filling the rest with '?'.
std::string namePart(const std::string& text, size_t width)
{
    std::string part;
    for (char c : text) {
        if (part.size() == width) break;
        if (c == '*') {
            part.append(width - part.size(), '?');
            break;
        }
        part.push_back(upperCase(c));
    }
    return part;
}

std::string component83(const std::string& component)
{
    // Splits at the first dot, then cuts both sides: "longname1.text" becomes "LONGNAME.TEX", and
    // "NAME." loses its dot because the extension is empty.
    size_t dot = component.find('.');
    std::string base = namePart(component.substr(0, dot), 8);
    if (dot == std::string::npos) return base;
    std::string extension = namePart(component.substr(dot + 1), 3);
    return extension.empty() ? base : base + "." + extension;
}

std::vector<std::string> componentsOf(const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;
    // The added backslash closes the last component, so it needs no handling after the loop.
    for (char c : text + "\\") {
        if (c != '\\' && c != '/') {
            part.push_back(c);
            continue;
        }
        if (part == "..") {
            // A ".." with nothing before it is dropped, so a path cannot climb above the root:
            // "..\A\..\B" gives just "B".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(component83(part));
        }
        part.clear();
    }
    return parts;
}

}  // namespace

bool DosReply::reachedPreviousHandler() const
{
    // One reply can hold several calls, as after loadProgram, so all of them are looked at.
    for (const RedirectorResult& call : calls)
        if (call.reachedPreviousHandler()) return true;
    return false;
}

std::vector<ByteRange> DosReply::written() const
{
    std::vector<ByteRange> all;
    // Ranges are joined in call order, without merging those that overlap.
    for (const RedirectorResult& call : calls) all.insert(all.end(), call.written.begin(), call.written.end());
    return all;
}

DosReply DosReply::failure(uint16_t error)
{
    // For errors the kernel settles itself. No call is recorded, so callers must check for success
    // before using calls.back().
    DosReply reply;
    reply.failed = true;
    reply.error = error;
    return reply;
}

DosKernel::DosKernel(SimulatedPc& pc, std::unique_ptr<DosPersonality> personality)
    : pc_(pc),
      personality_(std::move(personality))
{
    // The personality is used at once and must not be null; the DOS records are prepared before
    // the first call can be made.
    personality_->prepareRecords(pc_.dos());
}

// ---- Names and drives ---------------------------------------------------------------

// As the FreeDOS kernel builds it: the root prefix is the first rootOffset + 1
// characters of the drive's currentPath ("D:\" on a drive MORVANE took,
// "C:\" on a local one), for absolute and relative paths alike.
std::string DosKernel::canonicalName(const std::string& path) const
{
    if (path.size() < 2 || path[1] != ':' || upperCase(path[0]) < 'A' || upperCase(path[0]) > 'Z')
        throw std::invalid_argument("the simulated DOS needs a drive letter in every path: " + path);
    const uint8_t drive = static_cast<uint8_t>(upperCase(path[0]) - 'A');
    // Checked before the CDS array is read, since a letter up to Z may lie beyond the last drive.
    if (drive >= pc_.dos().lastDrive()) throw std::invalid_argument("no CDS entry for " + path);
    const CdsEntry cds = pc_.dos().readCds(drive);
    const std::string current = cds.path();
    // For "D:\SUB" with a rootOffset of 2 this is 3, which keeps "D:\". The limit keeps the substr
    // below from throwing when currentPath is shorter than its root.
    const size_t rootEnd = std::min<size_t>(static_cast<size_t>(cds.rootOffset) + 1, current.size());
    const std::string rest = path.substr(2);
    const bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    // With "D:\SUB" current, "D:X" becomes "SUB\X", while "D:\X" leaves the current directory out.
    const std::string inside = absolute ? rest : current.substr(rootEnd) + "\\" + rest;
    std::string name = current.substr(0, rootEnd);
    // DOS upper-cases the name with its own file-name table before it cuts it.
    std::vector<std::string> parts = componentsOf(pc_.dos().upperCasedName(inside));
    // The first part gets no backslash, since the root prefix brings its own.
    for (size_t i = 0; i < parts.size(); ++i) name += (i == 0 ? "" : "\\") + parts[i];
    return name;
}

std::string DosKernel::redirectedDrives() const
{
    std::string letters;
    for (uint8_t drive = 0; drive < pc_.dos().lastDrive(); ++drive)
        if ((pc_.dos().readCds(drive).driveFlags & cdsLayout::flagNetwork) != 0)
            letters.push_back(static_cast<char>('A' + drive));
    return letters;
}

std::string DosKernel::currentDirectory(char drive) const
{
    const CdsEntry cds = pc_.dos().readCds(static_cast<uint8_t>(upperCase(drive) - 'A'));
    const std::string path = cds.path();
    const size_t rootEnd = static_cast<size_t>(cds.rootOffset) + 1;
    // The size is tested first, so substr cannot throw; in the root the result is empty.
    return path.size() > rootEnd ? path.substr(rootEnd) : std::string();
}

DosReply DosKernel::qualifyName(const std::string& path)
{
    Target target = targetOf(path);
    // Kept so that it can be put back after the call; the SDA's currentCds must be readable here.
    const FarPtr before = *pc_.dos().readSda().currentCds;
    SdaFields sda;
    sda.currentCds = personality_->currentCdsWhileQualifying(target.cds, before);
    DosReply reply = issue(functionQualifyName, std::move(sda), FarPtr{0, 0});
    // A later findNext relies on the currentCds of the last name call, so this call must not leave
    // its own behind.
    SdaFields restored;
    restored.currentCds = before;
    pc_.dos().fillSda(restored);
    return reply;
}

DosKernel::Target DosKernel::targetOf(const std::string& path) const
{
    // Goes first because it throws on a path without a valid drive letter, which makes path[0]
    // usable on the next line.
    std::string name = canonicalName(path);
    const uint8_t drive = static_cast<uint8_t>(upperCase(path[0]) - 'A');
    if ((pc_.dos().readCds(drive).driveFlags & cdsLayout::flagNetwork) == 0)
        throw std::invalid_argument(path.substr(0, 2) +
                                    " is a local drive; the simulated DOS serves redirected drives only");
    return Target{drive, pc_.dos().cdsAddress(drive), name};
}

// ---- Calls -------------------------------------------------------------------------------

DosReply DosKernel::issue(uint8_t function, SdaFields sda, FarPtr object, std::optional<uint16_t> cx,
                          std::optional<uint16_t> dx)
{
    RedirectorCall call;
    call.function = function;
    call.sda = std::move(sda);
    call.esdi = object;
    // The personality's registers come first and the caller's CX and DX replace them after, so an
    // argument left out keeps the personality's value.
    call.registers = personality_->entryRegisters(function);
    if (cx) call.registers.cx = *cx;
    if (dx) call.registers.dx = *dx;
    call.ds = personality_->dataSegment(function);
    call.recordWrites = recordWrites_;
    DosReply reply;
    reply.calls.push_back(pc_.dos().issueRedirectorCall(call));
    // Logged before the answer is read, so the log holds failed calls as well.
    callLog_.push_back(reply.calls.back());
    // Fills in the reply's outcome from the returned call; the methods above issue rely on it for
    // failed, data and position.
    personality_->readAnswer(function, reply.calls.back(), reply);
    return reply;
}

// A name that does not fit fileName1 never reaches the redirector.
DosReply DosKernel::nameCall(uint8_t function, const std::string& path, SdaFields sda)
{
    Target target = targetOf(path);
    // A name of exactly fileNameSize characters is refused too, which leaves room for an ending
    // zero.
    if (target.name.size() >= dos_layout::fileNameSize) return DosReply::failure(errorPathNotFound);
    sda.fileName1 = target.name;
    sda.currentCds = target.cds;
    return issue(function, std::move(sda), personality_->pathCallObject(target.cds));
}

DosReply DosKernel::removeDirectory(const std::string& path) { return nameCall(0x01, path); }

DosReply DosKernel::makeDirectory(const std::string& path) { return nameCall(0x03, path); }

// The name is taken before the call: a relative path means something else
// once the redirector has changed the CDS.
DosReply DosKernel::changeDirectory(const std::string& path)
{
    const Target target = targetOf(path);
    DosReply reply = nameCall(0x05, path);
    if (reply.failed) return reply;
    // Read after the call, so that changes the redirector made to the entry are kept when it is
    // written back.
    CdsEntry cds = pc_.dos().readCds(target.drive);
    // A name that would leave no room for an ending zero in currentPath is not stored, and the
    // entry stays as the call left it.
    if (target.name.size() < cds.currentPath.size()) {
        cds.setPath(target.name);
        pc_.dos().writeCds(target.drive, cds);
    }
    return reply;
}

DosReply DosKernel::setAttributes(const std::string& path, uint8_t attributes)
{
    // Repeats the steps of nameCall, which has no way to pass the CX value needed here.
    Target target = targetOf(path);
    if (target.name.size() >= dos_layout::fileNameSize) return DosReply::failure(errorPathNotFound);
    SdaFields sda;
    sda.fileName1 = target.name;
    sda.currentCds = target.cds;
    return issue(0x0E, std::move(sda), personality_->pathCallObject(target.cds),
                 personality_->setAttributesCx(attributes));
}

DosReply DosKernel::renameFile(const std::string& from, const std::string& to)
{
    Target source = targetOf(from);
    // Needs no check for a redirected drive: the source has passed it, and the next line demands
    // the same letter.
    std::string destination = canonicalName(to);
    if (upperCase(to[0]) != upperCase(from[0])) return DosReply::failure(errorNotSameDevice);
    if (destination.size() >= dos_layout::fileNameSize) return DosReply::failure(errorPathNotFound);
    SdaFields sda;
    // The destination travels in fileName2; nameCall adds the source as fileName1 and checks its
    // length.
    sda.fileName2 = destination;
    return nameCall(0x11, from, sda);
}

DosReply DosKernel::deleteFile(const std::string& path) { return nameCall(0x13, path); }

DosReply DosKernel::createFile(const std::string& path, uint16_t sftIndex)
{
    return openCall(path, SdaFields{}, sftIndex, OpenCall{functionCreate, openReadWrite, 0, 0, false});
}

DosReply DosKernel::writeFile(uint16_t sftIndex, const std::vector<uint8_t>& bytes)
{
    // Comes first, so that an entry that is not remote throws before the caller's buffer is
    // overwritten.
    FarPtr sft = remoteSft(sftIndex);
    if (bytes.size() > 0xFF00) throw std::invalid_argument("one write takes at most FF00h bytes");
    // The redirector takes the data from simulated memory, so the bytes are placed there, with
    // currentDta pointing at them and their count in CX.
    pc_.memory().write(memory_map::callerBuffer, bytes.data(), bytes.size());
    SdaFields sda;
    sda.currentDta = memory_map::callerBuffer;
    return issue(0x09, sda, sft, static_cast<uint16_t>(bytes.size()));
}

FarPtr DosKernel::remoteSft(uint16_t sftIndex) const
{
    if ((pc_.dos().readSft(sftIndex).deviceInfo & remoteFileBit) == 0)
        throw std::invalid_argument("SFT entry " + std::to_string(sftIndex) + " is not a remote file");
    return pc_.dos().sftAddress(sftIndex);
}

// ---- Files: open, read, seek, close ----------------------------------------------------

DosReply DosKernel::openCall(const std::string& path, SdaFields sda, uint16_t sftIndex, const OpenCall& open)
{
    Target target = targetOf(path);
    if (target.name.size() >= dos_layout::fileNameSize) return DosReply::failure(errorPathNotFound);
    sda.fileName1 = target.name;
    sda.currentCds = target.cds;
    // For an FCB open the index in the SDA is the personality's choice, while the SFT entry handed
    // over is still the one for sftIndex.
    sda.sftIndex = open.byFcb ? personality_->fcbOpenSftIndex(sftIndex) : sftIndex;
    personality_->fillOpenSda(open.function, open.action, open.mode, open.attribute, sda);
    // Must come before the call, since the redirector is given this entry as its object.
    FarPtr sft = personality_->handOverSft(pc_.dos(), open.function, sftIndex, open.mode, open.attribute);
    std::optional<uint16_t> cx;
    // Only a program load replaces CX here; other opens keep what entryRegisters gave.
    if (open.byLoader) cx = personality_->loader().openCx;
    DosReply reply = issue(open.function, std::move(sda), sft, cx);
    // Runs after a failed open as well, with the outcome passed along.
    personality_->afterOpen(pc_.dos(), sftIndex, reply.succeeded(), open.byLoader);
    return reply;
}

DosReply DosKernel::openFile(const std::string& path, uint8_t mode, uint16_t sftIndex)
{
    return openCall(path, SdaFields{}, sftIndex, OpenCall{functionOpen, mode, 0, 0, false});
}

DosReply DosKernel::extendedOpen(const std::string& path, uint16_t action, uint16_t mode, uint16_t sftIndex,
                                 uint8_t attribute)
{
    SdaFields sda;
    // Action and mode go into the SDA here and are also passed to the personality through
    // OpenCall.
    sda.extOpenAction = action;
    sda.extOpenMode = mode;
    return openCall(path, std::move(sda), sftIndex, OpenCall{functionExtendedOpen, mode, action, attribute, false});
}

DosReply DosKernel::fcbOpen(const std::string& path, uint16_t sftIndex)
{
    return openCall(path, SdaFields{}, sftIndex, OpenCall{functionOpen, openReadWrite, 0, 0, false, true});
}

namespace {

void append(DosReply& to, const DosReply& from)
{
    // Copies the call records alone; the status, error and data of the target stay as they are.
    to.calls.insert(to.calls.end(), from.calls.begin(), from.calls.end());
}

}  // namespace

DosReply DosKernel::loadProgram(const std::string& path, uint16_t sftIndex)
{
    const LoaderSteps steps = personality_->loader();
    DosReply load = openCall(path, SdaFields{}, sftIndex, OpenCall{functionOpen, steps.openMode, 0, 0, true});
    if (load.failed) return load;
    // The header's bytes are not kept, because append takes only the calls; the image loop reads
    // them again from position 0.
    append(load, readFile(sftIndex, steps.headerBytes));
    // Not an EXE header: the whole file is the image, read from its start
    // up to the size the SFT entry gives.
    SftEntry entry = pc_.dos().readSft(sftIndex);
    entry.filePosition = 0;
    pc_.dos().writeSft(sftIndex, entry);
    // A 2500-byte file with imageBytes of 1000 takes reads of 1000, 1000 and 500.
    while (load.data.size() < entry.fileSize) {
        DosReply read = readFile(sftIndex, steps.imageBytes);
        append(load, read);
        load.data.insert(load.data.end(), read.data.begin(), read.data.end());
        // A short or empty read ends the loop even below fileSize; without this a file that yields
        // no more bytes would be read for ever.
        if (read.failed || read.data.size() < steps.imageBytes) break;
    }
    append(load, closeFile(sftIndex));
    return load;
}

void DosKernel::localOpen(const std::string& path, uint16_t sftIndex)
{
    const std::string name = canonicalName(path);
    const uint8_t drive = static_cast<uint8_t>(upperCase(path[0]) - 'A');
    if ((pc_.dos().readCds(drive).driveFlags & cdsLayout::flagNetwork) != 0)
        throw std::invalid_argument(path + " is on a redirected drive");
    SdaFields sda;
    sda.fileName1 = name;
    sda.currentCds = pc_.dos().cdsAddress(drive);
    sda.sftIndex = sftIndex;
    // Leaves the SDA as an open on a local drive would, without any redirector call.
    pc_.dos().fillSda(sda);
    SftEntry entry;
    entry.handleCount = 1;
    entry.openMode = openReadWrite;
    entry.deviceInfo = drive;  // a local file: no remote bit, the drive number below
    pc_.dos().writeSft(sftIndex, entry);
    personality_->afterOpen(pc_.dos(), sftIndex, true, false);
}

void DosKernel::localClose(uint16_t sftIndex)
{
    SftEntry entry = pc_.dos().readSft(sftIndex);
    // A count of zero is what freeSftIndex takes as free, so the entry can be used again.
    entry.handleCount = 0;
    pc_.dos().writeSft(sftIndex, entry);
}

uint16_t DosKernel::freeSftIndex(uint16_t after) const
{
    // Starts behind after, but never below the standard handles: 0 starts at 5, and 7 starts at 8.
    // Nothing is reserved, so a second call gives the same index until that entry is opened; pass
    // the first index as after to get two.
    for (uint16_t index = static_cast<uint16_t>(std::max<uint16_t>(after + 1, firstUserSft));
         index < memory_map::sftEntryCount; ++index)
        if (pc_.dos().readSft(index).handleCount == 0) return index;
    throw std::runtime_error("the simulated SFT is full");
}

DosReply DosKernel::readFile(uint16_t sftIndex, uint16_t count, FarPtr buffer)
{
    FarPtr sft = remoteSft(sftIndex);
    SdaFields sda;
    sda.currentDta = buffer;
    DosReply reply = issue(functionRead, sda, sft, count);
    // The reply's size comes from the answer, so it is cut to the count asked for before memory is
    // read.
    if (reply.data.size() > count) reply.data.resize(count);
    // Up to here data has only its length; the bytes themselves are fetched from the buffer the
    // redirector filled.
    if (!reply.data.empty()) pc_.memory().read(normalizeFarPtr(buffer), reply.data.data(), reply.data.size());
    return reply;
}

DosReply DosKernel::seekFromEnd(uint16_t sftIndex, int32_t offset)
{
    FarPtr sft = remoteSft(sftIndex);
    SftEntry entry = pc_.dos().readSft(sftIndex);
    // A negative offset becomes its two's complement: -10 is FFFFFFF6h, which goes out as CX =
    // FFFFh and DX = FFF6h.
    const uint32_t distance = static_cast<uint32_t>(offset);
    const uint16_t sharing = entry.openMode & sharingMask;
    DosReply reply;
    // The redirector is asked only when others may write to the file (deny none or deny read),
    // since the size in the SFT entry may then be out of date.
    if (sharing == denyNone || sharing == denyRead) {
        reply = issue(functionSeekFromEnd, SdaFields{}, sft, static_cast<uint16_t>(distance >> 16),
                      static_cast<uint16_t>(distance & 0xFFFF));
    } else {
        // Unsigned addition wraps, so a size of 100 and an offset of -10 give 90.
        reply.position = entry.fileSize + distance;
    }
    // Read again, so that writing the entry back does not undo changes the call made to it.
    entry = pc_.dos().readSft(sftIndex);
    entry.filePosition = reply.position;
    pc_.dos().writeSft(sftIndex, entry);
    return reply;
}

DosReply DosKernel::closeFile(uint16_t sftIndex) { return issue(functionClose, SdaFields{}, remoteSft(sftIndex)); }

DosReply DosKernel::commitFile(uint16_t sftIndex) { return issue(functionCommit, SdaFields{}, remoteSft(sftIndex)); }

uint16_t DosKernel::deviceInformation(uint16_t sftIndex) const
{
    // The word as the personality shows it to a program, which may differ from the one in the SFT.
    return personality_->deviceWordSeen(pc_.dos().readSft(sftIndex).deviceInfo);
}

std::pair<uint16_t, uint16_t> DosKernel::fileTimeAndDate(uint16_t sftIndex) const
{
    SftEntry entry = pc_.dos().readSft(sftIndex);
    return {entry.fileTime, entry.fileDate};
}

// ---- Searches, attributes and disk space -------------------------------------------------

namespace {

namespace findData = dos_layout::findData;
namespace dirEntry = dos_layout::dirEntry;

std::string trimmed(const std::string& field)
{
    // A field of nothing but blanks gives an empty string, which is how dottedName recognises a
    // missing extension.
    size_t end = field.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : field.substr(0, end + 1);
}

// "NAME    EXT" as "NAME.EXT"; the dot only before an extension.
std::string dottedName(const std::string& fcbName)
{
    std::string name = trimmed(fcbName.substr(0, 8));
    std::string extension = trimmed(fcbName.substr(8, 3));
    return extension.empty() ? name : name + "." + extension;
}

}  // namespace

FarPtr DosKernel::defaultFindDta() { return memory_map::defaultDta; }

// DOS hands the caller the block and its own view of the found entry.
void DosKernel::deliverFind(FarPtr block, FarPtr dta)
{
    RealModeMemory& m = pc_.memory();
    std::vector<uint8_t> bytes(dos_layout::dta::size);
    // The whole block is copied out first, so the writes below cannot disturb it even if dta
    // overlaps it.
    m.read(block, bytes.data(), bytes.size());
    const uint8_t* entry = bytes.data() + dos_layout::dta::foundEntry;
    // Builds a little-endian word from two bytes, whatever the byte order or alignment rules of
    // the host.
    auto word = [&](uint16_t at) { return static_cast<uint16_t>(entry[at] | (entry[at + 1] << 8)); };
    // The found entry holds 11 characters padded with blanks: "README  TXT" becomes "README.TXT".
    std::string name = dottedName(std::string(reinterpret_cast<const char*>(entry + dirEntry::name), 11));
    uint32_t size = word(dirEntry::size) | (static_cast<uint32_t>(word(dirEntry::size + 2)) << 16);
    // The search state goes to the caller's DTA as well, because findNext takes it from there.
    m.write(dta, bytes.data(), dos_layout::dta::searchBlockSize);
    m.write8(farAdvance(dta, findData::attribute), entry[dirEntry::attribute]);
    m.write16(farAdvance(dta, findData::time), word(dirEntry::time));
    m.write16(farAdvance(dta, findData::date), word(dirEntry::date));
    m.write32(farAdvance(dta, findData::size), size);
    // Cleared first and then filled with at most nameSize - 1 characters, so the name always ends
    // in a zero and nothing of a longer earlier name remains.
    m.fill(farAdvance(dta, findData::name), findData::nameSize, 0);
    m.write(farAdvance(dta, findData::name), name.data(), std::min<size_t>(name.size(), findData::nameSize - 1));
}

DosReply DosKernel::findFirst(const std::string& path, uint8_t attributes, FarPtr dta)
{
    Target target = targetOf(path);
    if (target.name.size() >= dos_layout::fileNameSize) return DosReply::failure(errorPathNotFound);
    // The personality decides where the redirector works, which need not be the caller's own DTA.
    const FarPtr block = personality_->searchBlockFor(pc_.dos(), dta);
    SdaFields sda;
    sda.fileName1 = target.name;
    sda.currentCds = target.cds;
    sda.searchAttributes = attributes;
    sda.currentDta = block;
    DosReply reply = issue(0x1B, sda, target.cds);
    // After a failure nothing is delivered, so the caller's DTA does not receive a result.
    if (reply.succeeded()) deliverFind(block, dta);
    return reply;
}

// The SDA's fileName1 and currentCds stay as the last name call left them.
DosReply DosKernel::findNext(FarPtr dta)
{
    std::vector<uint8_t> bytes(dos_layout::dta::searchBlockSize);
    pc_.memory().read(dta, bytes.data(), bytes.size());
    // The top bit of the first byte marks a search on a redirected drive; without it there is
    // nothing to continue.
    if ((bytes[0] & 0x80) == 0) throw std::invalid_argument("the DTA holds no search of a redirected drive");
    // The personality can end the search from the saved block alone, and then no call is made or
    // logged.
    if (personality_->answersFindNextItself(bytes)) return DosReply::failure(errorNoMoreFiles);
    const FarPtr block = personality_->searchBlockFor(pc_.dos(), dta);
    // Puts this search's state back into the working block, which another search may have used
    // since.
    pc_.memory().write(block, bytes.data(), bytes.size());
    SdaFields sda;
    sda.currentDta = block;
    DosReply reply = issue(0x1C, sda, block);
    if (reply.succeeded()) deliverFind(block, dta);
    return reply;
}

FindData DosKernel::findData(FarPtr dta) const
{
    const RealModeMemory& m = pc_.memory();
    FindData data;
    data.attributes = m.read8(farAdvance(dta, findData::attribute));
    data.time = m.read16(farAdvance(dta, findData::time));
    data.date = m.read16(farAdvance(dta, findData::date));
    data.size = m.read32(farAdvance(dta, findData::size));
    // Stops at the ending zero or after nameSize characters, whichever comes first.
    for (uint16_t i = 0; i < findData::nameSize; ++i) {
        char c = static_cast<char>(m.read8(farAdvance(dta, static_cast<uint16_t>(findData::name + i))));
        if (c == '\0') break;
        data.name.push_back(c);
    }
    return data;
}

AttributesReply DosKernel::getAttributes(const std::string& path)
{
    AttributesReply result;
    // For some names the personality knows the answer: the result is a directory (10h) with no
    // call recorded. targetOf still throws here for a local drive.
    if (personality_->answersAttributesItself(targetOf(path).name)) {
        result.attributes = 0x10;
        return result;
    }
    result.reply = nameCall(0x0F, path);
    // The attributes come back in AX and are taken only on success, when a call is sure to be
    // recorded.
    if (result.reply.succeeded()) result.attributes = result.reply.calls.back().returned.ax;
    return result;
}

DiskFreeReply DosKernel::diskFree(char drive)
{
    // The root path serves only to check the drive and find its CDS; the name is not sent.
    Target target = targetOf(std::string(1, drive) + ":\\");
    DiskFreeReply result;
    SdaFields sda;
    if (personality_->setsCurrentCdsForDiskFree()) sda.currentCds = target.cds;
    result.reply = issue(0x0C, sda, target.cds);
    if (result.reply.failed) return result;
    const CpuRegisters& r = result.reply.calls.back().returned;
    // Only AL counts; AH is cut off. The cluster total comes in BX, the sector size in CX and the
    // free clusters in DX.
    result.sectorsPerCluster = static_cast<uint8_t>(r.ax & 0xFF);
    result.totalClusters = r.bx;
    result.bytesPerSector = r.cx;
    result.freeClusters = r.dx;
    return result;
}

}  // namespace sim
