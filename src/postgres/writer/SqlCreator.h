#pragma once
// Builds the statements that put rows into a destination table (INSERT, UPDATE, upsert, the
// statements that empty it) and converts each source text into the value the server receives.
//
// One conversion serves every path: ConvertValue gives the text parameter (or NULL) that the
// row-by-row statement binds, that the COPY batch sends and that the script writer turns into a
// literal; a date column's expression (to_timestamp with the column's format) is the same in
// every statement, so a date reads the same whichever way the row travels.
#include "engine/DataWriter.h"
#include "engine/FieldType.h"
#include "engine/LoadType.h"
#include "postgres/client/PgConnection.h"
#include "values/NumberFormatParser.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quandrel {

class TTableStruct;
class TDBHelper;
class TDateFormatParser;

// head + "_" + a counter of width-1 digits; head is the first maxLength-width characters. A name
// that already ends in such a counter gets the next one ("abc" -> "abc_001", "abc_001" ->
// "abc_001_001" when short enough to keep whole).
std::string MakeUniqueName(const std::string& name, std::size_t maxLength, std::size_t width);
// The first maxBytes bytes of a UTF-8 text, never cutting a character in two.
std::string CutUtf8(const std::string& text, std::size_t maxBytes);

// One row of a table changed by its key, with bound values: "update <table> set "a" = $1, … where
// "k" = $n and …". The table comes quoted; a key column named "ctid" is the row's address, and the
// statement then returns the row's new address (an updated row moves).
std::string KeyedRowUpdateSql(const std::string& quotedTable, const std::vector<std::string>& setColumns,
                              const std::vector<std::string>& keyColumns);

class TSqlCreator {
public:
    TSqlCreator();
    virtual ~TSqlCreator();
    TSqlCreator(const TSqlCreator&) = delete;
    TSqlCreator& operator=(const TSqlCreator&) = delete;

    // The structure is not owned.
    void SetTableStruct(TTableStruct* structure);
    TTableStruct* GetTableStruct() const { return Struct; }
    // Names declared numeric from outside; used only when the structure has no field types.
    void SetNumericOverrides(const std::map<std::string, TFieldType>& types);
    // Lets the structure resolve "auto detect" date formats from source rows.
    void ReadSample(const TSampleRows& sample);
    // Parameter names, categories and placeholders of the current structure.
    void Prepare();

    // The statement of the load type with ":param" references (calls Prepare).
    std::string GetWriteSQL();
    // The same statement with $1..$n, in written-column order, for binding.
    std::string GetBindSQL();
    // INSERT with ":column" values (calls Prepare).
    std::string GetSimpleInsertSQL();
    std::string GetTruncateSQL() const;
    std::string GetDeleteSQL() const;
    std::string GetQualifiedTableName() const;
    // The write statement with each value expression given by the caller (index -> expression).
    std::string BuildWriteSQL(const std::function<std::string(std::size_t)>& valueExpr);

    // The statement with column i's parameter replaced by the literal of value. References inside
    // quoted literals already in the statement are left alone, so a value can never reach the
    // reference of another column.
    virtual std::string GetValueSQL(const std::string& statement, std::size_t i, const std::string& value);
    // The literal of one converted value as column i's value expression ("null" for NULL).
    std::string LiteralExpr(std::size_t i, const TPgParam& value);
    // The statement with every value as a literal, built in one pass.
    std::string GetLiteralSQL(const TPgParams& values);

    // The one conversion of a source text into column i's parameter text; raises for a value that
    // cannot be read (the row fails).
    TPgParam ConvertValue(std::size_t i, const std::string& text);
    // The same conversion into out (its storage reused); false for NULL.
    bool ConvertInto(std::size_t i, const std::string& text, std::string& out);
    // Column i's value expression with its parameter reference replaced by ref.
    std::string ValueExpr(std::size_t i, const std::string& ref) const;
    // True when column i's value goes through an expression on the server (a date format).
    bool NeedsConversion(std::size_t i) const;
    bool AnyConversion() const;

    std::string ParseNumber(std::size_t i, const std::string& text, const std::string& mode);
    bool IsNullIf(std::size_t i, std::string_view value) const;
    // The texts written as null in column i: "null", "(null)" and the column's null-if text.
    bool IsNullText(std::size_t i, std::string_view text) const;
    // Off for sources whose texts are all data: "null" and "(null)" are then written as text
    // (a column's own null-if text still applies).
    bool NullMarkerTexts = true;
    static bool IsNullDateValue(const std::string& text);
    // yyyy-mm-dd with an optional time and zone, a time of day alone, or (-)infinity.
    static bool IsIsoDateText(const std::string& text);
    bool HasLobColumns() const { return !LobColumns.empty(); }
    TFieldType GetFieldType(std::size_t i) const;
    const std::string& GetParamName(std::size_t i) const { return ParamNames.at(i); }
    const std::string& GetPlaceholder(std::size_t i) const { return Placeholders.at(i); }
    const std::vector<std::string>& FieldNames() const;
    std::size_t ColumnCount() const { return FieldNames().size(); }
    // The structure's load type as the writers read it (Replace without a structure).
    std::optional<TLoadType> WriteLoadType() const;
    // The written column that matches the update key (letter case ignored), or "".
    std::string KeyColumn() const;
    bool IsDateColumn(std::size_t i) const { return Category.at(i) == ccDate; }
    bool IsNumericColumn(std::size_t i) const { return Category.at(i) == ccNumeric; }
    bool IsLobColumn(std::size_t i) const { return Category.at(i) == ccLob; }
    // ConvertInto gives such a column's text unchanged whenever it gives a value.
    bool KeepsTextAsIs(std::size_t i) const {
        return Prepared && Category[i] != ccNumeric && Category[i] != ccBoolean && Category[i] != ccDate;
    }

    std::vector<std::string> ParamNames;
    std::vector<std::string> DateColumns, NumericColumns, LobColumns;
    bool HasBinaryLob = false;
    std::vector<std::string> NumericOverrides;
    std::vector<std::string> Placeholders;

private:
    enum TCategory { ccPlain, ccDate, ccNumeric, ccLob, ccBoolean };
    TTableStruct* Struct = nullptr;
    std::unique_ptr<TDBHelper> Helper;
    std::unique_ptr<TDateFormatParser> OwnParser;
    TNumberFormatParser NumberParser;
    std::vector<TNumberFormat> NumberFormats;
    std::vector<TCategory> Category;
    std::vector<std::string> DateFormatsOf;
    std::vector<std::string> NullIfUpper; // per column; empty when the column has no NULLIF text
    bool Prepared = false;

    TDBHelper& DBHelper();
    TDateFormatParser& DateParser();
    void RequireStruct() const;
    std::string ColumnDateFormat(const std::string& name) const;
};

} // namespace quandrel
