/*
 * Builds DOS configurations for the simulated PC and reduces its memory, screen text and file
 * contents to values a test can compare. The memory check leaves out the resident program's own
 * range, so what remains is change made elsewhere.
 */
#include "driver_support.h"

#include <algorithm>

#include "platform/host/memory_map.h"

namespace driver {

sim::DosConfig dosConfig(sim::DosVersion version, uint8_t lastDrive, std::vector<uint16_t> driveFlags)
{
    sim::DosConfig config;
    config.version = version;
    config.lastDrive = lastDrive;
    config.driveFlags = std::move(driveFlags);
    return config;
}

sim::ByteRange programMemory(const sim::SimulatedPc& pc)
{
    // One unbroken range from the PSP to the end of the resident data, which relies on the data
    // segment lying above the PSP.
    uint32_t begin = linearAddress(makeFarPtr(pc.program().pspSegment, 0));
    uint32_t end = linearAddress(makeFarPtr(pc.program().dataSegment, 0)) + sim::memory_map::residentDataSize;
    return sim::ByteRange{begin, end - begin};
}

std::vector<sim::ByteRange> dosMemoryChanges(const sim::SimulatedPc& pc, const sim::MemorySnapshot& before)
{
    return before.changesIn(pc.memory(), {programMemory(pc)});
}

std::vector<std::string> crlfLines(const std::string& text)
{
    sim::TextCapture capture;
    capture.append(text.data(), text.size());
    return capture.lines();
}

std::string versionName(sim::DosVersion version)
{
    return "dos" + std::to_string(version.major) + "_" + std::to_string(version.minor);
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& content, size_t from, size_t count)
{
    // The start is limited first, so the subtraction below cannot wrap. Of 1000 bytes, 5000 from
    // 900 gives 100, and a start of 4000 gives none.
    from = std::min(from, content.size());
    count = std::min(count, content.size() - from);
    return std::vector<uint8_t>(content.begin() + static_cast<std::ptrdiff_t>(from),
                                content.begin() + static_cast<std::ptrdiff_t>(from + count));
}

}  // namespace driver
