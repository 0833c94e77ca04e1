// manifest.json read back with a JSON parser: the records' content, names
// as bytes (one character per byte), null where a value is absent.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "mkhpfs/manifest_json.h"
#include "test_support.h"

namespace {

using Json = nlohmann::json;

// A JSON string of characters U+0000 to U+00FF, as the bytes it stands for.
std::string latin1(const Json& text)
{
    // U+0080 to U+00FF take two bytes in UTF-8, so each such pair has to be folded back into one.
    std::string utf8 = text.get<std::string>(), bytes;
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else {
            // EXPECT is used because ASSERT needs a function returning void; a wrong lead byte is
            // reported and the conversion goes on.
            EXPECT_TRUE(c == 0xC2 || c == 0xC3) << "a character beyond U+00FF";
            // The lead byte gives the top two bits and the next byte the lower six: C2 82 becomes
            // 82h and C3 A9 becomes E9h. The index moves on here so that the loop does not see the
            // second byte again.
            bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        }
    }
    return bytes;
}

// Compares the parsed text with the manifest it was written from. Plain values are compared one by
// one, while extents, nodes, runs and partitions are compared by number alone.
TEST(ManifestJson, SampleReadsBackAsItsRecords)
{
    const mkhpfs::Manifest& manifest = sampleBuild().manifest;
    std::string text = mkhpfs::manifestToJson(manifest);
    // Only ASCII is written: bytes of 80h and above as \u escapes.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    // The doubled backslash makes this a search for the escape as written in the text, before any
    // parser has turned it back into a character.
    EXPECT_NE(text.find("caf\\u0082.txt"), std::string::npos);
    // The parser throws on malformed text, which fails the test before any value is compared.
    Json json = Json::parse(text);
    EXPECT_EQ(json["version"], 1);
    // The size checks before a loop are ASSERTs, because the loop indexes the JSON array by the
    // manifest's count.
    ASSERT_EQ(json["disks"].size(), manifest.disks.size());
    for (size_t d = 0; d < manifest.disks.size(); ++d) {
        EXPECT_EQ(json["disks"][d]["imageHash"], manifest.disks[d].imageHash);
        EXPECT_EQ(json["disks"][d]["partitions"].size(), manifest.disks[d].partitions.size());
    }
    ASSERT_EQ(json["volumes"].size(), manifest.volumes.size());
    for (size_t v = 0; v < manifest.volumes.size(); ++v) {
        const mkhpfs::VolumeManifest& volume = manifest.volumes[v];
        const Json& read = json["volumes"][v];
        SCOPED_TRACE(volume.name);
        // The label is dereferenced without a check, so this test needs every volume of the sample
        // to have one.
        EXPECT_EQ(latin1(read["label"]), *volume.label);
        EXPECT_EQ(read["rootFileNode"], volume.rootFileNode);
        EXPECT_EQ(read["freeSectors"], volume.freeSectors);
        EXPECT_EQ(read["dirBand"]["start"], volume.dirBand.start);
        EXPECT_EQ(read["dirBand"]["sectors"], volume.dirBand.sectors);
        EXPECT_EQ(read["dirBand"]["bitmap"], volume.dirBand.bitmap);
        EXPECT_EQ(read["dirBand"]["freeNodes"], volume.dirBand.freeNodes);
        // Compared as whole vectors, so the order of the sectors counts as well as their values.
        EXPECT_EQ(read["hotfixSectors"].get<std::vector<uint32_t>>(), volume.hotfixSectors);
        EXPECT_EQ(read["spareDirNodes"].get<std::vector<uint32_t>>(), volume.spareDirNodes);
        EXPECT_EQ(read["extents"].size(), volume.extents.size());
        ASSERT_EQ(read["directories"].size(), volume.directories.size());
        for (size_t i = 0; i < volume.directories.size(); ++i) {
            const mkhpfs::DirectoryRecord& directory = volume.directories[i];
            const Json& listing = read["directories"][i]["listing"];
            EXPECT_EQ(latin1(read["directories"][i]["path"]), directory.path);
            EXPECT_EQ(read["directories"][i]["levels"], directory.levels);
            EXPECT_EQ(read["directories"][i]["nodes"].size(), directory.nodes.size());
            ASSERT_EQ(listing.size(), directory.listing.size());
            for (size_t k = 0; k < listing.size(); ++k) {
                EXPECT_EQ(latin1(listing[k]["name"]), directory.listing[k].name);
                // Checks that null appears exactly where the record has no position; the
                // position's value is not compared here.
                EXPECT_EQ(listing[k]["position"].is_null(), !directory.listing[k].position.has_value());
            }
        }
        ASSERT_EQ(read["files"].size(), volume.files.size());
        for (size_t i = 0; i < volume.files.size(); ++i) {
            const mkhpfs::FileRecord& file = volume.files[i];
            const Json& f = read["files"][i];
            EXPECT_EQ(latin1(f["path"]), file.path);
            EXPECT_EQ(f["hash"], file.hash);
            EXPECT_EQ(f["runs"].size(), file.runs.size());
            EXPECT_EQ(f["allocationNodes"].size(), file.allocationNodes.size());
            // Unlike an absent label or position, which is written as null, this key is left out
            // altogether unless the FileNode holds branches.
            EXPECT_EQ(f.contains("fileNodeBranches"), file.fileNodeInternal);
        }
    }
}

// Uses a small volume of its own, because the sample's volumes all have labels.
TEST(ManifestJson, AbsentValuesAreNull)
{
    mkhpfs::BuildResult result = buildText(volumeText("file A size=1\ndamage dirty", "nolabel"));
    Json json = Json::parse(mkhpfs::manifestToJson(result.manifest));
    EXPECT_TRUE(json["volumes"][0]["label"].is_null());
    const Json& damage = json["volumes"][0]["damage"][0];
    // The values before and after are strings of eight hex digits, of which the first pair alone
    // changes, from 00 to 01.
    EXPECT_EQ(damage["flag"], "dirty");
    EXPECT_EQ(damage["before"], "00000000");
    EXPECT_EQ(damage["after"], "01000000");
}

}  // namespace
