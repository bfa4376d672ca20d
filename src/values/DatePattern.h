#pragma once
// Regular expressions built from date formats in the detector notation ("yyyy-mm-dd hh24:mi:ss").
// Two forms: the detection form, exactly as the format table defines it, and a lenient reading
// form whose groups are listed with the date part each one delivers, so that values are read by
// the format's tokens in order rather than guessed from the group texts.
#include <optional>
#include <string>
#include <vector>

namespace quandrel::datepattern {

enum class TPart {
    Century,
    Year4,
    Year2,
    Month,
    MonthWord,
    Day,
    Hour,
    Minute,
    Second,
    Fraction,
    Meridian,
    Zone,
    Ignored
};

struct TDatePattern {
    std::string Pattern;
    std::vector<TPart> Groups; // one per capturing group, in order
};

// Built-in formats with a pattern that does not follow the token rule.
bool IsSpecialFormat(const std::string& format);
bool IsExcelFormat(const std::string& format);

// The pattern of a format. Unknown letters give no pattern; other characters stand for themselves.
std::optional<TDatePattern> Build(const std::string& format, bool forReading);

} // namespace quandrel::datepattern
