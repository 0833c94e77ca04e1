// HPFS times and names in DOS form: time and date words checked against the
// host's own UTC breakdown, the odd times DOS cannot hold, and FCB names of
// every shape, each written into simulated memory without touching a byte
// beside its place.
#include <gtest/gtest.h>

#include <time.h>

#include <string>
#include <vector>

#include "platform/simdos/program_runner.h"
#include "platform/simdos/simulated_pc.h"
#include "redirector/conversions.h"

namespace {

constexpr FarPtr place = makeFarPtr(0x3000, 0x0100);

struct DosStamp {
    uint16_t time;
    uint16_t date;
};

// Writes the stamp over a place full of FFh and checks that only its four
// bytes changed.
DosStamp converted(sim::SimulatedPc& pc, uint32_t hpfsTime)
{
    pc.memory().fill(makeFarPtr(0x3000, 0), 0x200, 0xFF);
    sim::MemorySnapshot before = pc.snapshot();
    toDosDateTime(hpfsTime, place);
    for (const sim::ByteRange& changed : pc.changesSince(before, sim::ResidentData::excluded))
        EXPECT_TRUE(changed.begin >= linearAddress(place) && changed.end() <= linearAddress(place) + 4) << changed;
    return DosStamp{pc.memory().read16(place), pc.memory().read16(farAdvance(place, 2))};
}

// The stamp from the host's gmtime, for times DOS can hold.
DosStamp expectedStamp(uint32_t hpfsTime)
{
    time_t t = static_cast<time_t>(hpfsTime);
    struct tm broken;
    gmtime_r(&t, &broken);
    return DosStamp{static_cast<uint16_t>(broken.tm_hour << 11 | broken.tm_min << 5 | broken.tm_sec / 2),
                    static_cast<uint16_t>((broken.tm_year - 80) << 9 | (broken.tm_mon + 1) << 5 | broken.tm_mday)};
}

class Conversions : public ::testing::Test {
protected:
    void SetUp() override { sim::prepareProgram(pc); }
    sim::SimulatedPc pc;
};

TEST_F(Conversions, TimeStampsGiveTheirDosWordsLowByteFirst)
{
    struct Case {
        uint32_t time;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {315532800, {0x00, 0x00, 0x21, 0x00}},   // 1980-01-01 00:00:00
        {771687931, {0xAF, 0x6D, 0xCF, 0x1C}},   // 1994-06-15 13:45:31, the odd second halved
        {2145916799, {0x7D, 0xBF, 0x9F, 0x73}},  // 2037-12-31 23:59:59
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        converted(pc, c.time);
        EXPECT_EQ(pc.memory().bytes(place, 4), c.bytes);
    }
}

TEST_F(Conversions, EveryTimeFrom1980OnMatchesTheHostBreakdown)
{
    std::vector<uint32_t> times;
    // Days around leap days, century years (2000 is leap, 2100 is not) and the end of the range.
    struct Day {
        int year, month, day;
    } days[] = {{1980, 2, 28}, {1980, 12, 31}, {1999, 12, 31}, {2000, 2, 28},
                {2038, 1, 18}, {2100, 2, 27},  {2100, 12, 30}, {2106, 2, 4}};
    for (const Day& day : days) {
        struct tm broken = {};
        broken.tm_year = day.year - 1900;
        broken.tm_mon = day.month - 1;
        broken.tm_mday = day.day;
        uint32_t start = static_cast<uint32_t>(timegm(&broken));
        for (uint32_t s = 0; s < 3 * 86400u; s += 3599) times.push_back(start + s);
    }
    for (uint64_t t = 315532800; t <= 0xFFFFFFFFu; t += 1234567) times.push_back(static_cast<uint32_t>(t));
    times.push_back(0x80000000u);  // 2038-01-19 03:14:08: counts from 2^31 on are unsigned
    times.push_back(0xFFFFFFFFu);  // 2106-02-07 06:28:15
    for (uint32_t t : times) {
        toDosDateTime(t, place);
        DosStamp got{pc.memory().read16(place), pc.memory().read16(farAdvance(place, 2))};
        DosStamp expected = expectedStamp(t);
        ASSERT_EQ(got.time, expected.time) << t;
        ASSERT_EQ(got.date, expected.date) << t;
    }
}

TEST_F(Conversions, TimesBefore1980ShowAsItsFirstMoment)
{
    // The volume label's time 0 among them.
    for (uint32_t t : {0u, 1u, 86400u * 365, 315532799u}) {
        SCOPED_TRACE(t);
        DosStamp stamp = converted(pc, t);
        EXPECT_EQ(stamp.time, 0x0000);
        EXPECT_EQ(stamp.date, 0x0021);
    }
}

TEST_F(Conversions, NamesFillTheElevenBytesOfAnFcbName)
{
    struct Case {
        std::string name;
        std::string fcb;
    } cases[] = {
        {"README.TXT", "README  TXT"},
        {"A", "A          "},
        {"NOEXT", "NOEXT      "},
        {"A.B", "A       B  "},
        {"12345678.123", "12345678123"},
        {".", ".          "},
        {"..", "..         "},
        {"", "           "},
        {"\x80\x81\xfe.BIN", "\x80\x81\xfe     BIN"},
        // Names of no 8.3 shape: split at the last dot, each part cut to its field.
        {".AB", "        AB "},
        {".PROFILE", "        PRO"},
        {"A.B.C", "A.B     C  "},
        {"ARCHIVE.TAR.GZ", "ARCHIVE.GZ "},
        {"README.TEXT", "README  TEX"},
        {"ABCDEFGHIJKL", "ABCDEFGH   "},
        {"A.", "A          "},
        {std::string(254, 'N') + ".TXT", "NNNNNNNNTXT"},
        {std::string(254, 'N'), "NNNNNNNN   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc.memory().fill(makeFarPtr(0x3000, 0), 0x200, 0xEE);
        sim::MemorySnapshot before = pc.snapshot();
        toFcbName(static_cast<int16_t>(c.name.size()), reinterpret_cast<const uint8_t*>(c.name.data()), place);
        std::vector<uint8_t> bytes = pc.memory().bytes(place, 11);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.fcb);
        for (const sim::ByteRange& changed : pc.changesSince(before, sim::ResidentData::excluded))
            EXPECT_TRUE(changed.begin >= linearAddress(place) && changed.end() <= linearAddress(place) + 11) << changed;
    }
    // A count below zero names nothing.
    toFcbName(-1, reinterpret_cast<const uint8_t*>("X"), place);
    EXPECT_EQ(pc.memory().bytes(place, 11), std::vector<uint8_t>(11, ' '));
}

}  // namespace
