// The description format: what its lines expand to, and how it reports
// mistakes.
#include <gtest/gtest.h>

#include "mkhpfs/description_parser.h"
#include "test_support.h"

namespace {

// With first=8 and count=3 the pattern numbers run 8, 9, 10. That number, not the position in the
// list, also drives the seed and the time, so the first file has seed 48 and a time 480 seconds
// after midnight.
TEST(Description, FilesLinesExpandTheirPattern)
{
    mkhpfs::Description d = mkhpfs::parseDescription(
        "disk d size=8M {\n partition hpfs {\n"
        "  files DIR/F%03d.TXT count=3 first=8 size=100..200 seed=40 time=1995-01-01 timestep=60 attr=21 runs=1\n"
        " }\n}\n");
    const std::vector<mkhpfs::FileDescription>& files = d.disks[0].partitions[0].hpfs.files;
    // Has to stop the test on a mismatch, because the lines below index up to files[2].
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].path, "DIR/F008.TXT");
    EXPECT_EQ(files[2].path, "DIR/F010.TXT");
    for (size_t i = 0; i < files.size(); ++i) {
        // The size is picked per file from the range 100..200, so only its bounds are checked,
        // both inclusive.
        EXPECT_GE(files[i].size, 100u);
        EXPECT_LE(files[i].size, 200u);
        EXPECT_EQ(files[i].seed, 40 + 8 + i);
        EXPECT_EQ(*files[i].time, 788918400u + 60 * (8 + i));
        // attr= is read as hexadecimal without a prefix: 21 means 0x21, not decimal 21.
        EXPECT_EQ(*files[i].attributes, 0x21);
    }
}

TEST(Description, TimesAreSecondsSince1970)
{
    // A plain number is taken as the seconds themselves; the next line spells the same moment as a
    // date.
    EXPECT_EQ(mkhpfs::parseTime("771687931"), 771687931u);
    EXPECT_EQ(mkhpfs::parseTime("1994-06-15T13:45:31"), 771687931u);
    // A date without a time means midnight: 3652 days after 1970 times 86400 gives 315532800.
    EXPECT_EQ(mkhpfs::parseTime("1980-01-01"), 315532800u);
    EXPECT_EQ(mkhpfs::parseTime("2037-12-31T23:59:59"), 2145916799u);
    // The seconds may be left out. Zero is a valid result here; failure is reported by an
    // exception, not by a return value.
    EXPECT_EQ(mkhpfs::parseTime("1970-01-01T00:00"), 0u);
    EXPECT_THROW(mkhpfs::parseTime("1994-13-01"), mkhpfs::DescriptionError);
    EXPECT_THROW(mkhpfs::parseTime("yesterday"), mkhpfs::DescriptionError);
}

TEST(Description, QuotedTextCarriesAnyByte)
{
    // The doubled backslashes survive the C++ compiler, so the parser itself sees \xe9 and \" and
    // has to decode them. The # after the size starts a comment that runs to the end of its line.
    mkhpfs::Description d =
        mkhpfs::parseDescription("disk d size=8M {\n partition hpfs label=\"MY DISK X\" {\n"
                                 "  file \"A Dir/caf\\xe9 \\\"q\\\".txt\" size=1K  # a comment\n }\n}\n");
    const mkhpfs::HpfsDescription& hpfs = d.disks[0].partitions[0].hpfs;
    EXPECT_EQ(*hpfs.label, "MY DISK X");
    EXPECT_EQ(hpfs.files[0].path, "A Dir/caf\xe9 \"q\".txt");
    EXPECT_EQ(hpfs.files[0].size, 1024u);
}

TEST(Description, MistakesNameTheirLine)
{
    struct Case {
        const char* text;
        const char* message;
    };
    for (const Case& c : {
             Case{"disk d size=1M {\n partition hpfs {\n  file A size=1 colour=red\n }\n}\n",
                  "test:3: unknown setting 'colour'"},
             Case{"disk d size=1M {\n partition nonsense\n}\n", "test:2: unknown partition kind"},
             Case{"disk d {\n}\n", "test:1: a disk needs sectors= or size="},
             Case{"disk d size=1M {\n partition hpfs {\n  file A size=1\n", "test:2: block is not closed"},
             Case{"disk d size=1000 {\n}\n", "test:1: a size must be a whole number"},
             Case{"disk d size=1M {\n partition hpfs {\n  file \"A size=1\n }\n}\n", "test:3: unterminated"},
             Case{"disk d size=1M {\n partition hpfs {\n  files F%s count=2\n }\n}\n", "test:3: a pattern knows only"},
             Case{"disk d size=1M {\n partition fat {\n  file A size=1\n }\n}\n", "test:3: 'file' does not belong"},
             Case{"disk d size=1M heads=256 {\n}\n", "test:1: heads must be 1 to 255"},
             Case{"partition hpfs\n", "test:1: expected 'disk'"},
             Case{"disk d size=1M {\n partition hpfs sparednodes=101\n}\n", "test:2: sparednodes must be 0 to 100"},
             Case{"disk d size=1M {\n partition hpfs dirband=0\n}\n", "test:2: dirband must be 1 to 4096"},
             Case{"disk d size=1M {\n partition hpfs dirband=4097\n}\n", "test:2: dirband must be 1 to 4096"},
         }) {
        SCOPED_TRACE(c.text);
        try {
            // The second argument is the source name that stands before the line number in each
            // message.
            mkhpfs::parseDescription(c.text, "test");
            ADD_FAILURE() << "no error";
        } catch (const mkhpfs::DescriptionError& error) {
            // The expected texts are only parts of the messages, so they are searched for rather
            // than compared whole.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(Description, DamageParsesAsInADescriptionLine)
{
    // The first word becomes the flag and each key=value after it an argument. Values stay text:
    // 0x40 comes back as written, not as a number.
    mkhpfs::DamageDescription damage = mkhpfs::parseDamage("dnode-self path=/DOCS node=2.1 value=0x40");
    EXPECT_EQ(damage.flag, "dnode-self");
    EXPECT_EQ(damage.arg("path"), "/DOCS");
    EXPECT_EQ(damage.arg("node"), "2.1");
    EXPECT_EQ(damage.arg("value"), "0x40");
}

}  // namespace
