// Shared helpers of the builder tests: building from description text, the
// sample disks, and small byte utilities.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image_probe.h"
#include "mkhpfs/builder.h"

// Builds the description text; the disk of a one-volume text is image 0.
// Every volume built without damage must pass probe::checkVolume.
mkhpfs::BuildResult buildText(const std::string& text);

// Each fault probe::checkVolume finds on a volume without damage flags is
// a test failure.
void expectSoundVolumes(const mkhpfs::BuildResult& result);

// Volume lines for a bit of everything: a directory of two levels (D), a
// file with two levels of AllocationNodes (T.BIN), a plain file (P.TXT) and
// an empty directory (FLAT).
extern const char* const smallVolumeLines;

// A one-disk, one-volume description around the given volume lines.
std::string volumeText(const std::string& volumeLines, const std::string& volumeSettings = "");

// The sample disks, built once per test run. When mkfs.fat is missing the
// FAT partition is left unformatted so that the HPFS checks still run.
const mkhpfs::BuildResult& sampleBuild();
mkhpfs::Description sampleDescription();

probe::Volume probeVolume(const mkhpfs::BuildResult& result, size_t volume);

// 64-bit FNV-1a, computed here rather than taken from the builder.
std::string fnv1a(const std::vector<uint8_t>& bytes);
