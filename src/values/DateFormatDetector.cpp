/*
 * Holds the built-in date formats and matches a value against them in table order. The constructor
 * builds one pattern per format through datepattern::Build and enters each with Add. Add keeps
 * FCompiled and FFormatTable aligned by index, so the regex at position i answers with the format
 * at position i. Detect prepares the value the same way every time (trimmed, upper case, unquoted)
 * and returns the format of the first regex whose Search succeeds, or CannotDetect.
 */
#include "values/DateFormatDetector.h"

#include "values/DatePattern.h"
#include "values/ValueText.h"

namespace quandrel {

// List order is table order: a value that several patterns match takes the earliest format, so
// placing a format before a more general one changes what existing values detect as.
const std::vector<std::string>& TDateFormatDetector::BuiltInFormats() {
    // A function-local static, built on the first call and shared by every detector afterwards.
    static const std::vector<std::string> formats = {
        "dd/mon/yyyy:hh24:mi:ss TZR",
        "mon dd yyyy hh:miAM",
        "mm/dd/yyyy",
        "yyyy.mm.dd",
        "dd/mm/yyyy",
        "dd.mm.yyyy",
        "dd-mm-yyyy",
        "dd mon yyyy",
        "mon dd, yyyy",
        "hh24:mi:ss",
        "mon dd yyyy hh:mi:ss:fffAM",
        "mm-dd-yyyy",
        "yyyy/mm/dd",
        "yyyymmdd",
        "yyyymmddhh24miss",
        "dd mon yyyy hh24:mi:ss:fff",
        "hh24:mi:ss:fff",
        "hh24:mi:ss AM",
        "yyyy-mm-dd hh24:mi:ss",
        "yyyy-mm-dd hh24:mi",
        "yyyymmdd hh24:mi:ss",
        "yyyy-mm-dd hh24:mi:ss.f",
        "yyyy-mm-dd hh24:mi:ss.ff",
        "yyyy-mm-dd hh24:mi:ss.fff",
        "yyyy-mm-ddThh24:mi:ss.fff",
        "yyyy.mm.dd hh24:mi:ss.fff",
        "yyyy mm dd hh24:mi:ss",
        "mm/dd/yy",
        "yy.mm.dd",
        "dd/mm/yy",
        "dd.mm.yy",
        "dd-mm-yy",
        "dd mon yy",
        "mon dd, yy",
        "mm-dd-yy",
        "yy/mm/dd",
        "yymmdd",
        "yyyymm",
        "yyyy-mm",
        "mm/dd/yy hh:mi:ss AM",
        "yyyy-mm-dd",
        "dd/mm/yyyy hh24:mi:ss",
        "mm.dd.yyyy hh24.mi.ss",
        "yyyy/mm/dd hh24:mi",
        "dd/mm/yyyy hh24:mi",
        "dd-mon-yy",
        "yyyy/mm/dd AM hh:mi:ss",
        "yyyy-mm-dd AM hh:mi:ss",
        "yyyy-mm-dd-hh24.mi.ss.ffffff",
        "yyyy-mm-dd hh24:mi:ss.ffffff",
        "yyyy-mm-dd hh24:mi:ss.fffffff",
        "yyyy-mm-dd hh24:mi:ss.fffffffff",
        "yyyy-mm-dd hh24:mi:ss.fffffff TZR",
        "yyyy-mm-dd hh24:mi:ss.ffffffTZR",
        "dy, dd mon yyyy",
        "dy, dd mon yyyy hh24:mi:ss TZR",
        "dy mon dd yyyy hh24:mi:ss GMTTZR",
        "dy mon dd hh24:mi:ss TZR yyyy",
        "ISODate",
        "yyyy-mm-dd hh24:mi:ssTZR",
        "yyyy-mm-dd hh24:mi:ssZ",
        "yyyy-mm-ddThh24:mi:ssZ",
        "yyyy-mm-ddThh24:mi:ss.fffZ",
        "yyyy-mm-ddThh24:mi:ss.ffffffZ",
        "yyyy-mm-ddThh24:mi:ss.ffffff",
        "yyyy-mm-ddThh24:mi:ss",
        "yyyy-mm-ddThh24:mi:ssTZR",
        "yyyy-mm-ddThh24:mi:ss.fffTZR",
        "dd.mm.yyyy.",
        "dd.mm.yyyy. hh24:mi:ss",
        "dd.mm.yyyy hh24:mi:ss",
        "yyyy/mm/dd hh24:mi:ss",
        "mm/dd/yy hh24:mi:ss",
        // Built by the token rule (day, month, two-digit year), so that detection, the database and
        // client-side reading all take 15-03-21 10:20 as 15 March 2021.
        "dd-mm-yy hh24:mi",
        "mm/dd/yyyy hh:mi:ss AM",
        "dd/mm/yyyy hh:mi:ss AM",
        "mm/dd/yy hh:mi AM",
        "dd/mm/yyyy hh24.mi",
        "yyyy_mm_dd_hh24:mi:ss",
        "yyyy_mm_dd hh24:mi:ss",
        "yyyy_mm_dd hh24_mi_ss",
        "yyyy:mm:dd",
        "yyyy:mm:dd hh24:mi:ss",
        "yyyy:mm:dd hh24:mi:ssTZR",
        "yyyy-mm-dd hh24:mi:ss UTC",
        "Excel Time",
        "Excel Date",
        "Excel DateTime",
    };
    return formats;
}

TDateFormatDetector::TDateFormatDetector() {
    // Only the Pattern of Build's result is kept, and the result is dereferenced without a check,
    // so every built-in format must build.
    for (const auto& format : BuiltInFormats())
        Add(datepattern::Build(format, false)->Pattern, format);
}

void TDateFormatDetector::Add(const std::string& pattern, const std::string& format) {
    // Linear, case-insensitive search: two formats that build the same pattern share one entry,
    // which holds the later format at the earlier position.
    for (std::size_t i = 0; i < FFormatTable.size(); ++i)
        if (valuetext::IEquals(FFormatTable[i].Pattern, pattern)) {
            FFormatTable[i].Format = format;
            return;
        }
    // Each regex is compiled once here; pushing to both vectors together keeps FCompiled[i] paired
    // with FFormatTable[i], which Detect relies on.
    FCompiled.emplace_back(pattern);
    FFormatTable.push_back({pattern, format});
}

std::string TDateFormatDetector::PrepareValue(std::string_view value) {
    // Trimming first lets the quotes be found at the ends; the last Trim removes spaces that were
    // inside them, so "2021-03-15 " with its double quotes becomes 2021-03-15.
    std::string v = valuetext::Upper(valuetext::Trim(value));
    v = valuetext::Unquote(v, '"');
    v = valuetext::Unquote(v, '\'');
    return valuetext::Trim(v);
}

std::string TDateFormatDetector::Detect(std::string_view value) const {
    std::string v = PrepareValue(value);
    // The loop stops at the first hit, so table order decides between patterns that both match.
    for (std::size_t i = 0; i < FCompiled.size(); ++i)
        if (FCompiled[i].Search(v)) return FFormatTable[i].Format;
    return CannotDetect;
}

} // namespace quandrel
