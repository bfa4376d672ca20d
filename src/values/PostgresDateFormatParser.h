#pragma once
// The PostgreSQL variant: formats in to_timestamp notation ("YYYY-MM-DD HH24:MI:SS.US") and values
// normalised so that to_timestamp reads them (English month names and AM/PM, no zone, no wrapper).
#include "values/DateFormatParser.h"

namespace quandrel {

class TPostgresDateFormatParser : public TDateFormatParser {
public:
    using TDateFormatParser::TDateFormatParser;

    void NormalizeValue() override;
    std::string ToDBFormat(const std::string& format) override;
    std::string UserFormatToDBFormat(const std::string& format) override;

    // The database format that goes with the text PrepareValue answers for "detect per record".
    static constexpr const char* IsoDBFormat = "YYYY-MM-DD HH24:MI:SS.US";
};

} // namespace quandrel
