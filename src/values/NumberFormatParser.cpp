/*
 * Detects how a numeric text is written and rewrites it as plain digits for the database or a text
 * file. ConvertNumber is the entry point: it strips quotes and accounting brackets, asks
 * DetectNumberFormat for the value's own form, checks with Fits whether the value matches the
 * column's form, and hands the chosen form to Rewrite. The decimal separator, from the constructor
 * or the locale, decides how decimal points and commas are written for text output. ParseBoolean
 * and the boolean form both build on the same true and false word lists.
 */
#include "values/NumberFormatParser.h"

#include "base/Exception.h"
#include "values/Regex.h"
#include "values/ValueText.h"

#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

namespace quandrel {

using namespace valuetext;

std::string NumberFormatName(TNumberFormat format) {
    static const char* const names[] = {"nfUndefined", "nfNethedland", "nfBoolean",    "nfHex",
                                        "nfDollar",    "nfNumberInt",  "nfNumberLong", "nfNormal"};
    auto i = static_cast<unsigned>(format);
    // A value outside the enumeration gives the first name.
    return i < 8 ? names[i] : names[0];
}

char RegionalDecimalSeparator(const std::string& localeName) {
    std::string name = localeName;
    if (name.empty()) {
        // The first non-empty variable wins, in the usual precedence LC_ALL, LC_NUMERIC, LANG.
        for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
            const char* v = std::getenv(var);
            if (v && *v) {
                name = v;
                break;
            }
        }
    }
    if (name.empty()) return '.';
    // A separate locale object leaves the process's global locale untouched; an unknown name gives
    // '.'.
    locale_t loc = newlocale(LC_NUMERIC_MASK, name.c_str(), static_cast<locale_t>(0));
    if (!loc) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    // Only a one-byte radix is used; a longer one falls back to '.'.
    char sep = radix && radix[0] && !radix[1] ? radix[0] : '.';
    freelocale(loc);
    return sep;
}

namespace {

bool IsTrueWord(const std::string& w) {
    // Exact comparison: callers lower-case the word first.
    return w == "true" || w == "y" || w == "yes" || w == "是";
}
bool IsFalseWord(const std::string& w) {
    return w == "false" || w == "n" || w == "no" || w == "否";
}

const TRegex& ExponentSyntax() {
    // Anchored at both ends, so 1.5E3 and 1E5 match but 1E5x does not.
    static const TRegex r(R"(^[+-]?\d+(\.\d*)?[eE][+-]?\d+$)");
    return r;
}

// Trimmed, without enclosing single and then double quotes.
std::string Plain(const std::string& value) {
    std::string s = Trim(value);
    s = Unquote(s, '\'');
    s = Unquote(s, '"');
    return Trim(s);
}

// (1,234.50): the text inside accounting brackets, or nothing.
std::optional<std::string> BracketInner(const std::string& s) {
    // Example: "(1,234.50)" gives "1,234.50"; "(-5)" and nested brackets give nothing, so a sign
    // is never doubled.
    if (s.size() < 3 || s.front() != '(' || s.back() != ')') return std::nullopt;
    std::string inner = Trim(s.substr(1, s.size() - 2));
    if (inner.empty() || inner[0] == '-' || inner[0] == '+' || inner.find_first_of("()") != std::string::npos)
        return std::nullopt;
    return inner;
}

} // namespace

std::optional<bool> ParseBoolean(std::string_view text) {
    std::string w = Lower(Trim(text));
    if (IsTrueWord(w) || w == "t" || w == "on" || w == "1") return true;
    if (IsFalseWord(w) || w == "f" || w == "off" || w == "0") return false;
    return std::nullopt;
}

TNumberFormatParser::TNumberFormatParser() : DecimalSeparator(RegionalDecimalSeparator()) {}
TNumberFormatParser::TNumberFormatParser(char decimalSeparator) : DecimalSeparator(decimalSeparator) {}

