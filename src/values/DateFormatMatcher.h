#pragma once
// Decides, field by field, whether a destination field takes a date format and which format to
// suggest from the source's sample values. The base suggests nothing; destinations derive from it.
#include "values/DateFormatParser.h"

#include <string>
#include <vector>

namespace quandrel {

class TDateFormatMatcher {
public:
    virtual ~TDateFormatMatcher() = default;

    // Slots, in their fixed order.
    virtual TDateFormatParser* GetParser() { return nullptr; }                   // 1
    virtual std::string MatchColumn(int columnIndex, const TSampleRows& sample); // 2
    virtual bool IsEnabled() { return false; }                                   // 3
    virtual bool IsDateField(const std::string& fieldName) { return false; }     // 4

    // The suggested format (database notation) or "" when the field takes none.
    std::string Match(const std::string& fieldName, int columnIndex, const TSampleRows& sample);
    // "Auto Detect" followed by the database-notation formats; empty without a parser.
    std::vector<std::string> GetFormatChoices();
};

} // namespace quandrel
