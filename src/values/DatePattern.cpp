/*
 * Turns a detector-notation date format into an anchored regular expression, together with the
 * ordered list of parts that its capture groups hold. A few fixed formats get hand-written
 * patterns: the compact yyyymmdd, the dotted timestamp, ISODate and the three Excel forms. Every
 * other format is scanned left to right as tokens, and separators are copied literally. With
 * forReading, fractions, zones, GMT/UTC and the space before them become optional, and a fraction
 * may have any length from 1 to 9 digits; without it, the shape must match exactly. A letter that
 * starts no known token makes Build return nullopt.
 */
#include "values/DatePattern.h"

#include <cctype>

namespace quandrel::datepattern {

namespace {

// Each building block holds exactly one capture group, except ZONE, which holds two (hour and
// minute); that is why the TZR branch pushes two Ignored parts.
const char* const YEAR4 = R"((\d{4}))";
const char* const YEAR2 = R"((\d{2}))";
const char* const MONTH = R"((1[0-2]|0?[0-9]))";
const char* const MONTH2 = R"((1[0-2]|0[0-9]))";
// Any run of non-digit, non-space characters, including an empty one, matches here; the pattern
// itself does not check that the word is a month name or a designator.
const char* const MONTHWORD = R"(([^\d\s\-\\]*))";
const char* const DAY = R"(([1|2][0-9]|3[0-1]|0?[0-9]))";
const char* const DAY2 = R"(([1|2][0-9]|3[0-1]|0[0-9]))";
const char* const HOUR = R"((2[0-4]|1[0-9]|0?[0-9]))";
const char* const MINUTE = R"(([0-5]?[0-9]))";
const char* const SECOND = R"((0?[0-9]|[1-5][0-9]))";
const char* const MERIDIAN = R"(([^\d\s]*))";
const char* const ZONE = R"([+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?)";
// Reading: a zone must carry its sign (or be Z), and may be missing altogether.
const char* const ZONE_READ = R"((?:\s*([+-](?:2[0-4]|1[0-9]|0?[0-9])(?::?[0-5]?[0-9])?|Z))?)";

// In these formats month and day need two digits (MONTH2, DAY2); for example "yymmdd" then needs
// exactly six digits, such as "140315".
bool TwoDigitFields(const std::string& f) {
    return f == "yyyymmdd" || f == "yyyymmddhh24miss" || f == "yyyymmdd hh24:mi:ss" || f == "yymmdd" ||
           f == "yyyymm" || f == "yyyy-mm";
}

// std::string::compare clamps the length at the end of the string, so a token that would run past
// the end simply fails to match.
bool At(const std::string& s, std::size_t i, const char* token) {
    return s.compare(i, std::char_traits<char>::length(token), token) == 0;
}

// Whether what follows position i is an optional trailing part when reading.
bool OptionalAhead(const std::string& f, std::size_t i) {
    return At(f, i, "TZR") || At(f, i, "GMT") || At(f, i, "UTC") || At(f, i, "AM");
}

} // namespace

bool IsExcelFormat(const std::string& format) {
    return format == "Excel DateTime" || format == "Excel Date" || format == "Excel Time";
}

bool IsSpecialFormat(const std::string& format) {
    return IsExcelFormat(format) || format == "yyyymmdd" || format == "ISODate" ||
           format == "yyyy.mm.dd hh24:mi:ss.fff";
}

std::optional<TDatePattern> Build(const std::string& f, bool forReading) {
    using enum TPart;
    TDatePattern r;
    // Only centuries 19 and 20 are accepted; "20140315" gives Century "20", Year2 "14", Month "03"
    // and Day "15".
    if (f == "yyyymmdd") {
        r.Pattern = R"(^(19|20)(\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$)";
        r.Groups = {Century, Year2, Month, Day};
        return r;
    }
    if (f == "yyyy.mm.dd hh24:mi:ss.fff") {
        r.Pattern =
            R"(^(\d{4}).(1[0-2]|0?[0-9]).([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{3})$)";
        // When reading, the fraction and its dot may be missing, or have 1 to 9 digits, so
        // "2014.03.15 10:20:30" also matches.
        if (forReading)
            r.Pattern =
                R"(^(\d{4}).(1[0-2]|0?[0-9]).([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])(?:\.(\d{1,9}))?$)";
        r.Groups = {Year4, Month, Day, Hour, Minute, Second, Fraction};
        return r;
    }
    if (f == "ISODate") {
        // No capture groups: the pattern only tests for the literal prefix.
        r.Pattern = "^ISODATE";
        return r;
    }
    // Ignored marks captures that map to no date field; the Excel patterns only test the shape of
    // a serial number.
    if (f == "Excel Time") {
        r.Pattern = R"(^0\.(\d*)$)";
        r.Groups = {Ignored};
        return r;
    }
    if (f == "Excel Date") {
        r.Pattern = R"(^(\d{1,5})$)";
        r.Groups = {Ignored};
        return r;
    }
    if (f == "Excel DateTime") {
        r.Pattern = R"(^(\d{1,5})\.(\d*)$)";
        r.Groups = {Ignored, Ignored};
        return r;
    }

    const bool two = TwoDigitFields(f);
    std::string p = "^";
    auto group = [&](const char* text, TPart part) {
        p += text;
        r.Groups.push_back(part);
    };
    // Longer tokens are tested first: without that, "yyyy" would turn into two yy groups, and
    // "hh24" would leave "24", which the alphanumeric check rejects.
    for (std::size_t i = 0; i < f.size();) {
        if (At(f, i, "yyyy")) {
            group(YEAR4, Year4);
            i += 4;
        } else if (At(f, i, "yy")) {
            group(YEAR2, Year2);
            i += 2;
        } else if (At(f, i, "mon")) {
            group(MONTHWORD, MonthWord);
            i += 3;
        } else if (At(f, i, "mm")) {
            group(two ? MONTH2 : MONTH, Month);
            i += 2;
        } else if (At(f, i, "mi")) {
            group(MINUTE, Minute);
            i += 2;
        } else if (At(f, i, "dd")) {
            group(two ? DAY2 : DAY, Day);
            i += 2;
        } else if (At(f, i, "dy")) {
            // A weekday name is matched as three word characters but not captured, so it adds no
            // entry to Groups.
            p += R"(\w{3})";
            i += 2;
        } else if (At(f, i, "hh24")) {
            group(HOUR, Hour);
            i += 4;
        } else if (At(f, i, "hh")) {
            group(HOUR, Hour);
            i += 2;
        } else if (At(f, i, "ss")) {
            group(SECOND, Second);
            i += 2;
        } else if (f[i] == 'f') {
            // When writing, a run of n f's demands exactly n digits ("fff" gives (\d{3})); when
            // reading, any 1 to 9 digits are accepted; more than nine f's fail.
            std::size_t n = 0;
            while (i + n < f.size() && f[i + n] == 'f')
                ++n;
            if (n > 9) return std::nullopt;
            if (forReading)
                group(R"((\d{1,9}))", Fraction);
            else
                group(n == 1 ? R"((\d))" : (R"((\d{)" + std::to_string(n) + "})").c_str(), Fraction);
            i += n;
        } else if (At(f, i, "AM")) {
            group(MERIDIAN, Meridian);
            i += 2;
        } else if (At(f, i, "TZR")) {
            // When reading, the zone is one optional Zone group that needs a sign, or is Z, and
            // may be preceded by spaces.
            if (forReading)
                group(ZONE_READ, Zone);
            else {
                p += ZONE;
                r.Groups.push_back(Ignored);
                r.Groups.push_back(Ignored);
            }
            i += 3;
        } else if (At(f, i, "GMT") || At(f, i, "UTC")) {
            std::string word = f.substr(i, 3);
            // When reading, the word is optional and not captured; when writing, it is required
            // and captured as Ignored.
            if (forReading)
                p += "(?:" + word + ")?";
            else
                group(("(" + word + ")").c_str(), Ignored);
            i += 3;
        } else if (f[i] == ' ') {
            // A space before an optional trailing part becomes \s*, so "10:20:30" matches
            // "hh24:mi:ss TZR"; every other space needs at least one blank.
            p += forReading && OptionalAhead(f, i + 1) ? R"(\s*)" : R"(\s+)";
            ++i;
        } else if ((f[i] == '.' || f[i] == ':') && forReading && i + 1 < f.size() && f[i + 1] == 'f') {
            // A fraction and its separator may be missing when reading.
            std::size_t n = 0;
            while (i + 1 + n < f.size() && f[i + 1 + n] == 'f')
                ++n;
            if (n > 9) return std::nullopt;
            // ".fff" when reading gives (?:\.(\d{1,9}))?, which matches both "10:20:30" and
            // "10:20:30.5".
            p += std::string("(?:") + (f[i] == '.' ? "\\." : ":") + "(\\d{1,9}))?";
            r.Groups.push_back(Fraction);
            i += 1 + n;
        } else if (f[i] == '.') {
            p += R"(\.)";
            ++i;
        } else if (f[i] == 'Z') {
            // A literal Z is optional only when reading.
            p += forReading ? "Z?" : "Z";
            ++i;
        } else if (f[i] == 'T') {
            p += "T";
            ++i;
        } else if (std::isalnum(static_cast<unsigned char>(f[i])))
            return std::nullopt;
        else {
            // Other separators stand for themselves; quote the ones special to expressions.
            if (std::string_view("\\^$|?*+()[]{}").find(f[i]) != std::string_view::npos) p += '\\';
            p += f[i];
            ++i;
        }
    }
    // The pattern is anchored at both ends, so the whole value has to match.
    p += "$";
    r.Pattern = p;
    return r;
}

} // namespace quandrel::datepattern
