/*
 * Holds a destination table's description and infers it from a sample of source rows.
 * TNameValueList keeps name-value pairs in insertion order, looked up without regard to letter
 * case. The sample readers fill FieldTypes, DateFormats and NumericFields by running column tests
 * over the sample, where empty and N/A values are skipped and a column needs at least one other
 * value to pass. Field i of FieldNames is sample column i, and CheckIndex throws when the sample's
 * first row is too narrow.
 */
#include "engine/TableStruct.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "base/StrUtil.h"
#include "values/NumberFormatParser.h"
#include "values/Regex.h"
#include "values/ValueText.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace quandrel {

using namespace valuetext;

// ---------------------------------------------------------------------------------------------
void TNameValueList::Set(const std::string& name, const std::string& value) {
    // The index keys on the lowered name; a second Set of the same name in other letter case
    // replaces the value but keeps the first spelling and position.
    auto key = Lower(name);
    auto it = FIndex.find(key);
    if (it != FIndex.end()) {
        FItems[it->second].second = value;
        return;
    }
    FIndex.emplace(std::move(key), FItems.size());
    FItems.emplace_back(name, value);
}

const std::string* TNameValueList::Find(const std::string& name) const {
    auto it = FIndex.find(Lower(name));
    // The pointer stays valid only until the list next changes.
    return it == FIndex.end() ? nullptr : &FItems[it->second].second;
}

void TNameValueList::Reindex() {
    FIndex.clear();
    for (std::size_t i = 0; i < FItems.size(); ++i)
        FIndex.emplace(Lower(FItems[i].first), i);
}

std::string TNameValueList::Value(const std::string& name) const {
    const std::string* v = Find(name);
    return v ? *v : std::string();
}

bool TNameValueList::Remove(const std::string& name) {
    // Erasing shifts later positions, so the whole index is rebuilt.
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (IEquals(it->first, name)) {
            FItems.erase(it);
            Reindex();
            return true;
        }
    return false;
}

std::vector<std::string> TNameValueList::Names() const {
    std::vector<std::string> r;
    for (const auto& item : FItems)
        r.push_back(item.first);
    return r;
}

