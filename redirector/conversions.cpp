#include "redirector/conversions.h"

#include "platform/platform.h"

namespace {

constexpr uint32_t secondsPerDay = 86400;
constexpr uint32_t dosEpoch = 315532800;  // 1980-01-01 00:00:00, the earliest DOS time
constexpr uint16_t fcbNameBytes = 11;
constexpr uint8_t fcbNamePartBytes = 8;
constexpr uint8_t fcbExtensionBytes = 3;
constexpr uint8_t blank = 0x20;
constexpr uint8_t dot = 0x2E;

bool isLeapYear(uint16_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

uint16_t daysInMonth(uint16_t month, uint16_t year)
{
    if (month == 2) return isLeapYear(year) ? 29 : 28;
    // 31 days in the odd months up to July and in the even ones from August.
    return static_cast<uint16_t>(30 + ((month + (month >> 3)) & 1));
}

struct CalendarDate {
    uint16_t year;
    uint16_t month;  // 1-12
    uint16_t day;    // 1-31
};

// The date a count of days after 1980-01-01 falls on.
CalendarDate dateAfterDosEpoch(uint32_t days)
{
    CalendarDate date{1980, 1, 1};
    for (uint16_t length = 366; days >= length; length = isLeapYear(date.year) ? 366 : 365) {
        days -= length;
        ++date.year;
    }
    for (uint16_t length = 31; days >= length; length = daysInMonth(date.month, date.year)) {
        days -= length;
        ++date.month;
    }
    date.day = static_cast<uint16_t>(days + 1);
    return date;
}

void copyPart(uint8_t* field, uint8_t room, const uint8_t* bytes, int32_t count)
{
    for (int32_t i = 0; i < count && i < room; ++i) field[i] = bytes[i];
}

bool isDotName(const uint8_t* name, int16_t count)
{
    return (count == 1 && name[0] == dot) || (count == 2 && name[0] == dot && name[1] == dot);
}

}  // namespace

void toDosDateTime(uint32_t hpfsTime, FarPtr place)
{
    // DOS dates begin in 1980: earlier times (the volume label's time 0
    // among them) show as the first moment DOS knows. Counts from 2^31 on
    // are taken as unsigned; they end in 2106, inside the DOS range.
    uint32_t sinceEpoch = hpfsTime < dosEpoch ? 0 : hpfsTime - dosEpoch;
    uint32_t seconds = sinceEpoch % secondsPerDay;
    CalendarDate date = dateAfterDosEpoch(sinceEpoch / secondsPerDay);
    uint32_t hour = seconds / 3600, minute = seconds / 60 % 60, second = seconds % 60;
    uint16_t time = static_cast<uint16_t>(((hour & 0x1F) << 11) | ((minute & 0x3F) << 5) | ((second / 2) & 0x1F));
    uint16_t day =
        static_cast<uint16_t>((((date.year - 1980u) & 0x7F) << 9) | ((date.month & 0x0Fu) << 5) | (date.day & 0x1Fu));
    uint8_t bytes[4] = {static_cast<uint8_t>(time), static_cast<uint8_t>(time >> 8), static_cast<uint8_t>(day),
                        static_cast<uint8_t>(day >> 8)};
    platform::farCopyOut(place, bytes, sizeof bytes);
}

void toFcbName(int16_t count, const uint8_t* name, FarPtr place)
{
    uint8_t fcb[fcbNameBytes];
    for (uint8_t& byte : fcb) byte = blank;
    if (isDotName(name, count)) {
        copyPart(fcb, fcbNamePartBytes, name, count);
    } else if (count > 0) {
        // Split at the last dot, as the search patterns split names: earlier
        // dots stay in the name part, and each part keeps what fits its field.
        int16_t lastDot = static_cast<int16_t>(count - 1);
        while (lastDot >= 0 && name[lastDot] != dot) --lastDot;
        int16_t partLength = lastDot < 0 ? count : lastDot;
        copyPart(fcb, fcbNamePartBytes, name, partLength);
        if (lastDot >= 0) copyPart(fcb + fcbNamePartBytes, fcbExtensionBytes, name + lastDot + 1, count - lastDot - 1);
    }
    platform::farCopyOut(place, fcb, fcbNameBytes);
}
