#pragma once
// Maps the month abbreviations and AM/PM designators of a regional setting (LC_TIME) to the
// English ones that the database's date input understands.
#include <array>
#include <string>

namespace quandrel {

class TDateLocaleTranslator {
public:
    // localeName "" means the user's setting from the environment (LC_ALL, LC_TIME, LANG); an
    // unknown name falls back to the C locale.
    explicit TDateLocaleTranslator(const std::string& localeName = "");

    static const std::array<std::string, 12> EnglishMonths; // "jan" .. "dec"

    std::string AMDesignator, PMDesignator;     // formatting of 11:00 and 13:00 ("" in many locales)
    std::array<std::string, 12> RegionalMonths; // abbreviated month names of January .. December 2014
    std::string LocaleName;                     // the locale actually used

    // True when the value holds a regional month abbreviation (letter case ignored).
    bool HasRegionalMonth(const std::string& value) const;
    // Replaces, for each month, the first regional abbreviation by the English one.
    std::string TranslateMonths(std::string value) const;
    // True when the value holds a (non-empty) regional AM or PM designator, exact case.
    bool HasMeridian(const std::string& value) const;
    // The first regional AM designator becomes "AM", then the first PM designator "PM".
    std::string TranslateMeridian(std::string value) const;
    // 1..12 for a three-letter English or regional abbreviation in any case, else 0.
    int MonthNumber(const std::string& word) const;
};

} // namespace quandrel
