// A whole HPFS volume checked, read-only: the volume's own structures, every
// directory and file from the root down, then the sectors against what the
// walk reached.
#pragma once
#include <cstdint>
#include <string>

#include "check_context.h"

namespace morvane::check {

struct VolumeCheck {
    bool checked = false;  // false: no HPFS volume (whyNot says why), nothing else is set
    std::string whyNot;
    std::string otherFileSystem;  // not checked as it holds another file system ("NTFS", "exFAT")
    std::string label;            // the boot block's label field, raw, trailing blanks cut
    uint32_t sectorCount = 0;
    uint16_t codePage = 0;  // 0 when the volume has no usable code page
    FindingList findings;
    CheckCounts counts;
};

VolumeCheck checkVolume(const SectorSource& image, uint64_t start, uint32_t partitionSectors,
                        CheckObserver* observer = nullptr);

// The label field of a boot block (bytes 43-53), raw, without the blanks
// and zeros after it.
std::string bootBlockLabel(const uint8_t* boot);

// fsck's exit status for the findings: 0 none, 1 notes or warnings only,
// 4 errors.
int exitStatusOf(const FindingList& findings);

}  // namespace morvane::check
