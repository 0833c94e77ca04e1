// The find engine: "?" patterns split at the last dot, names upper-cased and
// held to 8.3, attribute masks, the volume label, and whole listings through
// find first and find next, also when a search is resumed, as DOS resumes
// it, from the few bytes of its search data block.
#include "hpfs/find.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "directory_names.h"
#include "dos_search.h"
#include "mounted_volume.h"
#include "platform/heap.h"

namespace {

using dirtest::DosSearch;
using dirtest::LastSearch;
using dirtest::nameOf;
using dirtest::searchLimit;
using testdisks::MountedVolume;

// Every name the pattern table needs, in one directory of one node. A.B.C
// would get 40h (two dots); its attributes are set so that only the pattern
// decides.
const char* const patternNames[] = {
    "README", "README.TXT", "A.B.C attr=20", "abc.txt", "AC.TXT", "ABCD.TXT", "AB", "ABC.D", "ABCD.EFG", "ABCDE",
};

// Builds the statements for the inside of the first partition's braces, as text in the disk
// description language. The directory BIG comes last and is by far the largest; the other files
// serve the pattern, attribute and label cases.
std::string findVolumeStatements()
{
    std::string text = "    file README size=10\n    file README.TXT size=20\n    file CONFIG.SYS size=5 attr=21\n"
                       "    file HIDDEN.SYS size=1 attr=22\n    file \"A long root name.text\" size=3\n"
                       "    dir SUB time=1997-01-01T08:00:00\n";
    // A table entry may bring its own attribute along, since the text is only joined: "A.B.C
    // attr=20" becomes "file SUB/A.B.C attr=20 size=1".
    for (const char* name : patternNames) text += std::string("    file SUB/") + name + " size=1\n";
    // These files give the length and attribute cases. ABCDEFGH.TXT just fits 8.3 while
    // ABCDEFGH.TEXT has one extension character too many, and X40.TXT carries 40h, a bit outside
    // mask 37h, so that search leaves it out.
    text += "    file SUB/ABCDEFGH.TXT size=1\n    file SUB/ABCDEFGH.TEXT size=1 attr=20\n"
            "    file SUB/LONGFILENAME.TXT size=1 attr=20\n    file SUB/RO.TXT size=1 attr=01\n"
            "    file SUB/PLAIN size=1 attr=00\n    file SUB/RA.TXT size=1 attr=21\n"
            "    file SUB/HID.TXT size=1 attr=02\n    file SUB/SYS.TXT size=1 attr=04\n"
            "    file SUB/X40.TXT size=1 attr=40\n    file \"SUB/Long Name.txt\" size=1\n    dir SUB/DIR\n"
            // Three levels, a root node of more than 15 entries: some entries
            // have no 16-bit position. Long names and hidden files among them.
            "    dir BIG nodefill=1200\n    files BIG/F%05d.DAT count=3000 size=0..100\n"
            "    files \"BIG/long name %03d.text\" count=40 size=1\n    files BIG/H%03d.SYS count=30 size=1 attr=26\n"
            "    dir BIG/SUBDIR\n";
    return text;
}

std::shared_ptr<const mkhpfs::BuildResult> findDisk()
{
    // Built on the first call and then shared by the tests of this program, which is possible
    // because the result is const. A change to this disk therefore reaches every test that mounts
    // it.
    static auto built = testdisks::build(
        "disk d size=48M heads=16 spt=63 {\n"
        "  partition hpfs name=data size=24M label=DATA time=1995-03-01T09:30:00 {\n" +
        findVolumeStatements() +
        "  }\n"
        "  partition hpfs name=archives size=8M label=archives001 {\n    file A.TXT size=1\n    dir D\n  }\n"
        "  partition hpfs name=bare nolabel {\n    file A.TXT size=1\n    file B.TXT size=2 attr=02\n    dir D\n  }\n"
        "}\n");
    return built;
}

// These indexes follow the order of the partitions in findDisk. A partition inserted before one of
// them moves the indexes of those after it.
constexpr size_t dataVolume = 0, archivesVolume = 1, bareVolume = 2;

std::string upper(const std::string& name) { return mkhpfs::foldCase(name); }

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The directory's reachable entries that a ????????.??? search with the
// mask lists, in walk order, upper-cased; the dots first in a subdirectory.
std::vector<std::string> expectedListing(const mkhpfs::DirectoryRecord& directory, uint8_t mask)
{
    std::vector<std::string> names;
    // The dots count as directories, so they are expected only when the mask has the directory
    // bit: 37h contains 10h and lists them, 21h does not.
    if (!directory.path.empty() && (attributeDirectory & ~mask) == 0) names = {".", ".."};
    // Every attribute bit of an entry has to be in the mask, not just one of them. Attributes 21h
    // pass mask 21h, but 22h leaves 02h over and is dropped; with mask 0 only an entry without
    // attributes passes. Entries without a position cannot be reached by a resumed search and are
    // left out too.
    for (const mkhpfs::ListingRecord& entry : directory.listing)
        if (entry.position && entry.dosListed && (entry.attributes & ~mask) == 0) names.push_back(upper(entry.name));
    return names;
}

// The directory's entries named in wanted, in walk order.
std::vector<std::string> inWalkOrder(const mkhpfs::DirectoryRecord& directory, const std::set<std::string>& wanted)
{
    std::vector<std::string> names;
    for (const char* dot : {".", ".."})
        if (wanted.count(dot)) names.push_back(dot);
    // The stored name is folded before it is looked up, so the names in wanted have to be given in
    // upper case. The order comes from the directory, never from the set.
    for (const mkhpfs::ListingRecord& entry : directory.listing)
        if (wanted.count(upper(entry.name))) names.push_back(upper(entry.name));
    return names;
}

// Takes the entry's name and releases its buffer; checks that the heap is
// back where it was.
std::optional<std::string> taken(DirEntry* entry, EntryBuffer& buffer)
{
    // When nothing is found the buffer must be empty as well, otherwise a caller that stops at
    // null would leave a block behind.
    if (entry == nullptr) {
        EXPECT_FALSE(buffer);
        EXPECT_EQ(heap::liveBlockCount(), 0);
        return std::nullopt;
    }
    // The name is copied out before the reset, because the entry lives in the buffer and is gone
    // after it.
    std::string name = nameOf(*entry);
    buffer.reset();
    // The count is compared with 0, not with an earlier value, so this helper can be used only
    // while the test itself holds no heap block.
    EXPECT_EQ(heap::liveBlockCount(), 0);
    return name;
}

// Zeroes the four lengths that findFirst worked out from the pattern. A following findNext has to
// recover them from the two stored pattern fields, as it must when a search is resumed without
// them.
void clearBounds(FindState& state)
{
    state.nameLengthMin = state.nameLengthMax = state.extensionLengthMin = state.extensionLengthMax = 0;
}

// findFirst, then findNext until nothing.
std::vector<std::string> search(VolumeRecord& volume, const std::string& path, uint8_t mask,
                                bool clearingBounds = false)
{
    std::vector<std::string> names;
    FindState state;
    // The state starts as rubbish, so a field that findFirst forgets to set shows up as a wrong
    // listing instead of passing as a lucky zero.
    std::memset(&state, 0xA5, sizeof state);
    EntryBuffer buffer;
    std::optional<std::string> name = taken(findFirst(volume, path.c_str(), mask, state, buffer), buffer);
    // The limit turns a search that goes round in circles into a failure: the loop then stops with
    // a name still in hand, which the check after it reports.
    for (size_t i = 0; name && i < searchLimit; ++i) {
        names.push_back(*name);
        if (clearingBounds) clearBounds(state);
        name = taken(findNext(volume, state, buffer), buffer);
    }
    EXPECT_FALSE(name) << "the search did not end";
    return names;
}

TEST(CompareWild, QuestionMarkMatchesAnyByteOthersOnlyThemselves)
{
    // The result is the pattern byte minus the name byte at the first difference, both taken as
    // unsigned: 80h against 01h gives 7Fh, and 01h against FFh gives -FEh. Case is not folded, so
    // "a" against "A" gives 20h, "*" is an ordinary character, and a count of 0 compares equal
    // whatever the strings hold.
    struct Case {
        const char* pattern;
        const char* name;
        uint16_t count;
        int16_t result;
    };
    const Case cases[] = {
        {"A?C", "ABC", 3, 0}, {"A?C", "AXC", 3, 0},          {"ABC", "ABD", 3, 'C' - 'D'},   {"B", "A", 1, 1},
        {"ABC", "XYZ", 0, 0}, {"???", "\x01\xff\x80", 3, 0}, {"\x80", "\x01", 1, 0x7F},      {"\x01", "\xff", 1, -0xFE},
        {"a", "A", 1, 0x20},  {"*", "X", 1, '*' - 'X'},      {"AB?D", "ABCE", 4, 'D' - 'E'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        EXPECT_EQ(
            compareWild(reinterpret_cast<const uint8_t*>(c.pattern), reinterpret_cast<const uint8_t*>(c.name), c.count),
            c.result);
    }
}

// The upper-case table covers only the bytes from 80h on. With an identity table those stay as
// they are, while a to z are still folded by matchPattern itself.
const uint8_t* identityTable()
{
    static uint8_t table[upperCaseTableBytes];
    fillIdentityTable(table);
    return table;
}

// The name is taken by value because matchPattern folds a matching name in place; a string literal
// must not be written to.
bool matches(FindState& state, std::string name)
{
    return matchPattern(identityTable(), state, reinterpret_cast<uint8_t*>(&name[0]),
                        static_cast<uint16_t>(name.size()));
}

// Patterns as findFirst stores them (the bounds recomputed by findNext),
// tested against single names.
TEST(MatchPattern, NamesAgainstPatterns)
{
    MountedVolume disks(findDisk(), MountedVolume::allVolumes);
    struct Case {
        const char* pattern;
        std::vector<const char*> matching;
        std::vector<const char*> failing;
    };
    // A name is split at its last dot too, so A.B.C is the name A.B with the extension C. A "?" at
    // the end of a part may match nothing, but one inside may not: A?C needs three characters and
    // refuses AC.TXT. The name is folded and the pattern is not, so "readme" matches neither
    // spelling of the name.
    const Case cases[] = {
        {"????????.???",
         {"README", ".", "..", "A.B.C", "README.TXT", "ABCDEFGH.IJK", "X."},
         {"ABCDEFGHI", "A.BCDE", "ABCDEFGH.IJKL", "LONGFILENAME.TXT"}},
        // "." and ".." against a pattern as FAT matches them, field by field:
        // "*" takes both, "?.*" only ".".
        {"????????", {"README", "ABCDEFGH", "A", ".", ".."}, {"README.TXT", "A.B"}},
        {"?.???", {".", "A", "A.B"}, {"..", "AB"}},
        {"??.???", {".", ".."}, {"ABC"}},
        {"A?C.TXT", {"ABC.TXT", "abc.txt", "AXC.TXT"}, {"AC.TXT", "ABCD.TXT", "ABC.TX", "ABC"}},
        {"AB??.???", {"AB", "ABC.D", "ABCD.EFG", "ABCD.TXT", "AB."}, {"ABCDE", "A.B", "A", "AB.CDEF"}},
        {"README.", {"README"}, {"README.TXT", "README."}},
        {"readme", {}, {"README", "readme"}},
        {"*.*", {"*.*"}, {"README.TXT", "A.B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        FindState state;
        EntryBuffer buffer;
        // The pattern in a directory with entries, so that findFirst keeps it.
        std::string path = std::string("SUB\\") + c.pattern;
        // With mask 0 the one file of SUB that can be found is PLAIN. For a pattern that PLAIN
        // does not match, the search is already over here, and the findNext below must rebuild the
        // bounds all the same.
        taken(findFirst(disks.volume(), path.c_str(), 0, state, buffer), buffer);
        clearBounds(state);
        taken(findNext(disks.volume(), state, buffer), buffer);  // recomputes the bounds
        for (const char* name : c.matching) EXPECT_TRUE(matches(state, name)) << name;
        for (const char* name : c.failing) EXPECT_FALSE(matches(state, name)) << name;
    }
}

// A matching name is left folded through the table it was given, up to a
// zero byte; a name that does not match is left as it was.
TEST(MatchPattern, FoldsAMatchingNameInPlaceUpToAZeroByte)
{
    uint8_t table[upperCaseTableBytes];
    fillIdentityTable(table);
    table[0x82 - 0x80] = 0x90;  // é to É, as code page 850 has it
    // The state is filled by hand, without a search. The two minimum lengths stay 0 from the
    // initialiser, which fits patterns made of "?" alone.
    FindState state{};
    // Nine bytes are eight question marks and the closing zero; the extension below takes four in
    // the same way.
    std::memcpy(state.namePattern, "????????", 9);
    std::memcpy(state.extensionPattern, "???", 4);
    state.nameLengthMax = 8;
    state.extensionLengthMax = 3;
    auto match = [&](std::string& name, uint16_t length) {
        return matchPattern(table, state, reinterpret_cast<uint8_t*>(&name[0]), length);
    };
    std::string name = "abc.t\x82x";
    EXPECT_TRUE(match(name, static_cast<uint16_t>(name.size())));
    EXPECT_EQ(name, "ABC.T\x90X");
    // The length is passed as 5, so the zero byte counts as part of the name and the match
    // succeeds on five characters. Only the folding stops there, which leaves cd in lower case.
    std::string zero("ab\0cd", 5);
    EXPECT_TRUE(match(zero, 5));
    EXPECT_EQ(zero, std::string("AB\0cd", 5));
    // Thirteen is one more than the longest 8.3 name, 8 + 1 + 3 = 12. The letters must stay as
    // they were, so a refusal has to come before any folding is kept.
    std::string thirteen = "longfilename1";
    EXPECT_FALSE(match(thirteen, 13));
    EXPECT_EQ(thirteen, "longfilename1");
    // Now the name part must be exactly one character long, so abc fails and the name must come
    // back unfolded, its 82h included.
    std::memcpy(state.namePattern, "X", 2);
    state.nameLengthMin = state.nameLengthMax = 1;
    std::string other = "abc.t\x82x";
    EXPECT_FALSE(match(other, static_cast<uint16_t>(other.size())));
    EXPECT_EQ(other, "abc.t\x82x");
}

TEST(FindFirst, StoresThePatternSplitAtTheLastDot)
{
    MountedVolume disks(findDisk(), MountedVolume::allVolumes);
    struct Case {
        const char* path;
        const char* name;
        const char* extension;
        uint8_t bounds[4];  // name min, max, extension min, max
    };
    const Case cases[] = {
        {"SUB\\????????.???", "????????", "???", {0, 8, 0, 3}},
        {"SUB\\????????", "????????", "", {0, 8, 0, 0}},
        {"SUB\\A?C.TXT", "A?C", "TXT", {3, 3, 3, 3}},
        {"SUB\\AB??.???", "AB??", "???", {2, 4, 0, 3}},
        {"SUB\\A.B.C", "A.B", "C", {3, 3, 1, 1}},
        {"SUB\\", "", "", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FindState state;
        EntryBuffer buffer;
        taken(findFirst(disks.volume(), c.path, 0x37, state, buffer), buffer);
        EXPECT_STREQ(reinterpret_cast<const char*>(state.namePattern), c.name);
        EXPECT_STREQ(reinterpret_cast<const char*>(state.extensionPattern), c.extension);
        const uint8_t bounds[4] = {state.nameLengthMin, state.nameLengthMax, state.extensionLengthMin,
                                   state.extensionLengthMax};
        EXPECT_EQ(std::vector<uint8_t>(bounds, bounds + 4), std::vector<uint8_t>(c.bounds, c.bounds + 4));
        EXPECT_EQ(state.attributeMask, 0x37);
        // The directory is resolved and remembered even for the empty pattern, which finds
        // nothing.
        EXPECT_EQ(state.position.rootNode, disks.directory("SUB").rootNode);
    }
}

// Patterns that do not fit 8.3 match nothing; nothing is stored beyond the
// two pattern fields (the state is otherwise left zero).
TEST(FindFirst, PatternsLongerThanEightDotThreeFindNothing)
{
    MountedVolume disks(findDisk(), MountedVolume::allVolumes);
    // Each pattern breaks one limit: more than eight characters in the name or more than three in
    // the extension. Question marks count like other characters, so nine of them are too many
    // although they could match nothing.
    for (const char* path : {"SUB\\LONGFILENAME.TXT", "SUB\\ABCDEFGHI", "SUB\\README.TEXT", "SUB\\?????????.???",
                             "SUB\\AB.????", "README.TXTX"}) {
        SCOPED_TRACE(path);
        FindState state;
        // Filled with A5h so that the zeros checked below must have been written by findFirst.
        std::memset(&state, 0xA5, sizeof state);
        EntryBuffer buffer;
        EXPECT_FALSE(taken(findFirst(disks.volume(), path, 0x3F, state, buffer), buffer));
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&state);
        for (size_t i = offsetof(FindState, extensionPattern); i < sizeof state; ++i)
            EXPECT_EQ(bytes[i], 0) << "byte " << i;
        // The ninth byte of the name field is its closing zero and must survive even a pattern of
        // nine or more characters.
        EXPECT_EQ(state.namePattern[8], 0);
    }
    EXPECT_TRUE(disks.pc().console().lines().empty());
}

TEST(FindFirst, PatternTableInOneDirectory)
{
    MountedVolume disks(findDisk(), MountedVolume::allVolumes);
    const mkhpfs::DirectoryRecord& sub = disks.directory("SUB");
    ASSERT_EQ(sub.levels, 1);
    // The names that fit 8.3 and pass masks 21h, 29h and 37h alike. RO.TXT, HID.TXT and the others
    // whose attributes are the point of a case are added per case.
    const std::set<std::string> everyShortName = {"README",   "README.TXT", "A.B.C", "ABC.TXT",
                                                  "AC.TXT",   "ABCD.TXT",   "AB",    "ABC.D",
                                                  "ABCD.EFG", "ABCDE",      "PLAIN", "ABCDEFGH.TXT"};
    auto with = [](std::set<std::string> names, std::initializer_list<const char*> more) {
        for (const char* name : more) names.insert(name);
        return names;
    };
    struct Case {
        const char* pattern;
        uint8_t mask;
        std::set<std::string> names;
    };
    const Case cases[] = {
        {"????????.???", 0x37, with(everyShortName, {".", "..", "RO.TXT", "RA.TXT", "HID.TXT", "SYS.TXT", "DIR"})},
        {"????????", 0x37, {".", "..", "README", "AB", "ABCDE", "PLAIN", "DIR"}},
        {"?.???", 0x37, {"."}},
        {"A?C.TXT", 0x37, {"ABC.TXT"}},
        {"AB??.???", 0x37, {"AB", "ABC.D", "ABC.TXT", "ABCD.EFG", "ABCD.TXT"}},
        {"????????.???", 0x21, with(everyShortName, {"RO.TXT", "RA.TXT"})},
        // 08h in the mask offers the label only in the root directory.
        {"????????.???", 0x29, with(everyShortName, {"RO.TXT", "RA.TXT"})},
        {"????????.???", 0x00, {"PLAIN"}},
        {"README.TXT", 0x37, {"README.TXT"}},
        {"readme.txt", 0x37, {}},
        {"*.*", 0x37, {}},
        {"", 0x37, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " mask " + std::to_string(c.mask));
        std::string path = std::string("SUB\\") + c.pattern;
        std::vector<std::string> expected = inWalkOrder(sub, c.names);
        EXPECT_EQ(search(disks.volume(), path, c.mask), expected);
        // The same search again with the bounds wiped before each findNext; the listing must not
        // depend on them being kept.
        EXPECT_EQ(search(disks.volume(), path, c.mask, true), expected);
    }
    EXPECT_TRUE(disks.pc().console().lines().empty());
}

TEST(FindFirst, DotEntriesCarryTheSearchedDirectorysTime)
{
    MountedVolume disks(findDisk(), MountedVolume::allVolumes);
    FindState state;
    EntryBuffer buffer;
    for (const char* name : {".", ".."}) {
        // The order of the loop matters: "." comes from findFirst, and ".." from findNext on the
        // state that call left.
        DirEntry* entry = name[1] == 0 ? findFirst(disks.volume(), "SUB\\????????.???", 0x37, state, buffer)
                                       : findNext(disks.volume(), state, buffer);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(nameOf(*entry), name);
        // Both dots show the time of SUB itself, so ".." does not carry its parent's.
        EXPECT_EQ(entry->writeTime, disks.directory("SUB").time);
        EXPECT_EQ(entry->attributes, attributeDirectory);
        buffer.reset();
    }
}

TEST(FindFirst, RootListingHasNoDotsAndNamesComeBackUpperCased)
{
    MountedVolume disks(findDisk(), MountedVolume::allVolumes);
    const mkhpfs::DirectoryRecord& root = disks.directory("");
    EXPECT_EQ(search(disks.volume(bareVolume), "????????.???", 0x37),
              expectedListing(disks.directory("", bareVolume), 0x37));
    EXPECT_EQ(search(disks.volume(), "????????.???", 0x37), expectedListing(root, 0x37));

    // abc.txt is stored in lower case; the entry found carries it upper-cased.
    FindState state;
    EntryBuffer buffer;
    DirEntry* entry = findFirst(disks.volume(), "SUB\\A?C.TXT", 0x37, state, buffer);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(nameOf(*entry), "ABC.TXT");
    buffer.reset();
}

// One row of the two label tables. Without a label the first result may still be a file or a
// directory; it just must not be a label.
struct LabelCase {
    size_t volume;
    const char* path;
    uint8_t mask;
    std::optional<std::string> label;  // the first result, when the label is offered
};

TEST(FindFirst, VolumeLabelOnlyInTheRootUnlessTheMaskIsExactlyItsBit)
{
    MountedVolume disks(findDisk(), MountedVolume::allVolumes);
    const LabelCase cases[] = {
        {dataVolume, "????????.???", 0x29, "DATA"},
        {dataVolume, "????????.???", 0x3F, "DATA"},
        {dataVolume, "????????.???", 0x08, "DATA"},
        {dataVolume, "DAT?", 0x29, "DATA"},
        {dataVolume, "????????.???", 0x21, std::nullopt},
        {dataVolume, "X???????.???", 0x29, std::nullopt},
        {dataVolume, "SUB\\????????.???", 0x29, std::nullopt},
        {dataVolume, "SUB\\????????.???", 0x3F, std::nullopt},
        {dataVolume, "SUB\\????????.???", 0x08, "DATA"},
        {archivesVolume, "????????.???", 0x29, "ARCHIVES.001"},
        {archivesVolume, "D\\????????.???", 0x08, "ARCHIVES.001"},
        {bareVolume, "????????.???", 0x29, std::nullopt},
        {bareVolume, "????????.???", 0x08, std::nullopt},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " mask " + std::to_string(c.mask) + " volume " + std::to_string(c.volume));
        std::string path = c.path;
        std::string directoryPath = path.find('\\') == std::string::npos ? "" : path.substr(0, path.find('\\'));
        const mkhpfs::DirectoryRecord& directory = disks.directory(directoryPath, c.volume);

        FindState state;
        EntryBuffer buffer;
        DirEntry* first = findFirst(disks.volume(c.volume), c.path, c.mask, state, buffer);
        bool isLabel = first != nullptr && first->attributes == attributeLabel;
        EXPECT_EQ(isLabel, c.label.has_value());
        if (isLabel) {
            EXPECT_EQ(nameOf(*first), *c.label);
            EXPECT_EQ(first->writeTime, 0u);
            EXPECT_EQ(first->fileSize, 0u);
            // The position is set before the label is handed out, so the next findNext can begin
            // with the directory's first entry.
            EXPECT_EQ(state.position.rootNode, directory.rootNode);
        }
        buffer.reset();
        // After the label comes the directory's own listing from its start.
        if (c.label && endsWith(c.path, "????????.???")) {
            // A second search from the beginning, whose first name is the label and is skipped.
            // Mask 08h in SUB then leaves PLAIN: it has no attributes, and the dots need 10h. DAT?
            // is not followed up, because expectedListing assumes the pattern that matches
            // everything.
            std::vector<std::string> names = search(disks.volume(c.volume), c.path, c.mask);
            ASSERT_FALSE(names.empty());
            EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), expectedListing(directory, c.mask));
        }
    }
    // The record's label was upper-cased in place.
    const VolumeRecord& archives = disks.volume(archivesVolume);
    // The length is now 12, with the dot counted, and the searches above ran over this record more
    // than once, so converting it again must change nothing.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(archives.label), archives.labelLength), "ARCHIVES.001");
}

// The label probe: the label or nothing, in any directory, and the search
// is over after it.
TEST(FindVolumeLabel, GivesTheLabelOrNothingNeverAFile)
{
    MountedVolume disks(findDisk(), MountedVolume::allVolumes);
    // A missing directory gives nothing even though the volume has a label that matches. The
    // volume without a label must give null too, not its first file.
    const LabelCase cases[] = {
        {dataVolume, "????????.???", 0x08, "DATA"},
        {dataVolume, "SUB\\????????.???", 0x08, "DATA"},
        {dataVolume, "X???????.???", 0x08, std::nullopt},
        {dataVolume, "NOSUCH\\????????.???", 0x08, std::nullopt},
        {archivesVolume, "????????.???", 0x08, "ARCHIVES.001"},
        {bareVolume, "????????.???", 0x08, std::nullopt},
        {bareVolume, "D\\????????.???", 0x08, std::nullopt},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " volume " + std::to_string(c.volume));
        FindState state;
        EntryBuffer buffer;
        DirEntry* label = findVolumeLabel(disks.volume(c.volume), c.path, state, buffer);
        ASSERT_EQ(label != nullptr, c.label.has_value());
        if (label != nullptr) {
            EXPECT_EQ(label->attributes, attributeLabel);
            EXPECT_EQ(nameOf(*label), *c.label);
            EXPECT_EQ(label->writeTime, 0u);
            EXPECT_EQ(label->fileSize, 0u);
        }
        taken(label, buffer);
        // Here the label probe differs from findFirst with mask 08h, which goes on into the
        // directory and would list PLAIN in SUB.
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(taken(findNext(disks.volume(c.volume), state, buffer), buffer));
    }
    EXPECT_TRUE(disks.pc().console().lines().empty());
}

