#pragma once
// Recognises the format of one date or time value by an ordered table of 88 patterns; the first
// pattern that matches decides, so the order of the table is part of its meaning.
#include "values/Regex.h"

#include <string>
#include <string_view>
#include <vector>

namespace quandrel {

struct TDateFormatEntry {
    std::string Pattern;
    std::string Format;
};

class TDateFormatDetector {
public:
    static constexpr const char* CannotDetect = "Cannot Detect";

    TDateFormatDetector();

    // The format of the first matching entry, or "Cannot Detect".
    std::string Detect(std::string_view value) const;
    const std::vector<TDateFormatEntry>& FormatTable() const { return FFormatTable; }

    // Enters a pattern; an already present pattern (compared ignoring case) keeps its place and
    // takes the new format.
    void Add(const std::string& pattern, const std::string& format);

    // The value as detection matches it: trimmed, upper case, without enclosing double and then
    // single quotes.
    static std::string PrepareValue(std::string_view value);

    // The 88 built-in formats in table order.
    static const std::vector<std::string>& BuiltInFormats();

private:
    std::vector<TDateFormatEntry> FFormatTable;
    std::vector<TRegex> FCompiled;
};

} // namespace quandrel
