// The checker run in process over the builder's images; the finding each
// damage flag of the builder should give; findings in a form tests compare
// and print.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "check/volume_check.h"
#include "mkhpfs/builder.h"

namespace tooltest {

// A builder image as the checker's sectors, read on demand (the images are
// sparse; a gigabyte volume is never copied whole).
class BuiltSectors : public morvane::check::SectorSource {
public:
    explicit BuiltSectors(const mkhpfs::DiskImage& image) : image_(image) {}
    uint64_t sectorCount() const override { return image_.sectorCount(); }
    const uint8_t* sector(uint64_t lba) const override;

private:
    const mkhpfs::DiskImage& image_;
    mutable std::map<uint64_t, std::vector<uint8_t>> read_;
};

// Volume volumeIndex of the build, checked.
morvane::check::VolumeCheck checkBuiltVolume(const mkhpfs::BuildResult& built, size_t volumeIndex);

// "error fnode-signature /README.TXT": severity, kind and place ("volume",
// "unreachable" or the path), one per finding.
std::vector<std::string> findingKeys(const morvane::check::FindingList& findings);

// What a damage flag gives.
struct ExpectedFinding {
    std::string key;  // as findingKeys gives it; empty: the check finds nothing
    bool cutsOff;     // part of a tree is cut off: lost space and unreachable nodes may follow
};

// For a flag with its arguments (flag, then key=value words).
ExpectedFinding expectedFinding(const std::string& flag, const std::map<std::string, std::string>& args);

// The findings beyond the expected one that a cut-off tree leaves: lost
// space and unreachable nodes only.
bool isCutOffConsequence(const std::string& key);

// Every finding in full, for failure messages.
std::string findingsText(const morvane::check::FindingList& findings);

}  // namespace tooltest