// With the heap used up not even the directory resolves: nothing, and
// nothing left to release.
TEST(FindFirst, NoHeapGivesNothing)
{
    MountedVolume disks(findDisk(), MountedVolume::allVolumes);
    std::vector<void*> blocks;
    while (void* block = heap::allocate(syntheticEntryBytes)) blocks.push_back(block);
    // The blocks held by the test are the base line. The helper taken cannot be used here, since
    // it expects no live blocks.
    const uint16_t live = heap::liveBlockCount();
    for (const char* path : {"????????.???", "SUB\\????????.???"}) {
        FindState state;
        EntryBuffer buffer;
        // Mask 29h asks for the label as well, so in the root neither the label nor a file may
        // come back, and a failed call must not keep a block.
        EXPECT_EQ(findFirst(disks.volume(), path, 0x29, state, buffer), nullptr);
        EXPECT_FALSE(buffer);
        EXPECT_EQ(findVolumeLabel(disks.volume(), path, state, buffer), nullptr);
        EXPECT_FALSE(buffer);
        EXPECT_EQ(heap::liveBlockCount(), live);
    }
    // Given back so that the tests after this one, which expect a count of 0, do not find these
    // blocks.
    for (void* block : blocks) heap::release(block);
}

TEST(FindFirst, MissingOrFileDirectoryFindsNothing)
{
    MountedVolume disks(findDisk(), MountedVolume::allVolumes);
    // A missing directory, a file used as one, and a missing directory one level down. Mask 3Fh
    // would admit the dots and the label bit, and still nothing may come.
    for (const char* path : {"NOSUCH\\????????.???", "README.TXT\\????????.???", "SUB\\NOSUCH\\*.*"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(search(disks.volume(), path, 0x3F).empty());
    }
    EXPECT_TRUE(disks.pc().console().lines().empty());
}

// A directory of three levels and 3000-odd entries, some beyond the 16-bit
// position: every reachable entry that fits 8.3 and the mask, exactly once,
// in walk order, however the search is resumed.
TEST(FindNext, ListsAThreeLevelDirectoryOfThousandsOfEntries)
{
    MountedVolume disks(findDisk(), MountedVolume::allVolumes);
    const mkhpfs::DirectoryRecord& big = disks.directory("BIG");
    // These three checks hold the disk to the shape the test needs; without unreachable entries
    // the rule about positions would go untested.
    ASSERT_EQ(big.levels, 3);
    ASSERT_GT(big.listing.size(), 3000u);
    ASSERT_GT(dirtest::unreachableCount(big), 0u);
    // Mask 37h covers the 26h of the H files and the 10h of SUBDIR. Mask 21h leaves 06h of the
    // former uncovered, so they and the directory drop out.
    for (uint8_t mask : {0x37, 0x21}) {
        SCOPED_TRACE(mask);
        std::vector<std::string> expected = expectedListing(big, mask);
        EXPECT_EQ(search(disks.volume(), "BIG\\????????.???", mask), expected);
        LastSearch last;
        EXPECT_EQ(DosSearch(disks.volume(), last).all("BIG\\????????.???", mask), expected);
        EXPECT_EQ(DosSearch(disks.volume(), last, false).all("BIG\\????????.???", mask), expected);
        EXPECT_EQ(heap::liveBlockCount(), 0);
    }
    EXPECT_TRUE(disks.pc().console().lines().empty());
}

TEST(FindNext, AfterTheEndNothingAgainAndAgain)
{
    MountedVolume disks(findDisk(), MountedVolume::allVolumes);
    // The searches end in a small subdirectory, in a large one where fixed first characters let
    // subtrees be passed over, and in a root.
    for (const char* path : {"SUB\\????????.???", "BIG\\F0000?.DAT", "????????.???"}) {
        SCOPED_TRACE(path);
        FindState state;
        EntryBuffer buffer;
        std::optional<std::string> name = taken(findFirst(disks.volume(), path, 0x37, state, buffer), buffer);
        for (size_t i = 0; name && i < searchLimit; ++i) name = taken(findNext(disks.volume(), state, buffer), buffer);
        // A copy of the position at the end. Further calls must leave it alone, so that a program
        // which keeps asking neither starts over nor moves on.
        const DirectoryPosition ended = state.position;
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(taken(findNext(disks.volume(), state, buffer), buffer));
            EXPECT_EQ(state.position.counter, ended.counter);
            EXPECT_EQ(state.position.rootNode, ended.rootNode);
        }
    }
}

