/*
 * Builds the twelve abbreviated month names and the AM/PM designators of one locale from the C
 * library's LC_TIME data, then finds regional words in date text and swaps them for English ones.
 * The constructor picks the locale: the explicit name, else the environment, else "C". It captures
 * the names by formatting fixed dates with strftime_l, trims them and frees the locale. Every
 * other method reads only these stored strings, and each one skips empty regional strings so they
 * never match.
 */
#include "values/DateLocaleTranslator.h"

#include "values/ValueText.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <locale.h>

namespace quandrel {

const std::array<std::string, 12> TDateLocaleTranslator::EnglishMonths = {
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

namespace {

// LC_ALL, then LC_TIME, then LANG is the order of precedence POSIX gives these variables; the
// first one that is set and non-empty wins.
std::string UserTimeLocale() {
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "C";
}

// strftime_l returns 0 when the text does not fit the 128-byte buffer, so an over-long name comes
// back as "".
std::string Format(locale_t loc, const char* pattern, const std::tm& tm) {
    char buf[128];
    std::size_t n = strftime_l(buf, sizeof buf, pattern, &tm, loc);
    return std::string(buf, n);
}

} // namespace

TDateLocaleTranslator::TDateLocaleTranslator(const std::string& localeName) {
    const std::string wanted = localeName.empty() ? UserTimeLocale() : localeName;
    // newlocale gives (locale_t)0 for a name the system lacks; the C locale then takes its place
    // and LocaleName records "C", not the requested name.
    locale_t loc = newlocale(LC_TIME_MASK, wanted.c_str(), static_cast<locale_t>(0));
    const bool known = loc != static_cast<locale_t>(0);
    if (!known) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    LocaleName = known ? wanted : std::string("C");
    // Only the month varies for %b, so each name comes from the first day of that month in 2014.
    std::tm tm{};
    tm.tm_year = 2014 - 1900;
    tm.tm_mday = 1;
    for (int m = 0; m < 12; ++m) {
        tm.tm_mon = m;
        RegionalMonths[m] = valuetext::Trim(Format(loc, "%b", tm));
    }
    // 11:00 and 13:00 lie on either side of noon, so %p yields the AM designator and then the PM
    // one.
    tm.tm_hour = 11;
    AMDesignator = valuetext::Trim(Format(loc, "%p", tm));
    tm.tm_hour = 13;
    PMDesignator = valuetext::Trim(Format(loc, "%p", tm));
    freelocale(loc);
}

bool TDateLocaleTranslator::HasRegionalMonth(const std::string& value) const {
    for (const auto& m : RegionalMonths)
        if (!m.empty() && valuetext::IContains(value, m)) return true;
    return false;
}

std::string TDateLocaleTranslator::TranslateMonths(std::string value) const {
    // Months are handled in calendar order, and only the first occurrence of each month's name is
    // replaced.
    for (int m = 0; m < 12; ++m)
        if (!RegionalMonths[m].empty())
            value = valuetext::ReplaceFirst(value, RegionalMonths[m], EnglishMonths[m], true);
    return value;
}

bool TDateLocaleTranslator::HasMeridian(const std::string& value) const {
    return (!AMDesignator.empty() && valuetext::Contains(value, AMDesignator)) ||
           (!PMDesignator.empty() && valuetext::Contains(value, PMDesignator));
}

std::string TDateLocaleTranslator::TranslateMeridian(std::string value) const {
    if (!AMDesignator.empty()) value = valuetext::ReplaceFirst(value, AMDesignator, "AM");
    if (!PMDesignator.empty()) value = valuetext::ReplaceFirst(value, PMDesignator, "PM");
    return value;
}

// The lowest month whose English or regional abbreviation equals the trimmed word wins, so "mar"
// gives 3 whatever the locale.
int TDateLocaleTranslator::MonthNumber(const std::string& word) const {
    std::string w = valuetext::Trim(word);
    for (int m = 0; m < 12; ++m)
        if (valuetext::IEquals(w, EnglishMonths[m]) ||
            (!RegionalMonths[m].empty() && valuetext::IEquals(w, RegionalMonths[m])))
            return m + 1;
    return 0;
}

} // namespace quandrel
