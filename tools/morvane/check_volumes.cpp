/*
 * Finds the HPFS volumes of the opened images and narrows them to the one a selector names.
 * hpfsVolumes numbers the volumes, and pickVolumes compares the selector with those numbers or
 * with the boot block labels. Volumes refer to their image by index, so the images must keep their
 * order between the calls.
 */
#include "check_volumes.h"

#include <algorithm>

#include "check/volume_check.h"
#include "partition_map.h"
#include "text_format.h"

namespace morvane {

std::vector<VolumePlace> hpfsVolumes(const std::vector<CheckedImage>& images, std::vector<ImageWithout>& empty)
{
    std::vector<VolumePlace> volumes;
    for (size_t i = 0; i < images.size(); ++i) {
        const MappedImage& image = *images[i].image;
        PartitionMap map = readPartitionMap(image);
        if (map.layout == ImageLayout::bareVolume) {
            volumes.push_back(VolumePlace{i, 0, 0, image.sectorCount()});
            continue;
        }
        size_t before = volumes.size();
        for (const PartitionEntry& e : map.entries)
            if (e.isHpfs()) volumes.push_back(VolumePlace{i, 0, e.start, e.sectorCount});
        if (volumes.size() > before) continue;
        std::string reason = map.notes.empty() ? "no HPFS partition" : "no HPFS partition (" + map.notes.front() + ")";
        empty.push_back(ImageWithout{i, reason});
    }
    // Numbered after the scan, so the count runs on over the images: two volumes in the first and
    // one in the second give 1, 2 and 3.
    for (size_t n = 0; n < volumes.size(); ++n) volumes[n].number = static_cast<int>(n + 1);
    return volumes;
}

std::string bootLabel(const CheckedImage& image, const VolumePlace& place)
{
    const uint8_t* boot = image.image->sector(place.start);
    return boot == nullptr ? "" : check::bootBlockLabel(boot);
}

std::vector<VolumePlace> pickVolumes(const std::vector<CheckedImage>& images, const std::vector<VolumePlace>& all,
                                     const std::string& selector, std::string& error)
{
    if (selector.empty()) return all;
    // Digits alone mean a number, compared as text, so 01 does not find volume 1 and a label of
    // digits is not looked up. Where labels repeat, the first volume wins.
    bool number = std::all_of(selector.begin(), selector.end(), [](char c) { return c >= '0' && c <= '9'; });
    for (const VolumePlace& v : all) {
        bool named = number ? std::to_string(v.number) == selector
                            : upperAscii(bootLabel(images[v.image], v)) == upperAscii(selector);
        if (named) return {v};
    }
    error = "no HPFS volume " + selector + ": there are " + std::to_string(all.size());
    return {};
}

}  // namespace morvane
