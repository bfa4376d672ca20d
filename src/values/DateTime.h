#pragma once
// A calendar date and wall-clock time with microseconds, as read from a source value. No time
// zone: zones are removed from values and the local wall time is kept.
#include <cstdint>
#include <string>

namespace quandrel {

struct TDateTime {
    int Year = 1900, Month = 1, Day = 1;
    int Hour = 0, Minute = 0, Second = 0;
    int Microsecond = 0;

    bool operator==(const TDateTime&) const = default;

    // "yyyy-mm-dd hh:mi:ss", with ".ffffff" when there are microseconds.
    std::string ToString() const;
    // Always "yyyy-mm-dd hh:mi:ss.ffffff": the form handed to the database for "YYYY-MM-DD HH24:MI:SS.US".
    std::string ToIsoText() const;

    static bool IsLeapYear(int year);
    static int DaysInMonth(int year, int month);
    // True for a real calendar date and time of day (years 1 to 9999).
    bool IsValid() const;
    // 0 = Sunday .. 6 = Saturday.
    int DayOfWeek() const;

    // Days since 1970-01-01 and back.
    std::int64_t ToDays() const;
    static TDateTime FromDays(std::int64_t days);
};

} // namespace quandrel
