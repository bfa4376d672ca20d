#pragma once
// Recognises how a number is written in a source value (decimal comma, yes/no words, hexadecimal,
// dollar amounts, NumberInt(…)/NumberLong(…) wrappers) and rewrites it into the plain form the
// database or a text file expects. Values stay text all the way: no digit is lost to a double.
#include <optional>
#include <string>
#include <string_view>

namespace quandrel {

enum TNumberFormat {
    nfUndefined,
    nfNethedland,
    nfBoolean,
    nfHex,
    nfDollar,
    nfNumberInt,
    nfNumberLong,
    nfNormal
};

// "nfNethedland" etc., as they appear in the log.
std::string NumberFormatName(TNumberFormat format);

// The decimal separator of a locale's numeric setting; "" = the user's setting from the environment.
char RegionalDecimalSeparator(const std::string& localeName = "");

// The one reading of yes/no texts used on every path: true, yes, y, t, on, 1, 是 and false, no, n,
// f, off, 0, 否 in any letter case, blanks around ignored. Anything else has no value.
std::optional<bool> ParseBoolean(std::string_view text);

class TNumberFormatParser {
public:
    TNumberFormatParser(); // the user's regional decimal separator
    explicit TNumberFormatParser(char decimalSeparator);

    char DecimalSeparator;

    // The form of one value; never nfUndefined.
    TNumberFormat DetectNumberFormat(const std::string& value) const;

    // The value rewritten for the target ("DB" for the database, anything else for text files).
    // format is the column's form (usually learnt from its first value). A value written in
    // another form is read by its own form when that is unambiguous; otherwise it raises an error
    // for the row rather than being turned into a different number. A number in round brackets is
    // negative: (1,234.50) gives -1234.50.
    std::string ConvertNumber(const std::string& value, TNumberFormat format,
                              const std::string& target) const;

    // Whether the value is written in the given form.
    bool Fits(const std::string& value, TNumberFormat format) const;

private:
    std::string Rewrite(const std::string& v, TNumberFormat format, bool toDB) const;
};

} // namespace quandrel
