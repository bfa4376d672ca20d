#pragma once
// The date format matcher of a destination table: a field takes a date format when the table
// gives it a date or time type, and the format is suggested from the sample column.
#include "values/DateFormatMatcher.h"

namespace quandrel {

class TTableStruct;

class TTableDateFormatMatcher : public TDateFormatMatcher {
public:
    // structure: the destination table's structure; not owned.
    explicit TTableDateFormatMatcher(TTableStruct* structure) : FStructure(structure) {}

    TDateFormatParser* GetParser() override;
    bool IsEnabled() override { return true; }
    bool IsDateField(const std::string& fieldName) override;

private:
    TTableStruct* FStructure;
};

} // namespace quandrel