int IndexOfName(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (IEquals(names[i], name)) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
TTableStruct::TTableStruct(const std::string& localeName)
    : DateFormatParser(std::make_unique<TDateFormatParser>(localeName)), FLocaleName(localeName),
      FDecimalSeparator(RegionalDecimalSeparator(localeName)) {}

TTableStruct::~TTableStruct() = default;

std::optional<TLoadType> TTableStruct::WriteLoadType() const {
    // Blanks around the text are trimmed and letter case ignored; an unknown text gives none.
    return ParseLoadType(TrimText(LoadType));
}

void TTableStruct::Clear() {
    SchemaName.clear();
    TableName.clear();
    UpdateKey.clear();
    WidenableFields.clear();
    // A cleared structure loads by Replace.
    LoadType = LoadTypeName(TLoadType::Replace);
    TableFieldNames.clear();
    FieldDBTypes.Clear();
    FieldTypes.clear();
    DateFormats.Clear();
    NullValues.Clear();
    NumericFields.clear();
    FieldNames.clear();
}

void TTableStruct::SetDBType(const std::string& name) {
    // Setting the same name again keeps the current parser.
    if (name == FDBType) return;
    FDBType = name;
    if (name.empty()) {
        DateFormatParser = std::make_unique<TDateFormatParser>(FLocaleName);
        return;
    }
    std::string qualified = TRttiUtil::QualifiedClassName(name, "DateFormatParser");
    // A class registered for the database type is used only when no locale name is set; otherwise
    // the factory builds one for the type and locale.
    if (FLocaleName.empty() && TRttiUtil::IsRegistered(qualified))
        DateFormatParser = TRttiUtil::CreateObject<TDateFormatParser>(qualified);
    else
        DateFormatParser = CreateDateFormatParser(name, FLocaleName);
}

std::vector<std::string> TTableStruct::GetFieldTypeNames() const {
    std::vector<std::string> r;
    for (const auto& name : FieldNames) {
        auto it = FieldTypes.find(name);
        // Fields with no entry in FieldTypes are written with ftUnknown's name.
        r.push_back(name + "=" + FieldTypeName(it == FieldTypes.end() ? ftUnknown : it->second));
    }
    return r;
}

bool TTableStruct::IsDateTimeField(const std::string& name) const {
    auto it = FieldTypes.find(name);
    return it != FieldTypes.end() && IsDateTimeType(it->second);
}

bool TTableStruct::HasAutoDetectDateFormat() const {
    for (const auto& item : DateFormats.Items())
        if (IEquals(item.second, "auto detect")) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
namespace {

bool Counts(const std::string& v) {
    // Empty text and N/A in any letter case do not count for the column tests.
    return !v.empty() && Upper(v) != "N/A";
}

// Walks the counting values of a column: true when there is one and all pass.
template <class Test> bool ColumnTest(const TSampleRows& sample, int column, Test test) {
    // A column beyond the first row gives false and shorter later rows are skipped; with only
    // skipped values the result stays false, and the walk stops at the first failing value.
    if (column < 0 || sample.empty() || static_cast<int>(sample[0].size()) <= column) return false;
    bool result = false;
    for (const auto& row : sample) {
        if (column >= static_cast<int>(row.size()) || !Counts(row[column])) continue;
        result = test(row[column]);
        if (!result) break;
    }
    return result;
}

bool ToInt64(const std::string& v, long long& out) {
    // Leading blanks are allowed but no trailing ones; a value beyond the 64-bit range fails
    // through ERANGE.
    static const TRegex integer(R"(^\s*[+-]?\d+$)");
    if (!integer.Search(v)) return false;
    errno = 0;
    out = std::strtoll(v.c_str(), nullptr, 10);
    return errno != ERANGE;
}

// An ISO 8601 date and time, with or without a zone offset.
const TRegex& IsoDateTime() {
    static const TRegex re(R"(^\s*\d{4}-\d\d-\d\d[T ]\d\d:\d\d(:\d\d(\.\d+)?)?(Z|[+-]\d\d(:?\d\d)?)?\s*$)");
    return re;
}
const TRegex& ZoneOffset() {
    static const TRegex re(R"((Z|[+-]\d\d(:?\d\d)?)\s*$)");
    return re;
}

} // namespace

bool TTableStruct::ZoneTest(const TSampleRows& sample, int column) const {
    bool zone = false;
    // All counting values must be ISO date-times and at least one must carry Z or an offset;
    // without any offset the column gets no offset type.
    const bool all = ColumnTest(sample, column, [&](const std::string& v) {
        if (!IsoDateTime().Search(v)) return false;
        if (ZoneOffset().Search(v)) zone = true;
        return true;
    });
    return all && zone;
}

bool TTableStruct::IntegerTest(const TSampleRows& sample, int column) const {
    return ColumnTest(sample, column, [](const std::string& v) {
        long long n = 0;
        // E.g. 3000000000 parses as 64-bit but exceeds 2147483647, so the column is not integer.
        return ToInt64(v, n) && n >= std::numeric_limits<std::int32_t>::min() &&
               n <= std::numeric_limits<std::int32_t>::max();
    });
}

bool TTableStruct::FloatTest(const TSampleRows& sample, int column) const {
    // The regional decimal separator, and the point as well, since files are written with points
    // whatever the reader's setting.
    std::string sep = FDecimalSeparator == '.' ? "\\." : "[.\\" + std::string(1, FDecimalSeparator) + "]";
    TRegex real(R"(^\s*[+-]?(\d+()" + sep + R"(\d*)?|)" + sep + R"(\d+)([eE][+-]?\d+)?\s*$)");
    return ColumnTest(sample, column, [&](const std::string& v) {
        long long n = 0;
        return real.Search(v) || ToInt64(v, n);
    });
}

bool TTableStruct::NumberTest(const TSampleRows& sample, int column) const {
    // Only the point counts as separator here, whatever the region.
    static const TRegex real(R"(^\s*[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?\s*$)");
    return ColumnTest(sample, column, [](const std::string& v) { return real.Search(v); });
}

bool TTableStruct::LongTextTest(const TSampleRows& sample, int column) const {
    // Unlike the other tests, one long value is enough and the values need not agree.
    if (column < 0 || sample.empty() || static_cast<int>(sample[0].size()) <= column) return false;
    for (const auto& row : sample)
        if (column < static_cast<int>(row.size()) && Utf8Length(row[column]) >= 256) return true;
    return false;
}

std::string TTableStruct::DateTest(const TSampleRows& sample, int column) {
    // Every counting value must read as a date (one date among text values makes no date column),
    // and N/A is skipped here as by the other tests; the last value's format is the column's.
    std::string f = TDateFormatParser::CannotDetectUpper;
    bool allDates = ColumnTest(sample, column, [&](const std::string& v) {
        f = DateFormatParser->Detect(v);
        return f != TDateFormatDetector::CannotDetect;
    });
    std::string u = Upper(f);
    // Excel serial formats and the yyyymm and yymmdd forms give no date format, so the caller goes
    // on to the integer and float tests.
    if (!allDates || Contains(u, "EXCEL") || f == "yyyymm" || f == "yymmdd") return "";
    return DateFormatParser->ToDBFormat(f);
}

void TTableStruct::CheckIndex(const char* operation, const TSampleRows& sample, const std::string& name,
                              int index) const {
    int count = sample.empty() ? 0 : static_cast<int>(sample[0].size());
    // E.g. a first row of 3 values accepts indexes 0 to 2; index 3 or -1 throws, naming the
    // operation and field.
    if (index > count - 1 || index < 0)
        throw Exception(std::string(operation) + ", FieldName: " + name + " FieldIndex: " +
                        std::to_string(index) + " >  Source Column Count: " + std::to_string(count) + " - 1");
}

void TTableStruct::ReadSourceSampleForFieldTypes(const TSampleRows& sample) {
    // Every field starts as string, which stays when the sample is empty or no test passes.
    FieldTypes.clear();
    for (const auto& name : FieldNames)
        FieldTypes[name] = ftString;
    if (sample.empty()) return;
    for (std::size_t i = 0; i < FieldNames.size(); ++i) {
        const std::string& name = FieldNames[i];
        int c = static_cast<int>(i);
        CheckIndex("TTableStruct.ReadSourceSampleForFieldTypes", sample, name, c);
        // Tests run in this order, so a long text wins over any other type and a date column is
        // never tested as a number.
        if (LongTextTest(sample, c))
            FieldTypes[name] = ftMemo;
        else if (ZoneTest(sample, c))
            FieldTypes[name] = ftTimeStampOffset;
        else if (std::string f = DateTest(sample, c); !f.empty())
            FieldTypes[name] = Contains(f, "ff") ? ftTimeStamp : ftDateTime;
        else if (IntegerTest(sample, c))
            FieldTypes[name] = ftInteger;
        else if (FloatTest(sample, c))
            FieldTypes[name] = ftFloat;
    }
}

void TTableStruct::ReadSourceSampleForToFile(const TSampleRows& sample) {
    // An empty sample keeps the earlier date formats and numeric fields.
    if (sample.empty()) return;
    DateFormats.Clear();
    NumericFields.clear();
    for (const auto& name : FieldNames) {
        int c = IndexOfName(FieldNames, name);
        CheckIndex("TTableStruct.ReadSourceSampleForToFile", sample, name, c);
        // A date format wins; only non-date columns may become numeric.
        if (std::string f = DateTest(sample, c); !f.empty())
            DateFormats.Set(name, f);
        else if (NumberTest(sample, c))
            NumericFields.push_back(name);
    }
}

void TTableStruct::ReadSourceSample(const TSampleRows& sample) {
    for (const auto& name : DateFormats.Names()) {
        // Only entries set to "auto detect" are resolved; fixed formats stay.
        if (!IEquals(DateFormats.Value(name), "auto detect")) continue;
        int index = IndexOfName(FieldNames, name);
        // A name missing from FieldNames gives index -1, which throws here for a non-empty sample
        // and reaches ResolveAutoDetect as -1 for an empty one.
        if (!sample.empty()) CheckIndex("TTableStruct.ReadSourceSample", sample, name, index);
        // Set on an existing name replaces the value in place, and the loop walks a copy of the
        // names.
        DateFormats.Set(name, DateFormatParser->ResolveAutoDetect(sample, index));
    }
}

} // namespace quandrel
