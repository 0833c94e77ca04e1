/*
 * Sits between the driver and the simulated PC and ends the run when the driver does something it
 * must not. INT 13h is redirected to biosCall, which has checkRead judge reads before the old
 * handler gets the call. Redirector calls come through dispatch, which logs memory writes while
 * the inner dispatcher runs and then compares them with the fields worked out beforehand. phase_
 * ties the two together: it selects the rules for a read and the wording of a message. The
 * installation runs between beginInstallation and endInstallation; watchRequests and serve, in
 * either order, come before the first request that reads the disk.
 */
#include "request_watch.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/heap.h"
#include "platform/host/memory_map.h"
#include "platform/simdos/dos_layout.h"

namespace fuzzcase {
namespace {

namespace layout = sim::dos_layout;

constexpr uint8_t diskInterrupt = 0x13;
constexpr FarPtr watchEntry = makeFarPtr(0xF000, 0xE500);
constexpr uint8_t biosRead = 0x02, biosParameters = 0x08, biosCheckExtensions = 0x41, biosExtendedRead = 0x42;

std::string hex(uint32_t value, int digits = 2)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*Xh", digits, value);
    return text;
}

// The volume's sectors as the BIOS sees them; false when they reach past
// 2^32, where no 32-bit sector number names them.
bool exactExtent(const VolumeRecord& v, uint64_t& first, uint64_t& end)
{
    first = v.location.startSector;
    end = first + v.sectorCount.value;
    return end <= 0xFFFFFFFFull;
}

bool inside(uint64_t sector, uint32_t count, uint64_t first, uint64_t end)
{
    // end is exclusive: a read of 4 sectors at 1000 fits an extent of 1000 to 1004. The sum is
    // taken in 64 bits, so a sector near 2^32 cannot wrap back into the extent.
    return sector >= first && sector + count <= end;
}

sim::ByteRange field(FarPtr record, uint16_t offset, uint32_t length)
{
    return sim::ByteRange::of(farAdvance(record, offset), length);
}

// The parts of range outside every allowed range.
std::vector<sim::ByteRange> outside(const sim::ByteRange& range, const std::vector<sim::ByteRange>& allowed)
{
    std::vector<sim::ByteRange> rest{range};
    // Each allowed range cuts what the earlier ones left, so a piece can be split more than once.
    // With 20 bytes at 100 and 5 allowed bytes at 105, the 5 bytes at 100 and the 10 at 110
    // remain.
    for (const sim::ByteRange& a : allowed) {
        std::vector<sim::ByteRange> next;
        for (const sim::ByteRange& r : rest) {
            if (r.end() <= a.begin || r.begin >= a.end()) {
                next.push_back(r);
                continue;
            }
            if (r.begin < a.begin) next.push_back(sim::ByteRange{r.begin, a.begin - r.begin});
            if (r.end() > a.end()) next.push_back(sim::ByteRange{a.end(), r.end() - a.end()});
        }
        rest = std::move(next);
    }
    return rest;
}

}  // namespace

RequestWatch::RequestWatch(sim::SimulatedPc& pc, FailureSink fail) : pc_(pc), fail_(std::move(fail))
{
    // The old vector must be saved before it is replaced, since biosCall passes calls on to it;
    // read afterwards, it would name the watch itself.
    biosEntry_ = pc_.interruptVector(diskInterrupt);
    pc_.farEntries().define(watchEntry, "fuzz watch of INT 13h", [this](sim::CpuRegisters& r) { biosCall(r); });
    pc_.setInterruptVector(diskInterrupt, watchEntry);
}

// The log points at the member written_, and a throwing sink can leave it attached, so it is
// detached before that vector goes.
RequestWatch::~RequestWatch() { pc_.memory().logWritesTo(nullptr); }

void RequestWatch::fail(const std::string& message) const
{
    fail_(message);
    // Reached only if the sink returns against its contract. The abort keeps the noreturn promise
    // that callers rely on, such as checkRead using served_ straight after its null check.
    std::fprintf(stderr, "fuzz oracle: %s\n", message.c_str());
    std::abort();
}

void RequestWatch::beginInstallation()
{
    phase_ = Phase::installation;
    phaseSectors_ = 0;
    written_.clear();
    pc_.memory().logWritesTo(&written_);
}

void RequestWatch::endInstallation()
{
    // Logging stops before the checks, and phase_ stays at installation until they are done, so
    // that subject() names the installation in their messages.
    pc_.memory().logWritesTo(nullptr);
    checkWrites(installationFields());
    checkHeap();
    releaseErrors_ = heap::releaseErrorCount();
    phase_ = Phase::idle;
}

