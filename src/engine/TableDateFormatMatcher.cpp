/*
 * Answers the matcher's questions from the table structure, giving no parser and no date field
 * while none is set.
 */
#include "engine/TableDateFormatMatcher.h"

#include "engine/TableStruct.h"

namespace quandrel {

TDateFormatParser* TTableDateFormatMatcher::GetParser() {
    return FStructure ? FStructure->DateFormatParser.get() : nullptr;
}

bool TTableDateFormatMatcher::IsDateField(const std::string& fieldName) {
    return FStructure && FStructure->IsDateTimeField(fieldName);
}

} // namespace quandrel
