/*
 * Match runs three virtual checks in turn (enabled, date field, parser present) and only then
 * delegates to MatchColumn, which asks the parser to resolve the column from the sample.
 */
#include "values/DateFormatMatcher.h"

namespace quandrel {

std::string TDateFormatMatcher::MatchColumn(int columnIndex, const TSampleRows& sample) {
    TDateFormatParser* parser = GetParser();
    return parser ? parser->ResolveAutoDetect(sample, columnIndex) : std::string();
}

std::string TDateFormatMatcher::Match(const std::string& fieldName, int columnIndex,
                                      const TSampleRows& sample) {
    // Each failed check yields "", meaning the field takes no format.
    if (!IsEnabled()) return "";
    if (!IsDateField(fieldName)) return "";
    if (!GetParser()) return "";
    return MatchColumn(columnIndex, sample);
}

std::vector<std::string> TDateFormatMatcher::GetFormatChoices() {
    TDateFormatParser* parser = GetParser();
    return parser ? parser->FormatChoices() : std::vector<std::string>();
}

} // namespace quandrel