void RequestWatch::watchRequests(std::function<void(EntryFrame*)> inner)
{
    dispatch_ = std::move(inner);
    pc_.door().setDispatcher([this](EntryFrame* frame) { dispatch(frame); });
}

// ---- BIOS ------------------------------------------------------------------------

void RequestWatch::biosCall(sim::CpuRegisters& r)
{
    const uint8_t function = r.ah();
    if (function != biosRead && function != biosParameters && function != biosCheckExtensions &&
        function != biosExtendedRead)
        fail("INT 13h AH=" + hex(function) + " on drive " + hex(r.dl()) + ": the driver only reads");
    // DL 80h is the first hard disk, so with two disks 80h and 81h are attached. For other drives
    // the call goes on to the BIOS uncounted and unchecked, as does a CHS address for which
    // sectorOf gives no number.
    bool attached = r.dl() >= 0x80 && static_cast<size_t>(r.dl() - 0x80) < pc_.disks().count();
    if (function == biosRead && attached) {
        const sim::HardDisk& disk = pc_.disks().disk(r.dl());
        std::optional<uint32_t> sector = sim::sectorOf(disk.geometry(), sim::decodeChs(r.ch(), r.cl(), r.dh()));
        if (sector) checkRead(r.dl(), *sector, r.al());
    }
    if (function == biosExtendedRead && attached) {
        FarPtr packet = makeFarPtr(r.ds, r.si);
        uint32_t count = pc_.memory().read16(farAdvance(packet, 2));
        // Past 2^32 only a volume that reaches there can be read, and
        // exactExtent leaves those unchecked.
        if (pc_.memory().read32(farAdvance(packet, 12)) == 0)
            checkRead(r.dl(), pc_.memory().read32(farAdvance(packet, 8)), count);
    }
    pc_.farEntries().call(biosEntry_, r);
}

void RequestWatch::checkRead(uint8_t drive, uint32_t sector, uint32_t count)
{
    phaseSectors_ += count;
    totalSectors_ += count;
    auto what = [&] {
        return "a read of " + std::to_string(count) + " sectors at " + std::to_string(sector) + " of disk " +
               hex(drive);
    };
    if (phase_ == Phase::installation) {
        if (phaseSectors_ > installationSectorBound)
            fail("the installation reads more than " + std::to_string(installationSectorBound) + " sectors: a hang");
        if (count == 1) return;
        // The table is searched as it stands at this moment, so a volume must be entered in it
        // before its bitmaps are read. A volume whose extent is not exact lets through any read of
        // its drive.
        for (uint16_t i = 0; i < volumeCount; ++i) {
            uint64_t first, end;
            const VolumeRecord& v = volumeTable[i];
            if (v.location.biosDrive != drive) continue;
            if (!exactExtent(v, first, end) || inside(sector, count, first, end)) return;
        }
        fail("installation: " + what() + " lies outside every mounted volume");
    }
    if (phase_ != Phase::request) return;
    if (phaseSectors_ > requestSectorBound)
        fail(subject() + " reads more than " + std::to_string(requestSectorBound) + " sectors: a hang");
    if (served_ == nullptr) fail(subject() + " reads the disk for no volume: " + what());
    uint64_t first, end;
    if (served_->location.biosDrive != drive) fail(subject() + ": " + what() + ", another disk");
    if (exactExtent(*served_, first, end) && !inside(sector, count, first, end))
        fail(subject() + ": " + what() + " lies outside its volume (sectors " + std::to_string(first) + " to " +
             std::to_string(end - 1) + ")");
}

// ---- Requests ---------------------------------------------------------------------

void RequestWatch::dispatch(EntryFrame* frame)
{
    function_ = static_cast<uint8_t>(frame->eax & 0xFF);
    // Taken before the driver runs, so that a change it makes to the frame or the SDA cannot move
    // the addresses it is judged by.
    const std::vector<sim::ByteRange> owned = ownedFields(function_, *frame);
    phase_ = Phase::request;
    phaseSectors_ = 0;
    ++requests_;
    written_.clear();
    pc_.memory().logWritesTo(&written_);
    dispatch_(frame);
    pc_.memory().logWritesTo(nullptr);
    // A request not marked as handled is passed on, so it owns nothing, and even a write to the
    // fields listed for its function fails.
    checkWrites(frame->requestHandled ? owned : std::vector<sim::ByteRange>{});
    checkHeap();
    phase_ = Phase::idle;
}