TNumberFormat TNumberFormatParser::DetectNumberFormat(const std::string& value) const {
    std::string v = Plain(value);
    if (auto inner = BracketInner(v)) v = *inner;

    // A trailing minus such as "12,5-" is written only in the decimal-comma form.
    if (EndsWith(v, "-")) return nfNethedland;
    auto comma = v.find(',');
    if (comma != std::string::npos) {
        std::string before = v.substr(0, comma), after = v.substr(comma + 1);
        // A point after the comma makes the comma a thousands separator (1,234.50).
        if (!after.empty() && after.find('.') == std::string::npos) {
            // Three digits after a single comma could be thousands: "0,123" is decimal, and so is
            // "1,234" when the separator is a comma; otherwise the value falls through and ends as
            // nfNormal. "1,5" is always decimal; "1,234,567" falls through because its after part
            // holds another comma.
            if (after.size() == 3) {
                if (before == "0" || DecimalSeparator == ',') return nfNethedland;
            } else if (after.find(',') == std::string::npos) {
                return nfNethedland;
            }
        }
    }
    std::string word = Lower(Trim(v));
    if (IsTrueWord(word) || IsFalseWord(word)) return nfBoolean;
    // Exponent notation is a decimal number, though 1E5 is also made of hexadecimal digits.
    if (ExponentSyntax().Search(v)) return nfNormal;
    if (!v.empty()) {
        // Only upper-case A to F count as letters: "FF" is hexadecimal, while "ff" and digit-only
        // "123" are not.
        bool allHex = true, letter = false;
        for (char c : v) {
            if (c >= 'A' && c <= 'F')
                letter = true;
            else if (c < '0' || c > '9')
                allHex = false;
        }
        if (allHex && letter) return nfHex;
    }
    if (StartsWith(v, "$") || StartsWith(v, "US$")) return nfDollar;
    if (StartsWith(v, "NumberInt")) return nfNumberInt;
    if (StartsWith(v, "NumberLong")) return nfNumberLong;
    return nfNormal;
}

bool TNumberFormatParser::Fits(const std::string& value, TNumberFormat format) const {
    std::string v = Plain(value);
    if (auto inner = BracketInner(v)) v = *inner;
    // Decimal-comma numbers group thousands with points and may end in a minus; normal numbers
    // group with commas and may carry an exponent. Both patterns also match an empty text or a
    // lone sign, hence the digit check.
    static const TRegex nethedland(R"(^[+-]?(\d{1,3}(\.\d{3})+|\d*)(,\d*)?-?$)");
    static const TRegex normal(R"(^[+-]?(\d{1,3}(,\d{3})+|\d*)(\.\d*)?([eE][+-]?\d+)?$)");
    static const TRegex hex(R"(^[0-9A-F]+$)");
    bool digit = v.find_first_of("0123456789") != std::string::npos;
    switch (format) {
    case nfNethedland:
        return digit && nethedland.Search(v);
    case nfBoolean: {
        std::string w = Lower(v);
        return IsTrueWord(w) || IsFalseWord(w);
    }
    case nfHex:
        // "1E5" matches the hexadecimal pattern but is kept out as exponent notation.
        return hex.Search(v) && !ExponentSyntax().Search(v);
    case nfDollar:
        return StartsWith(v, "$") || StartsWith(v, "US$");
    case nfNumberInt:
        return StartsWith(v, "NumberInt");
    case nfNumberLong:
        return StartsWith(v, "NumberLong");
    case nfNormal:
        return digit && normal.Search(v);
    default:
        // nfUndefined accepts every value.
        return true;
    }
}

