// Names with bytes of 80h and above: the code page a volume carries, read at
// mount (or left out, each byte itself, when it cannot be read, silently);
// and under both DOSes on the simulated PC, every accented name DIR lists
// opens as listed, as stored and as that DOS upper-cases what the user types
// (FreeDOS turns é into E, MS-DOS 7.1 leaves it), in a directory of several
// DirectoryNodes, on a volume whose code page is read and on one whose code
// page is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dos_session_fixture.h"
#include "hpfs/code_page.h"
#include "mkhpfs/code_page.h"
#include "mkhpfs/names.h"
#include "mounted_volume.h"

namespace {

using sim::DosSystem;

bool hasHighByte(const std::string& name)
{
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// a to z folded, every other byte as it is: a volume without its code page.
std::string foldedAToZ(std::string name)
{
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return name;
}

const std::string accentedVolume = testdisks::accentedNames;

std::shared_ptr<const mkhpfs::BuildResult> accentedDisk()
{
    static auto built = testdisks::build(testdisks::oneVolumeDisk(accentedVolume));
    return built;
}

// The same disk with one 32-bit value of its code page structures changed:
// at byte offset of the volume's sector (relative to the volume's start).
std::shared_ptr<const mkhpfs::BuildResult> patched(uint32_t volumeSector, uint32_t offset, uint32_t value)
{
    std::shared_ptr<mkhpfs::BuildResult> copy = testdisks::copyOf(*accentedDisk());
    const mkhpfs::VolumeManifest& v = copy->manifest.volumes.at(0);
    testdisks::writeLe32(copy->images.at(0), (v.start + volumeSector) * 512 + offset, value);
    return copy;
}

std::shared_ptr<const mkhpfs::BuildResult> withoutCodePage()
{
    static auto built = patched(accentedDisk()->manifest.volumes.at(0).codePageDirectory, 0, 0);
    return built;
}

TEST(CodePage, MountReadsTheVolumesTableAndKeepsEachByteWhenItCannotBeReadSilently)
{
    const mkhpfs::VolumeManifest& v = accentedDisk()->manifest.volumes.at(0);
    const std::vector<uint8_t> cp850(mkhpfs::codePage850UpperCase, mkhpfs::codePage850UpperCase + 128);
    std::vector<uint8_t> identity(128);
    for (size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<uint8_t>(0x80 + i);
    struct Case {
        const char* name;
        std::shared_ptr<const mkhpfs::BuildResult> disk;
        const std::vector<uint8_t>& table;
    };
    const Case cases[] = {
        {"sound", accentedDisk(), cp850},
        {"directory signature", withoutCodePage(), identity},
        {"data signature", patched(v.codePageData, 0, 0x12345678u), identity},
        {"directory beyond the volume", patched(17, 32, v.sectorCount + 10), identity},
        {"no code page in the directory", patched(v.codePageDirectory, 4, 0), identity},
        {"table index beyond the sector's three", patched(v.codePageDirectory, 28, 3), identity},
        {"table beyond its sector", patched(v.codePageData, 20, 500), identity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testdisks::MountedVolume mounted(c.disk);
        ASSERT_TRUE(mounted.mounted());
        EXPECT_EQ(std::vector<uint8_t>(upperCaseOf(mounted.volume()), upperCaseOf(mounted.volume()) + 128), c.table);
        EXPECT_TRUE(mounted.errorLines().empty());
    }
}

// MORVANE resident over one disk under one DOS, its volume on D:.
class AccentedSession {
public:
    AccentedSession(DosSystem system, std::shared_ptr<const mkhpfs::BuildResult> disk) : pc_(configFor(system))
    {
        testdisks::attach(pc_, std::move(disk));
        EXPECT_TRUE(sim::runMorvane(pc_).resident);
        session_.emplace(pc_, system);
    }
    sim::DosSession& session() { return *session_; }

private:
    static sim::DosConfig configFor(DosSystem system)
    {
        sim::DosConfig config =
            driver::dosConfig({7, 10}, 10, {sessions::physical, sessions::physical, sessions::physical});
        config.fileNameTable = sim::fileNameTableOf(system);
        return config;
    }
    sim::SimulatedPc pc_;
    std::optional<sim::DosSession> session_;
};

class AccentedNames : public testing::TestWithParam<std::tuple<DosSystem, bool>> {
protected:
    DosSystem system() const { return std::get<0>(GetParam()); }
    bool codePageRead() const { return std::get<1>(GetParam()); }
    std::shared_ptr<const mkhpfs::BuildResult> disk() const
    {
        return codePageRead() ? accentedDisk() : withoutCodePage();
    }
};

TEST_P(AccentedNames, EveryListedNameOpensAsListedAsStoredAndAsThisDosUpperCasesIt)
{
    AccentedSession env(system(), disk());
    const mkhpfs::VolumeManifest& v = disk()->manifest.volumes.at(0);
    ASSERT_GE(v.directory("ACCENTS")->levels, 2) << "a directory of several DirectoryNodes";
    sim::CommandResult dir = env.session().run("DIR D:\\ACCENTS");
    ASSERT_TRUE(dir.listing.has_value());
    std::vector<std::string> listed;
    for (const sim::DirLine& line : dir.listing->entries) listed.push_back(line.name);

    size_t accented = 0;
    for (const mkhpfs::ListingRecord& entry : v.directory("ACCENTS")->listing) {
        if (entry.isDirectory || !hasHighByte(entry.name)) continue;
        ++accented;
        SCOPED_TRACE(entry.path);
        const mkhpfs::FileRecord& file = *v.file(entry.path);
        // Listed through the volume's table, or with a to z folded alone.
        const std::string shown = codePageRead() ? mkhpfs::foldCase(entry.name) : foldedAToZ(entry.name);
        EXPECT_NE(std::find(listed.begin(), listed.end(), shown), listed.end()) << "listed as " << shown;
        // The shell hands each name to DOS, which upper-cases it with its own
        // table: "as stored" is what the user typing the stored bytes sends.
        for (const std::string& typed : {entry.name, shown}) {
            sim::CommandResult type = env.session().run("TYPE D:\\ACCENTS\\" + typed);
            EXPECT_FALSE(type.failed) << typed << ": " << type.screen;
            EXPECT_TRUE(type.bytes == file.expectedContent()) << typed;
        }
    }
    EXPECT_EQ(accented, 6u);
    // Every name the listing gave opens as it is.
    for (const std::string& name : listed) {
        if (name == "." || name == "..") continue;
        sim::CommandResult type = env.session().run("TYPE D:\\ACCENTS\\" + name);
        EXPECT_FALSE(type.failed) << name << ": " << type.screen;
    }
}

// What each DOS sends for the stored name café: FreeDOS's table makes a plain
// E of é, MS-DOS 7.1 leaves the byte as it is.
TEST(AccentedNames, EachDosSendsTheNameUpperCasedWithItsOwnTable)
{
    for (DosSystem system : {DosSystem::freeDos, DosSystem::msDos71}) {
        AccentedSession env(system, accentedDisk());
        const std::string sent = env.session().kernel().canonicalName("D:\\ACCENTS\\caf\x82.txt");
        EXPECT_EQ(sent, system == DosSystem::freeDos ? "D:\\ACCENTS\\CAFE.TXT" : "D:\\ACCENTS\\CAF\x82.TXT");
    }
}

INSTANTIATE_TEST_SUITE_P(BothDoses, AccentedNames,
                         testing::Combine(testing::Values(DosSystem::freeDos, DosSystem::msDos71), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<DosSystem, bool>>& info) {
                             return sessions::nameOf(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_codePageRead" : "_codePageUnreadable");
                         });

}  // namespace
