// Which volumes `morvane check` looks at: every HPFS partition of the images
// in the order discovery meets them (also those MORVANE.EXE would refuse),
// or a bare volume; [VOLUME:] picks one by its number in that order or by
// its boot block label.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "check/volume_view.h"
#include "mapped_image.h"

namespace morvane {

// An image's sectors for the checker, from the read-only mapping.
class ImageSectors : public check::SectorSource {
public:
    explicit ImageSectors(const MappedImage& image) : image_(image) {}
    uint64_t sectorCount() const override { return image_.byteSize() / 512; }
    const uint8_t* sector(uint64_t lba) const override { return image_.sector(lba); }

private:
    const MappedImage& image_;
};

struct CheckedImage {
    std::unique_ptr<MappedImage> image;
    std::unique_ptr<ImageSectors> sectors;
};

struct VolumePlace {
    size_t image;  // index into the images
    int number;    // 1, 2, ... over all images
    uint64_t start;
    uint32_t sectors;
};

// Every HPFS volume of the images; the images that hold none go to empty
// with the reason.
struct ImageWithout {
    size_t image;
    std::string reason;
};
std::vector<VolumePlace> hpfsVolumes(const std::vector<CheckedImage>& images, std::vector<ImageWithout>& empty);

// The label in the boot block of a volume, blanks cut (raw bytes).
std::string bootLabel(const CheckedImage& image, const VolumePlace& place);

// The volumes a [VOLUME:] argument names ("" for all), or none with the
// reason in error.
std::vector<VolumePlace> pickVolumes(const std::vector<CheckedImage>& images, const std::vector<VolumePlace>& all,
                                     const std::string& selector, std::string& error);

}  // namespace morvane