std::string TNumberFormatParser::Rewrite(const std::string& value, TNumberFormat format, bool toDB) const {
    std::string v = value;
    auto decimalComma = [](std::string s) {
        // The trailing minus moves to the front before points and commas are swapped: "1.234,5-"
        // becomes "-1.234,5", then "-1234,5", then "-1234.5".
        if (EndsWith(s, "-")) s = "-" + s.substr(0, s.find('-'));
        s = ReplaceAll(s, ".", "");
        return ReplaceAll(s, ",", ".");
    };
    switch (format) {
    case nfBoolean: {
        std::string w = Lower(Trim(v));
        if (IsTrueWord(w))
            v = "1";
        else if (IsFalseWord(w))
            v = "0";
        else
            throw Exception("\"" + value + "\" is not a yes/no value");
        break;
    }
    case nfHex: {
        std::string digits = Trim(v);
        if (digits.size() > 16) throw Exception("Hexadecimal number \"" + value + "\" is out of range");
        // At most 16 hexadecimal digits, so the value fits 64 bits: "FF" gives "255".
        v = std::to_string(std::strtoull(digits.c_str(), nullptr, 16));
        break;
    }
    case nfDollar:
        // Everything up to the first "$" is dropped, so "US$12" and "$12" both give "12".
        v = v.substr(v.find('$') + 1);
        break;
    case nfNumberInt:
    case nfNumberLong: {
        std::string open = format == nfNumberInt ? "NumberInt(" : "NumberLong(";
        auto pos = v.find(open);
        // A value without the wrapper gives an empty text.
        v = pos == std::string::npos ? std::string() : v.substr(pos + open.size());
        if (EndsWith(v, ")")) v.pop_back();
        break;
    }
    case nfNethedland:
        // Text output under a comma separator keeps the decimal comma as written.
        if (toDB || DecimalSeparator != ',') v = decimalComma(v);
        break;
    default:
        // nfNormal and nfUndefined land here: for the database, "1,234.50" loses its thousands
        // commas and gives "1234.50".
        if (!toDB && DecimalSeparator == ',')
            v = ReplaceAll(v, ".", ",");
        else
            v = ReplaceAll(v, ",", "");
        break;
    }
    // Text output for a locale whose single-byte separator is neither point nor comma gets that
    // separator in place of the point.
    if (!toDB && DecimalSeparator != ',' && DecimalSeparator != '.' &&
        static_cast<unsigned char>(DecimalSeparator) > 32)
        v = ReplaceAll(v, ".", std::string(1, DecimalSeparator));
    return Plain(v);
}

std::string TNumberFormatParser::ConvertNumber(const std::string& value, TNumberFormat format,
                                               const std::string& target) const {
    const bool toDB = target == "DB";
    std::string v = Plain(value);
    // A bracketed number is negative: "(1,234.50)" gives "-1234.50". When the inner result is not
    // an unsigned number with a digit, the text is returned unchanged rather than negated.
    if (auto inner = BracketInner(v)) {
        std::string r = ConvertNumber(*inner, format, target);
        static const TRegex unsignedNumber(R"(^\d*([.,]\d*)?([eE][+-]?\d+)?$)");
        if (r.empty() || !unsignedNumber.Search(r) || r.find_first_of("0123456789") == std::string::npos)
            return v;
        return "-" + r;
    }
    TNumberFormat own = DetectNumberFormat(v);
    // A column without a known form reads each value by its own form.
    TNumberFormat use = format == nfUndefined ? own : format;
    if (own != use && !Fits(v, use)) {
        // Written in another form than the column's: read it by its own form when no other
        // reading is possible (1.5 or 7 in a decimal-comma or dollar column), else refuse.
        static const TRegex ambiguous(R"(^[+-]?\d{1,3}[.,]\d{3}-?$)");
        // Example: with a point separator, "1,234" in a dollar column is detected as nfNormal but
        // could mean 1234 or 1.234, so it raises an error; "1.5" has only one reading and is
        // converted as nfNormal.
        if ((own == nfNormal || own == nfNethedland) && ambiguous.Search(v))
            throw Exception("Number \"" + value + "\" does not fit the column's number form " +
                            NumberFormatName(use));
        use = own;
    }
    return Rewrite(v, use, toDB);
}

} // namespace quandrel
