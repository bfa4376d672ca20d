/*
 * Decides which PostgreSQL column type can hold an RDF literal's value unchanged. XsdFamilyOf
 * sorts a datatype IRI into a family, and LiteralKind checks the lexical form against that family
 * with the anonymous parsers, returning Text whenever the form or its range does not qualify.
 * JoinKinds and KindHolds then widen and test column kinds. They rely on the enum order Integer <
 * Bigint < Numeric. KindSqlType names the type for each kind. The parsers share one cursor
 * convention: a position passed by reference, advanced only past what was accepted.
 */
#include "rdf/table/ValueKind.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace quandrel {

namespace {

constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema#";

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// The server's numeric holds 131072 digits before the point and 16383 after it.
constexpr std::size_t kNumericWhole = 131072, kNumericFraction = 16383;

// [+-]?digits
TValueKind IntegerKind(std::string_view v) {
    // Skips one optional sign. A bare "+" or "-" leaves nothing to read and becomes Text, which
    // also guarantees v is non-empty when v[0] is read below.
    std::size_t i = !v.empty() && (v[0] == '+' || v[0] == '-') ? 1 : 0;
    if (i == v.size()) return TValueKind::Text;
    for (std::size_t k = i; k < v.size(); ++k)
        if (!Digit(v[k])) return TValueKind::Text;
    std::string_view digits = v.substr(i);
    // Leading zeros are dropped so the digit count measures magnitude, e.g. "000123" counts 3
    // digits; "000" keeps one "0".
    while (digits.size() > 1 && digits[0] == '0')
        digits.remove_prefix(1);
    // Up to 19 digits always fit std::uint64_t, so from_chars below cannot overflow. Longer values
    // skip the comparisons and are Numeric only while the server's digit limit holds.
    if (digits.size() > 19) return digits.size() <= kNumericWhole ? TValueKind::Numeric : TValueKind::Text;
    std::uint64_t n = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    const bool negative = v[0] == '-';
    // the magnitudes of the smallest values are one more than those of the largest
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + (negative ? 1 : 0))
        return TValueKind::Integer;
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0))
        return TValueKind::Bigint;
    return TValueKind::Numeric;
}

// [+-]?(digits(.digits?)? | .digits); with exponent when the double lexical space allows one.
// Gives the number of digits before and after the point.
bool DecimalForm(std::string_view v, bool exponent, std::size_t& whole, std::size_t& fraction) {
    std::size_t i = !v.empty() && (v[0] == '+' || v[0] == '-') ? 1 : 0;
    whole = fraction = 0;
    // Counts whole and fraction digits separately. Both ".5" (0, 1) and "5." (1, 0) are accepted,
    // but a lone "." gives 0 + 0 and is refused below.
    while (i < v.size() && Digit(v[i]))
        ++i, ++whole;
    if (i < v.size() && v[i] == '.') {
        ++i;
        while (i < v.size() && Digit(v[i]))
            ++i, ++fraction;
    }
    if (whole + fraction == 0) return false;
    // The exponent is only scanned for the double form. Its digits are not counted in whole or
    // fraction, and an "e" with no digits after it, as in "1e" or "1e+", fails.
    if (exponent && i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
        std::size_t digits = 0;
        while (i < v.size() && Digit(v[i]))
            ++i, ++digits;
        if (digits == 0) return false;
    }
    // Anything left unread, such as a second point or trailing letters, makes the whole form
    // invalid.
    return i == v.size();
}

