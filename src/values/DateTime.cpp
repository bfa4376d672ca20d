/*
 * Formats a date-time as text and does calendar arithmetic on it: leap years, month lengths, a
 * validity check, conversion to and from a day count since 1970-01-01, and the weekday. ToDays and
 * FromDays are inverses over valid dates, and DayOfWeek is derived from ToDays.
 */
#include "values/DateTime.h"

#include <cstdio>

namespace quandrel {

std::string TDateTime::ToString() const {
    char buf[64];
    // The fraction is left out only when Microsecond is exactly zero; the 64-byte buffer is far
    // larger than the longest form for four-digit years.
    if (Microsecond)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06d", Year, Month, Day, Hour, Minute,
                      Second, Microsecond);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", Year, Month, Day, Hour, Minute,
                      Second);
    return buf;
}

std::string TDateTime::ToIsoText() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06d", Year, Month, Day, Hour, Minute,
                  Second, Microsecond);
    return buf;
}

bool TDateTime::IsLeapYear(int year) {
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int TDateTime::DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    // A month outside 1..12 gives 0, so IsValid fails through Day <= 0 instead of reading outside
    // the table.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TDateTime::IsValid() const {
    return Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1 &&
           Day <= DaysInMonth(Year, Month) && Hour >= 0 && Hour <= 23 && Minute >= 0 && Minute <= 59 &&
           Second >= 0 && Second <= 59 && Microsecond >= 0 && Microsecond <= 999999;
}

// Civil-from-days and days-from-civil over the proleptic Gregorian calendar.
std::int64_t TDateTime::ToDays() const {
    // January and February count as months of the previous year, so the leap day falls at the end
    // of the shifted year. Example 2000-03-01: y=2000, era=5, yoe=0, mp=0, doy=0, doe=0, result
    // 5*146097-719468 = 11017.
    std::int64_t y = Year - (Month <= 2 ? 1 : 0);
    // Floors the division for negative years, which plain integer division would round toward
    // zero.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = (Month + 9) % 12;
    std::int64_t doy = (153 * mp + 2) / 5 + Day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

TDateTime TDateTime::FromDays(std::int64_t z) {
    // Moves day 0 from 1970-01-01 to 0000-03-01, the start of a 400-year era; the time fields keep
    // their defaults of zero.
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    TDateTime r;
    r.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    r.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    r.Year = static_cast<int>(yoe + era * 400 + (r.Month <= 2 ? 1 : 0));
    return r;
}

int TDateTime::DayOfWeek() const {
    std::int64_t d = ToDays(); // 1970-01-01 was a Thursday
    // d % 7 is negative before 1970, so 7 is added back; the 4 makes day 0 come out as Thursday
    // (4).
    return static_cast<int>(((d % 7) + 7 + 4) % 7);
}

} // namespace quandrel