// Interleaved searches list what each lists alone; only the cache hits differ.
TEST(FindNext, InterleavedSearchesListTheSameAsOneAfterTheOther)
{
    MountedVolume disks(findDisk(), MountedVolume::allVolumes);
    struct Pair {
        size_t volumeA;
        const char* pathA;
        size_t volumeB;
        const char* pathB;
    };
    // Two directories of one volume, one directory under two patterns, and two pairs on different
    // volumes, the last of them both in the root, where mask 3Fh brings the label first.
    const Pair pairs[] = {
        {dataVolume, "BIG\\????????.???", dataVolume, "SUB\\????????.???"},
        {dataVolume, "BIG\\F000??.DAT", dataVolume, "BIG\\????????.???"},
        {dataVolume, "BIG\\????????.???", bareVolume, "????????.???"},
        {dataVolume, "????????.???", archivesVolume, "????????.???"},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.pathA) + " / " + p.pathB);
        LastSearch last;
        std::vector<std::string> aloneA = DosSearch(disks.volume(p.volumeA), last).all(p.pathA, 0x3F);
        std::vector<std::string> aloneB = DosSearch(disks.volume(p.volumeB), last).all(p.pathB, 0x3F);
        // Two empty lists would compare equal below and prove nothing.
        ASSERT_FALSE(aloneA.empty());
        ASSERT_FALSE(aloneB.empty());

        DosSearch a(disks.volume(p.volumeA), last), b(disks.volume(p.volumeB), last);
        std::vector<std::string> listedA, listedB;
        // Both searches are opened before either goes on, so the first findNext of a already comes
        // after a foreign findFirst.
        std::optional<std::string> nameA = a.first(p.pathA, 0x3F), nameB = b.first(p.pathB, 0x3F);
        // The two take turns until both have ended; the shorter one drops out and the longer one
        // runs on alone.
        for (size_t i = 0; (nameA || nameB) && i < searchLimit; ++i) {
            if (nameA) {
                listedA.push_back(*nameA);
                nameA = a.next();
            }
            if (nameB) {
                listedB.push_back(*nameB);
                nameB = b.next();
            }
            // Between calls neither search may hold a heap block, however many are open at once.
            EXPECT_EQ(heap::liveBlockCount(), 0);
        }
        // Names only: ".." made after a cache miss has time 0.
        EXPECT_EQ(listedA, aloneA);
        EXPECT_EQ(listedB, aloneB);
    }
}

}  // namespace