TValueKind DoubleKind(std::string_view v) {
    // XSD spells the special values exactly so; other spellings that strtod would accept never
    // reach it, because DecimalForm already refuses letters.
    if (v == "INF" || v == "+INF" || v == "-INF" || v == "NaN") return TValueKind::Double;
    std::size_t whole = 0, fraction = 0;
    if (!DecimalForm(v, true, whole, fraction)) return TValueKind::Text;
    // the server refuses what overflows, and what underflows to zero
    const std::string s(v);
    errno = 0;
    const double d = std::strtod(s.c_str(), nullptr);
    // A subnormal result can also set ERANGE, but it is non-zero and finite, so it stays Double;
    // only results that collapse to 0 or infinity become Text.
    if (errno == ERANGE && (d == 0.0 || std::isinf(d))) return TValueKind::Text;
    return TValueKind::Double;
}

// Reads n decimal digits at position at. It returns -1 when the text ends early or a non-digit
// appears, and every caller's range check rejects -1.
int Number(std::string_view v, std::size_t at, std::size_t n) {
    int r = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (at + k >= v.size() || !Digit(v[at + k])) return -1;
        r = r * 10 + (v[at + k] - '0');
    }
    return r;
}

// yyyy-mm-dd with a year of four digits from 0001 (the server has no year 0; XSD's negative and
// longer years stay text).
bool ReadDate(std::string_view v, std::size_t& p) {
    // The length check comes first so the separator reads at p + 4 and p + 7 stay inside v.
    if (v.size() < p + 10 || v[p + 4] != '-' || v[p + 7] != '-') return false;
    const int year = Number(v, p, 4), month = Number(v, p + 5, 2), day = Number(v, p + 8, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    // February is listed with 29 days so the table alone lets 29 through; the leap-year rule below
    // then refuses it in common years, e.g. 1900-02-29 (divisible by 100, not by 400).
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > days[month - 1]) return false;
    if (month == 2 && day == 29 && !(year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) return false;
    p += 10;
    return true;
}

// hh:mm:ss with at most six digits of fractions (what the server keeps); 24:00:00 and leap
// seconds stay text.
bool ReadTime(std::string_view v, std::size_t& p) {
    if (v.size() < p + 8 || v[p + 2] != ':' || v[p + 5] != ':') return false;
    const int h = Number(v, p, 2), m = Number(v, p + 3, 2), s = Number(v, p + 6, 2);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
    p += 8;
    // A point must be followed by one to six digits: "12:00:00." and seven fraction digits both
    // fail.
    if (p < v.size() && v[p] == '.') {
        std::size_t digits = 0;
        for (++p; p < v.size() && Digit(v[p]); ++p)
            ++digits;
        if (digits == 0 || digits > 6) return false;
    }
    return true;
}

// Z, or +hh:mm / -hh:mm up to 14:00.
bool ReadZone(std::string_view v, std::size_t& p) {
    if (p < v.size() && v[p] == 'Z') {
        ++p;
        return true;
    }
    // A numeric offset must end the text exactly, so "+01:00x" and a short "+01" both fail here
    // rather than later.
    if (v.size() != p + 6 || (v[p] != '+' && v[p] != '-') || v[p + 3] != ':') return false;
    const int h = Number(v, p + 1, 2), m = Number(v, p + 4, 2);
    // The limit is 14:00 in both directions; "+14:30" fails while "+13:59" passes.
    if (h < 0 || m < 0 || m > 59 || h > 14 || (h == 14 && m != 0)) return false;
    p += 6;
    return true;
}

} // namespace

TXsdFamily XsdFamilyOf(std::string_view iri) {
    // Compares only the namespace prefix; any IRI outside the XSD namespace is Other.
    if (iri.substr(0, kXsd.size()) != kXsd) return TXsdFamily::Other;
    const std::string_view n = iri.substr(kXsd.size());
    for (std::string_view i : {"integer", "long", "int", "short", "byte", "nonNegativeInteger",
                               "positiveInteger", "nonPositiveInteger", "negativeInteger", "unsignedLong",
                               "unsignedInt", "unsignedShort", "unsignedByte"})
        if (n == i) return TXsdFamily::Integer;
    if (n == "decimal") return TXsdFamily::Decimal;
    // xsd:float shares the double family and so becomes double precision.
    if (n == "double" || n == "float") return TXsdFamily::Double;
    if (n == "boolean") return TXsdFamily::Boolean;
    if (n == "date") return TXsdFamily::Date;
    if (n == "time") return TXsdFamily::Time;
    if (n == "dateTime" || n == "dateTimeStamp") return TXsdFamily::DateTime;
    return TXsdFamily::Other;
}

