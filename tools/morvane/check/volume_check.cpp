/*
 * Runs the check of one volume as a fixed sequence of passes over a shared CheckContext, then
 * moves what they gathered into a VolumeCheck. The system blocks come first, since their result
 * decides whether the other passes run at all and where the directory walk starts. The findings
 * are turned into an exit status separately.
 */
#include "volume_check.h"

#include "directory_check.h"
#include "space_check.h"
#include "system_area_check.h"

namespace morvane::check {
std::string bootBlockLabel(const uint8_t* boot)
{
    std::string label(boot + 43, boot + 54);
    // The length 2 keeps the zero byte in the set, which a plain literal would lose.
    size_t end = label.find_last_not_of(std::string(" \0", 2));
    return end == std::string::npos ? "" : label.substr(0, end + 1);
}

VolumeCheck checkVolume(const SectorSource& image, uint64_t start, uint32_t partitionSectors, CheckObserver* observer)
{
    VolumeCheck result;
    VolumeView view(image, start, partitionSectors);
    CheckContext context(view, observer);
    SystemArea area = checkSystemBlocks(context);
    if (!area.usable) {
        result.whyNot = area.whyNot;
        result.otherFileSystem = area.otherFileSystem;
        return result;
    }
    checkSystemLists(context);
    checkDirectories(context, area.rootFileNode);
    checkSpareDirNodeUse(context, area);
    checkSpace(context);
    result.checked = true;
    result.label = bootBlockLabel(view.read(0).data());
    result.sectorCount = view.sectorCount();
    result.codePage = context.order.codePage();
    result.findings = std::move(context.findings);
    result.counts = context.counts;
    return result;
}

int exitStatusOf(const FindingList& findings)
{
    if (findings.count(Severity::error) > 0) return 4;
    return findings.empty() ? 0 : 1;
}

}  // namespace morvane::check
