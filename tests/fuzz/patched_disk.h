// A seed disk with an input's patches laid over it: the builder's image is
// shared by every execution and never copied; only the patched sectors have
// bytes of their own.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "mkhpfs/sparse_image.h"
#include "platform/host/bios_disk_image.h"

namespace fuzzcase {

class PatchedDisk : public sim::DiskImage {
public:
    PatchedDisk(std::shared_ptr<const mkhpfs::DiskImage> base, const std::vector<Patch>& patches);

    uint32_t sectorCount() const override { return sectors_; }
    void readSector(uint32_t lba, uint8_t* destination) const override;

private:
    std::shared_ptr<const mkhpfs::DiskImage> base_;
    uint32_t sectors_;
    std::map<uint32_t, std::array<uint8_t, 512>> patched_;
};

}  // namespace fuzzcase
