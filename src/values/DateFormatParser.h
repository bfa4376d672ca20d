#pragma once
// Date and time formats for one destination database kind: detection over sample columns, the
// translation of detector-notation formats ("yyyy-mm-dd hh24:mi:ss") into the database's notation,
// preparation of values for the database's own conversion, and client-side reading of values.
//
// A value that does not fit its format is an error for that row (quandrel::Exception), never a
// made-up date.
#include "base/RttiUtil.h"
#include "values/DateFormatDetector.h"
#include "values/DateLocaleTranslator.h"
#include "values/DateTime.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quandrel {

// Sampled source rows, each a list of values indexed by source column.
using TSampleRow = std::vector<std::string>;
using TSampleRows = std::vector<TSampleRow>;

// Ordered name=value pairs whose names compare without regard to letter case.
class TFormatList {
public:
    // Adds or, for a present name, replaces the value in place.
    void Set(const std::string& name, const std::string& value);
    const std::string* Find(const std::string& name) const;
    bool Has(const std::string& name) const { return Find(name) != nullptr; }
    const std::vector<std::pair<std::string, std::string>>& Items() const { return FItems; }
    std::size_t Count() const { return FItems.size(); }

private:
    std::vector<std::pair<std::string, std::string>> FItems;
    std::map<std::string, std::size_t> FIndex; // lower-cased name -> position
};

class TDateFormatParser : public TObject {
public:
    static constexpr const char* AutoDetect = "Auto Detect";
    static constexpr const char* DetectPerRecord = "detect per record";
    static constexpr const char* CannotDetectUpper = "CANNOT DETECT";

    // localeName chooses the regional month names and AM/PM designators; "" = the user's setting.
    explicit TDateFormatParser(const std::string& localeName = "");
    ~TDateFormatParser() override;
    TDateFormatParser(const TDateFormatParser&) = delete;
    TDateFormatParser& operator=(const TDateFormatParser&) = delete;

    // Slots, in their fixed order.
    virtual void InitFormats();                                          // 1
    virtual void PrepareSpecialValue();                                  // 2
    virtual void NormalizeValue();                                       // 3
    virtual std::string ToDBFormat(const std::string& format);           // 4
    virtual std::string DetectValueFormat(const std::string& value);     // 5
    virtual std::string UserFormatToDBFormat(const std::string& format); // 6

    std::string DefaultFormat();
    void ClearCaches();
    // Detector-notation format of one value, or "Cannot Detect".
    std::string Detect(const std::string& value);
    // Detector format of the column's last non-empty value; "CANNOT DETECT" when there is none.
    std::string DetectColumnFormat(const TSampleRows& sample, int column);
    // Database-notation format of the column's last recognised value that is not N/A, else DefaultFormat.
    std::string ResolveAutoDetect(const TSampleRows& sample, int column);
    std::string ISODateToDBFormat(const std::string& format);
    // The value to hand to the database together with UserFormatToDBFormat(format).
    std::string PrepareValue(const std::string& value, const std::string& format);
    // Reads the value by the format (either notation, or "detect per record"/"auto detect").
    TDateTime ParseDateTime(const std::string& value, const std::string& format);
    // Writes a date-time in a format (either notation); the inverse of ParseDateTime.
    std::string FormatDateTime(const TDateTime& value, const std::string& format);
    // The detector-notation format of a format given in either notation; "" when unknown.
    std::string ResolveFormat(const std::string& format);

    // Excel serial (days since 1899-12-30) as database text: "hh:mi:ss" below 1, with the time of
    // day when it has a fraction, else "yyyy-mm-dd". Raises an error for a value that is no serial.
    std::string ExcelSerialToText(const std::string& value);

    const std::vector<std::pair<std::string, std::string>>& GroupTokens() const { return FGroupTokens; }
    const std::map<std::string, std::string>& FormatPatterns() const { return FFormatPatterns; }
    const TFormatList& DBFormats();
    const std::vector<std::string>& FormatChoices();

    TDateFormatDetector& Detector() { return FDetector; }
    TDateLocaleTranslator& Translator() { return FTranslator; }

    std::set<std::string> MonthFormats;
    std::set<std::string> MeridianFormats;
    std::string RequestedFormat, ResolvedFormat, CurrentValue;

protected:
    // Builds DBFormats and FormatChoices on first use, when the concrete ToDBFormat is callable.
    void EnsureLists();
    // Position and length of the zone text of a value in a format with a zone, or npos.
    std::pair<std::size_t, std::size_t> FindZone(const std::string& value, const std::string& format);

    TDateFormatDetector FDetector;
    TDateLocaleTranslator FTranslator;
    std::vector<std::pair<std::string, std::string>> FGroupTokens;
    std::map<std::string, std::string> FFormatPatterns;
    TFormatList FDBFormats;
    std::vector<std::string> FFormatChoices;
    bool FListsBuilt = false;
    char FDecimalSeparator = '.';

private:
    struct TReader;
    const TReader* ReaderFor(const std::string& detectorFormat);
    std::map<std::string, std::shared_ptr<TReader>> FReaders;
};

// The parser registered for a database kind ("PostgreSQL" and other names containing "postgres"
// give the PostgreSQL parser); an empty or unknown kind gives the plain parser.
std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& dbType,
                                                          const std::string& localeName = "");

} // namespace quandrel
