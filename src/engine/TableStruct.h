#pragma once
// The columns of one table as a conversion sees them: field names in order, a data type per field,
// the database's own type text, per-field date formats and null texts, the numeric fields, and the
// target table with its load type. On the source side it is filled from sampled rows; on the
// destination side a derived class fills it from the database catalogue.
#include "base/RttiUtil.h"
#include "engine/FieldType.h"
#include "engine/LoadType.h"
#include "values/DateFormatParser.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quandrel {

// Ordered name=value pairs; names compare without regard to letter case.
class TNameValueList {
public:
    void Set(const std::string& name, const std::string& value); // replaces in place when present
    const std::string* Find(const std::string& name) const;
    std::string Value(const std::string& name) const; // "" when absent
    bool Has(const std::string& name) const { return Find(name) != nullptr; }
    bool Remove(const std::string& name);
    void Clear() {
        FItems.clear();
        FIndex.clear();
    }
    std::size_t Count() const { return FItems.size(); }
    bool Empty() const { return FItems.empty(); }
    const std::vector<std::pair<std::string, std::string>>& Items() const { return FItems; }
    std::vector<std::string> Names() const;

private:
    void Reindex();
    std::vector<std::pair<std::string, std::string>> FItems;
    std::unordered_map<std::string, std::size_t>
        FIndex; // lower-cased name -> position; writers look up per row
};

// Position of the first entry equal to name ignoring letter case, or -1.
int IndexOfName(const std::vector<std::string>& names, const std::string& name);

class TTableStruct : public TObject {
public:
    // localeName chooses the date parser's regional names and the float test's decimal
    // separator; "" = the user's setting.
    explicit TTableStruct(const std::string& localeName = "");
    ~TTableStruct() override;
    TTableStruct(const TTableStruct&) = delete;
    TTableStruct& operator=(const TTableStruct&) = delete;

    TNameValueList DateFormats;                   // field -> date format; "auto detect" = from the sample
    TNameValueList NullValues;                    // field -> text written as NULL
    std::vector<std::string> NumericFields;       // fields whose sample values are all numbers
    std::vector<std::string> TableFieldNames;     // all columns of the table, in table order
    TNameValueList FieldDBTypes;                  // column -> the database's type text
    std::map<std::string, TFieldType> FieldTypes; // exact-case field name -> type
    std::vector<std::string> FieldNames;          // the fields taking part, in conversion order
    std::unique_ptr<TDateFormatParser> DateFormatParser;
    std::string SchemaName, TableName, LoadType, UpdateKey;
    // The load type the writers act on: LoadType with letter case and surrounding blanks ignored;
    // none for an unknown text.
    std::optional<TLoadType> WriteLoadType() const;
    // Columns the running load created with types of the program's choosing: a value that does
    // not fit such a column widens it rather than being refused.
    std::vector<std::string> WidenableFields;

    const std::string& DBType() const { return FDBType; }

    // Empties the table identity and every list; the load type becomes "Replace". DBType and the
    // parser stay.
    virtual void Clear();
    // A different name replaces the parser by the one registered for that database kind (the
    // plain parser for an empty name); the same name keeps the parser object.
    void SetDBType(const std::string& name);
    void SetFieldNames(const std::vector<std::string>& names) { FieldNames = names; }
    // "name=ftString" for every field in order.
    std::vector<std::string> GetFieldTypeNames() const;
    // True for date and time types; a name without a type is no date field.
    bool IsDateTimeField(const std::string& name) const;
    bool HasAutoDetectDateFormat() const;

    // Resolves the "auto detect" date formats from the sample.
    void ReadSourceSample(const TSampleRows& sample);
    // Date formats and numeric fields for writers that produce files.
    void ReadSourceSampleForToFile(const TSampleRows& sample);
    // A field type per field, for creating a table that fits the source.
    void ReadSourceSampleForFieldTypes(const TSampleRows& sample);

    // The sample tests over one column. A value counts unless it is empty or N/A; a test passes
    // when the column has a counting value and every counting value passes.
    bool IntegerTest(const TSampleRows& sample, int column) const;
    bool FloatTest(const TSampleRows& sample, int column) const;
    bool NumberTest(const TSampleRows& sample, int column) const;
    bool LongTextTest(const TSampleRows& sample, int column) const;
    // Every counting value an ISO 8601 date and time, at least one with a zone offset (Z, +02:00):
    // a column that keeps the offset.
    bool ZoneTest(const TSampleRows& sample, int column) const;
    // The column's date format in the parser's notation, or "" when it is no date column.
    std::string DateTest(const TSampleRows& sample, int column);

protected:
    // Raises the index error when the sample's first row has no column index.
    void CheckIndex(const char* operation, const TSampleRows& sample, const std::string& name,
                    int index) const;

    std::string FDBType;
    std::string FLocaleName;
    char FDecimalSeparator = '.';
};

} // namespace quandrel
