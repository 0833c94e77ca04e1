// Searches whose pattern begins with fixed characters pass over the subtrees
// of a directory that hold no name beginning with them: they find the same
// names in the same order as a walk of the whole directory filtered by the
// pattern, and read fewer DirectoryNodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "directory_names.h"
#include "disk/sector_cache.h"
#include "dos_search.h"
#include "hpfs/case_folding.h"
#include "mkhpfs/code_page.h"
#include "mounted_volume.h"
#include "platform/simdos/file_name_tables.h"

namespace {

using testdisks::MountedVolume;

// A directory of three levels whose names share long prefixes, in both
// cases, and with bytes of 80h and more among them.
std::shared_ptr<const mkhpfs::BuildResult> prefixDisk()
{
    return testdisks::build(R"(
disk d size=32M heads=16 spt=63 {
  partition hpfs name=v {
    files PRE/LST%04d.TXT count=1500 size=0
    files PRE/lst%03d.dat count=120 size=0
    file "PRE/LST0149\x82.TXT" size=0
    file "PRE/LST\x8e149.TXT" size=0
    file "PRE/LST0149" size=0
    file "PRE/LST01490.TX" size=0
    file PRE/ZZ.TXT size=0
  }
}
)");
}

// Upper case as the volume's code page (850, the builder's) has it.
std::string upper(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        const uint8_t byte = static_cast<uint8_t>(c);
        if (byte >= 0x80)
            c = static_cast<char>(mkhpfs::codePage850UpperCase[byte - 0x80]);
        else if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 0x20);
    }
    return out;
}

// One part of an 8.3 pattern against one part of a name: "?" matches any
// byte, and the "?" at the end of a part also nothing.
bool partMatches(const std::string& pattern, const std::string& part)
{
    size_t shortest = pattern.find_last_not_of('?') == std::string::npos ? 0 : pattern.find_last_not_of('?') + 1;
    if (part.size() < shortest || part.size() > pattern.size()) return false;
    for (size_t i = 0; i < part.size(); ++i)
        if (pattern[i] != '?' && pattern[i] != part[i]) return false;
    return true;
}

// What DOS's 8.3 patterns match, written out on its own for the test.
bool dosMatches(const std::string& pattern, const std::string& name)
{
    if (name.size() > 12) return false;
    std::string n = upper(name);
    size_t dot = n.rfind('.'), patternDot = pattern.rfind('.');
    std::string namePart = n.substr(0, dot), extension = dot == std::string::npos ? "" : n.substr(dot + 1);
    std::string patternName = pattern.substr(0, patternDot);
    std::string patternExtension = patternDot == std::string::npos ? "" : pattern.substr(patternDot + 1);
    if (patternExtension.empty() && dot != std::string::npos) return false;
    return partMatches(patternName, namePart) && partMatches(patternExtension, extension);
}

TEST(FindPrefix, FindsWhatTheWholeWalkFindsAndReadsLess)
{
    MountedVolume disks(prefixDisk(), MountedVolume::allVolumes);
    const mkhpfs::DirectoryRecord& directory = disks.directory("PRE");
    ASSERT_GE(directory.levels, 3);
    struct Case {
        std::string pattern;
        bool readsFewerNodes;
    } cases[] = {
        {"LST0149?.TXT", true}, {"LST01??.TXT", true}, {"LST1????.???", false}, {"LST0149.???", true},
        {"LST0149", true},      {"LST01490.TX", true}, {"LST?149?.TXT", false}, {"lst00???.DAT", true},
        {"LST001??.DAT", true}, {"ZZ.TXT", true},      {"A???????.???", true},  {"????????.???", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::vector<std::string> expected;
        for (const std::string& name : dirtest::reachableNames(directory))
            if (dosMatches(c.pattern, name)) expected.push_back(upper(name));  // found names come upper-cased
        emptySectorCache();
        disks.resetReads();
        dirtest::LastSearch last;
        dirtest::DosSearch search(disks.volume(), last);
        std::vector<std::string> found;
        for (std::optional<std::string> name = search.first("PRE\\" + c.pattern, 0x37);
             name && found.size() < dirtest::searchLimit; name = search.next())
            if (*name != "." && *name != "..") found.push_back(*name);
        EXPECT_EQ(found, expected);
        if (c.readsFewerNodes) {
            EXPECT_LT(disks.nodeReads(), directory.nodes.size() / 4);
        } else {
            EXPECT_GE(disks.nodeReads(), directory.nodes.size() / 4);
        }
    }
    EXPECT_TRUE(disks.pc().console().lines().empty());
}

// FreeDOS sends E for an e with an accent (CAFE.TXT for CAF\x82.TXT), and
// the stored name sorts after every name with E or F there: the subtrees a
// search passes over must not depend on a byte DOS's table makes out of a
// high one.
TEST(FindPrefix, ANameDosFoldedFromAnAccentIsStillFound)
{
    MountedVolume disks(testdisks::build(R"(
disk d size=16M heads=16 spt=63 {
  partition hpfs name=v {
    files PRE/CAFF%03d.TXT count=400 size=0
    files PRE/CAG%03d.TXT count=100 size=0
    file "PRE/CAF\x82.TXT" size=0
  }
}
)"),
                        MountedVolume::allVolumes);
    ASSERT_GE(disks.directory("PRE").levels, 2);
    const sim::FileNameTable freeDos = sim::freeDosFileNameTable();
    keepDosUpperCaseTable(freeDos.data());
    for (const char* pattern : {"CAFE.TXT", "CAFE.???", "CAFE????.TXT"}) {
        SCOPED_TRACE(pattern);
        dirtest::LastSearch last;
        dirtest::DosSearch search(disks.volume(), last);
        std::vector<std::string> found;
        for (std::optional<std::string> name = search.first(std::string("PRE\\") + pattern, 0x37);
             name && found.size() < dirtest::searchLimit; name = search.next())
            found.push_back(*name);
        EXPECT_EQ(found, std::vector<std::string>{upper("CAF\x82.TXT")});
    }
    forgetDosUpperCaseTable();
}

}  // namespace
