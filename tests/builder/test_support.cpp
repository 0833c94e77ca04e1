/*
 * Turns description text into built disk images for the tests and checks the volumes on the way.
 * buildText parses and builds, then passes the result to expectSoundVolumes, which views each
 * volume through probeVolume and reports what probe::checkVolume finds as test failures. A test
 * therefore gets its result back even when a volume is faulty.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "mkhpfs/description_parser.h"
#include "sample_disks.h"
#include "volume_check.h"

mkhpfs::BuildResult buildText(const std::string& text)
{
    mkhpfs::BuildResult result = mkhpfs::build(mkhpfs::parseDescription(text, "test"));
    expectSoundVolumes(result);
    return result;
}

void expectSoundVolumes(const mkhpfs::BuildResult& result)
{
    for (size_t v = 0; v < result.manifest.volumes.size(); ++v) {
        const mkhpfs::VolumeManifest& volume = result.manifest.volumes[v];
        // A volume with damage asked for would fail the check by design, so it is left out.
        if (!volume.damage.empty()) continue;
        for (const std::string& problem : probe::checkVolume(probeVolume(result, v)))
            ADD_FAILURE() << "volume " << volume.name << ": " << problem;
    }
}

const char* const smallVolumeLines = R"(
    files D/F%03d.TXT count=60
    file T.BIN size=20K runs=5 tree=2 perleaf=2
    file P.TXT size=1000
    dir FLAT)";

std::string volumeText(const std::string& volumeLines, const std::string& volumeSettings)
{
    return "disk d size=16M {\n  partition hpfs name=v " + volumeSettings + " {\n" + volumeLines + "\n  }\n}\n";
}

mkhpfs::Description sampleDescription() { return samples::sampleDescription(); }

const mkhpfs::BuildResult& sampleBuild() { return *samples::sample(); }

probe::Volume probeVolume(const mkhpfs::BuildResult& result, size_t volume)
{
    const mkhpfs::VolumeManifest& v = result.manifest.volumes.at(volume);
    return probe::Volume{result.images.at(static_cast<size_t>(v.disk)), v.start};
}

std::string fnv1a(const std::vector<uint8_t>& bytes)
{
    // Each byte is XORed in before the multiplication, the order that makes it FNV-1a; empty input
    // gives the starting value, cbf29ce484222325.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}