TValueKind LiteralKind(TXsdFamily family, std::string_view v) {
    std::size_t p = 0;
    switch (family) {
    case TXsdFamily::Other:
        return TValueKind::Text;
    case TXsdFamily::Integer:
        return IntegerKind(v);
    case TXsdFamily::Decimal: {
        std::size_t whole = 0, fraction = 0;
        if (!DecimalForm(v, false, whole, fraction)) return TValueKind::Text;
        // Both digit counts must fit the server's numeric; a form valid as xsd:decimal but longer
        // stays Text.
        return whole <= kNumericWhole && fraction <= kNumericFraction ? TValueKind::Numeric
                                                                      : TValueKind::Text;
    }
    case TXsdFamily::Double:
        return DoubleKind(v);
    case TXsdFamily::Boolean:
        return v == "true" || v == "false" || v == "1" || v == "0" ? TValueKind::Boolean : TValueKind::Text;
    case TXsdFamily::Date:
        return ReadDate(v, p) && p == v.size() ? TValueKind::Date : TValueKind::Text;
    case TXsdFamily::Time:
        return ReadTime(v, p) && p == v.size() ? TValueKind::Time : TValueKind::Text;
    case TXsdFamily::DateTime:
        // The date must be followed directly by "T". Then a time must follow, and after it either
        // nothing (Timestamp) or a zone that ends the text (TimestampTz).
        if (!ReadDate(v, p) || p == v.size() || v[p] != 'T') return TValueKind::Text;
        ++p;
        if (!ReadTime(v, p)) return TValueKind::Text;
        if (p == v.size()) return TValueKind::Timestamp;
        return ReadZone(v, p) && p == v.size() ? TValueKind::TimestampTz : TValueKind::Text;
    }
    return TValueKind::Text;
}

namespace {
bool Numeric(TValueKind k) {
    return k == TValueKind::Integer || k == TValueKind::Bigint || k == TValueKind::Numeric;
}
} // namespace

// None is the identity, so a column's first value sets its kind. Mixed numeric kinds take the
// wider kind by enum order, e.g. Integer with Numeric gives Numeric; any other mix, e.g. Integer
// with Double, gives Text.
TValueKind JoinKinds(TValueKind a, TValueKind b) {
    if (a == TValueKind::None) return b;
    if (b == TValueKind::None || a == b) return a;
    if (Numeric(a) && Numeric(b)) return a > b ? a : b;
    return TValueKind::Text;
}

bool KindHolds(TValueKind column, TValueKind value) {
    // A Text column takes every kind. A numeric column also takes a strictly narrower numeric
    // kind, e.g. a Bigint column holds an Integer value, but not the reverse.
    return column == TValueKind::Text || column == value ||
           (Numeric(column) && Numeric(value) && value < column);
}

const char* KindSqlType(TValueKind kind) {
    switch (kind) {
    case TValueKind::Integer:
        return "integer";
    case TValueKind::Bigint:
        return "bigint";
    case TValueKind::Numeric:
        return "numeric";
    case TValueKind::Double:
        return "double precision";
    case TValueKind::Boolean:
        return "boolean";
    case TValueKind::Date:
        return "date";
    case TValueKind::Time:
        return "time";
    case TValueKind::Timestamp:
        return "timestamp";
    case TValueKind::TimestampTz:
        return "timestamp with time zone";
    // None shares Text's "text" so a column that never got a value still has a type.
    case TValueKind::None:
    case TValueKind::Text:
        break;
    }
    return "text";
}

} // namespace quandrel