// What the request may write of DOS's memory, from the registers and the
// SDA as DOS set them up.
std::vector<sim::ByteRange> RequestWatch::ownedFields(uint8_t function, const EntryFrame& frame) const
{
    const sim::RealModeMemory& m = pc_.memory();
    const layout::SdaLayout& sda = pc_.dos().sdaLayout();
    const FarPtr sft = makeFarPtr(frame.es, static_cast<uint16_t>(frame.edi & 0xFFFF));
    const FarPtr dta = m.readFarPtr(pc_.dos().sdaField(sda.currentDta));
    switch (function) {
    case 0x05:  // change directory: the CDS path
        return {field(m.readFarPtr(pc_.dos().sdaField(sda.currentCds)), layout::cds::currentPath,
                      layout::cds::currentPathSize)};
    case 0x06:  // close
        return {field(sft, layout::sft::handleCount, 2)};
    case 0x08:  // read: the position and the bytes read
        return {field(sft, layout::sft::filePosition, 4), sim::ByteRange::of(dta, frame.ecx & 0xFFFF)};
    case 0x16:
    case 0x2E:  // open: the SFT entry from openMode to the end of fcbName
        return {
            field(sft, layout::sft::openMode, layout::sft::fcbName + layout::sft::fcbNameSize - layout::sft::openMode)};
    case 0x1B:
    case 0x1C:  // find: the search block and the found entry's fields
        // Three ranges and not one, so that gaps in the found entry stay forbidden: the range at
        // 2Bh ends with 2Eh, and the bytes 2Fh and 30h before the next one are not owned.
        return {field(dta, 0, layout::dta::searchBlockSize + 11 + 1), field(dta, 0x2B, 4), field(dta, 0x31, 4)};
    case 0x21:  // seek from the end
        return {field(sft, layout::sft::filePosition, 4)};
    default: return {};
    }
}

// The CDS fields of the drives the installation took (currentPath up to
// rootOffset), the INT 2Fh vector and the program's own memory.
std::vector<sim::ByteRange> RequestWatch::installationFields() const
{
    std::vector<sim::ByteRange> allowed;
    const FarPtr program = makeFarPtr(pc_.program().pspSegment, 0);
    const uint32_t programEnd =
        linearAddress(makeFarPtr(pc_.program().dataSegment, 0)) + sim::memory_map::residentDataSize;
    allowed.push_back(sim::ByteRange{linearAddress(program), programEnd - linearAddress(program)});
    allowed.push_back(sim::ByteRange{0x2F * 4, 4});
    // Drives are recognised by the tag and flags found in their CDS now, so this must run after
    // the installation has set them.
    for (uint8_t drive = 0; drive < pc_.dos().lastDrive(); ++drive) {
        const sim::CdsEntry entry = pc_.dos().readCds(drive);
        if (entry.redirectorTag != 0x5346 || entry.driveFlags != 0xC000) continue;
        const FarPtr cds = pc_.dos().cdsAddress(drive);
        allowed.push_back(field(cds, layout::cds::currentPath, layout::cds::currentPathSize));
        allowed.push_back(field(cds, layout::cds::driveFlags, 2));
        allowed.push_back(field(cds, layout::cds::dpb, 4));
        allowed.push_back(field(cds, layout::cds::redirectorData, 2));
        allowed.push_back(field(cds, layout::cds::redirectorTag, 2));
        allowed.push_back(field(cds, layout::cds::rootOffset, 2));
    }
    return allowed;
}

std::string RequestWatch::subject() const
{
    return phase_ == Phase::request ? "request " + hex(function_) : "the installation";
}

void RequestWatch::checkWrites(const std::vector<sim::ByteRange>& allowed)
{
    std::vector<sim::ByteRange> permitted = allowed;
    // The resident data area is allowed on top of the caller's list, so even a request passed on
    // may write there.
    permitted.push_back(pc_.residentDataArea());
    for (const sim::ByteRange& range : written_) {
        // Most writes lie inside one field; only the others are cut up.
        if (std::any_of(permitted.begin(), permitted.end(),
                        [&range](const sim::ByteRange& p) { return range.begin >= p.begin && range.end() <= p.end(); }))
            continue;
        // A write that spans two neighbouring permitted ranges lies in neither one alone, but
        // leaves nothing here.
        std::vector<sim::ByteRange> stray = outside(range, permitted);
        if (stray.empty()) continue;
        std::ostringstream message;
        message << subject() << " wrote DOS memory it does not own: " << stray.front();
        fail(message.str());
    }
}

void RequestWatch::checkHeap()
{
    if (heap::liveBlockCount() != 0)
        fail(subject() + " left " + std::to_string(heap::liveBlockCount()) + " heap blocks behind");
    // The live count alone would miss a block released twice, which leaves nothing behind, so the
    // error count is compared with the one kept at the end of the installation.
    if (heap::releaseErrorCount() != releaseErrors_) fail(subject() + " released a block that was not live");
}

}  // namespace fuzzcase
