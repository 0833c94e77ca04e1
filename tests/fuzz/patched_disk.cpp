/*
 * Makes a private copy of each patched sector in the constructor and then answers reads from that
 * copy, or from the shared base image where there is none.
 */
#include "patched_disk.h"

#include <cstring>

namespace fuzzcase {

PatchedDisk::PatchedDisk(std::shared_ptr<const mkhpfs::DiskImage> base, const std::vector<Patch>& patches)
    : base_(std::move(base)),
      sectors_(static_cast<uint32_t>(base_->sectorCount()))
{
    for (const Patch& patch : patches) {
        if (patch.failsReads || patch.sector >= sectors_) continue;
        auto found = patched_.find(patch.sector);
        // The base bytes are fetched only for a sector's first patch, so later patches to it add
        // to earlier ones.
        if (found == patched_.end()) {
            found = patched_.emplace(patch.sector, std::array<uint8_t, 512>{}).first;
            base_->readSectors(patch.sector, found->second.data(), 1);
        }
        std::memcpy(found->second.data() + patch.offset, patch.bytes.data(), patch.bytes.size());
    }
}

void PatchedDisk::readSector(uint32_t lba, uint8_t* destination) const
{
    auto found = patched_.find(lba);
    if (found != patched_.end())
        std::memcpy(destination, found->second.data(), 512);
    else
        base_->readSectors(lba, destination, 1);
}

}  // namespace fuzzcase
