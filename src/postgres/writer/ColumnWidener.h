#pragma once
// Columns that this load created with types of the program's own choosing grow instead of
// refusing a value: smallint -> integer -> bigint -> numeric -> text, date -> timestamp ->
// timestamp with time zone -> text, and boolean, time and floating types -> text. A value is
// checked against its column before it is converted; one that does not fit moves the column up
// its ladder, straight to the narrowest type that holds it, by ALTER TABLE in the writer's
// transaction. Columns a user typed, and tables this load did not create, are never changed.
#include "engine/FieldType.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quandrel {

class TPgConnection;
class TDateFormatParser;

class TColumnWidener {
public:
    enum TKind : std::uint8_t {
        wkNone, // text, or a column that is not widened: every value is left to the writer
        wkSmallint,
        wkInteger,
        wkBigint,
        wkNumeric,
        wkReal,
        wkDouble,
        wkDate,
        wkTimestamp,
        wkTimestampTz,
        wkTime,
        wkBoolean,
        wkText
    };

    // The kind of a type as format_type() writes it ("integer", "timestamp without time zone");
    // wkNone for types without a ladder (character varying(n) included).
    static TKind KindOfType(const std::string& formatType);
    static const char* TypeName(TKind kind);
    // The field type the statement builder gives a column of that type (a TypeName text).
    static TFieldType FieldTypeOf(const std::string& typeName);
    // The narrowest type of kind's ladder that holds text: kind itself when the value fits.
    // Texts the writer stores as NULL fit every kind.
    static TKind Fitting(TKind kind, std::string_view text);
    // yyyy-mm-dd, with a time of day (T or blank) and optionally a zone (Z, +hh, +hh:mm, +hhmm), as
    // the server reads it; the parts are checked (month, day of that month, hours...).
    // withTime/withZone tell what it carries.
    static bool ReadIsoDate(std::string_view text, bool& withTime, bool& withZone);

    // The written columns (fieldNames, in the writer's order) of table: those named in widenable
    // (letter case ignored) take their kind from the catalogue. Reads nothing when widenable is empty.
    void Open(TPgConnection& connection, const std::string& table, const std::vector<std::string>& fieldNames,
              const std::vector<std::string>& widenable);
    void Close();
    bool Active() const { return Count > 0; }
    // A column whose dates are read by a format: a value fits when the parser reads it by that
    // format (not owned; cleared with format empty).
    void SetDateFormat(std::size_t column, const std::string& format, TDateFormatParser* parser);

    // True when column's value needs no widening: the common case costs one comparison.
    bool Fits(std::size_t column, std::string_view text) const {
        return column >= Kinds.size() || Kinds[column] == wkNone || Kinds[column] == wkText ||
               NeededKind(column, text) == Kinds[column];
    }
    // Alters column to the narrowest type holding text, logs one line naming the column, the old
    // and new type, the row number (1-based) and the value. Returns the new type's name, or "" when
    // the server refused the change (the column is then left to the writer as it is).
    std::string Widen(std::size_t column, std::string_view text, std::int64_t rowNumber);
    // The same in steps, for a writer that runs the change while it goes on converting rows: Plan
    // takes the new kind at once and gives the type's name and the statement ("" when nothing
    // changes); then Applied logs the change as Widen does, or Refused leaves the column as it is.
    struct TPlan {
        std::size_t Column = 0;
        std::string From, To, Sql, Value;
        std::int64_t RowNumber = 0;
    };
    bool Plan(std::size_t column, std::string_view text, std::int64_t rowNumber, TPlan& plan);
    void Applied(const TPlan& plan);
    void Refused(const TPlan& plan, const std::string& message);
    // The widenings done since Open, one line each as logged.
    const std::vector<std::string>& Widenings() const { return Done; }
    std::vector<std::string> TakeWidenings() {
        std::vector<std::string> r;
        r.swap(Done);
        return r;
    }

private:
    TKind NeededKind(std::size_t column, std::string_view text) const;

    TPgConnection* Conn = nullptr;
    std::string Table;
    std::vector<std::string> Names;
    std::vector<TKind> Kinds;
    std::vector<std::string> DateFormats;
    TDateFormatParser* Parser = nullptr;
    std::size_t Count = 0; // columns with a kind that can grow
    std::vector<std::string> Done;
};

} // namespace quandrel
