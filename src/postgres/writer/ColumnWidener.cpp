/*
 * Decides whether a text value fits the current type of a column listed as widenable and, when it
 * does not, alters the column to the narrowest type that holds it. Open reads each listed column's
 * type from pg_attribute into Kinds. Fits and NeededKind measure each value, through Fitting or,
 * for a date column with a format, through the date parser. Plan records the step and moves Kinds
 * on at once; Widen runs the ALTER, then Applied logs it or Refused sets the column to wkNone.
 * Count tracks the columns that can still grow, so Active turns false once every listed column has
 * reached text or been refused.
 */
#include "postgres/writer/ColumnWidener.h"

#include "base/Log.h"
#include "postgres/client/DBHelper.h"
#include "postgres/client/PgConnection.h"
#include "postgres/writer/SqlCreator.h"
#include "values/DateFormatParser.h"
#include "values/NumberFormatParser.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quandrel {

namespace {

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The texts the writer stores as NULL in a number or boolean column (and "null" anywhere).
bool IsNullText(std::string_view trimmed) {
    // The text is lowered first, so "NULL", "N/A" and "NaN" match as well.
    const std::string l = Lower(trimmed);
    return l.empty() || l == "-" || l == "--" || l == "n/a" || l == "null" || l == "(null)" || l == "na" ||
           l == "nan";
}

// [+-]digits, no blanks inside.
bool IsIntegerText(std::string_view v) {
    std::size_t i = !v.empty() && (v[0] == '+' || v[0] == '-') ? 1 : 0;
    // A lone sign, like an empty text, leaves i equal to the size and is no integer.
    if (i == v.size()) return false;
    for (; i < v.size(); ++i)
        if (!IsDigit(v[i])) return false;
    return true;
}

// [+-](digits[.digits] | .digits)[e[+-]digits]: what numeric reads, and nothing else.
bool IsNumberText(std::string_view v) {
    std::size_t i = !v.empty() && (v[0] == '+' || v[0] == '-') ? 1 : 0;
    std::size_t digits = 0;
    while (i < v.size() && IsDigit(v[i]))
        ++i, ++digits;
    if (i < v.size() && v[i] == '.') {
        ++i;
        while (i < v.size() && IsDigit(v[i]))
            ++i, ++digits;
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass and "." alone fails;
    // "1e" fails below, since an exponent needs at least one digit.
    if (digits == 0) return false;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
        std::size_t exp = 0;
        while (i < v.size() && IsDigit(v[i]))
            ++i, ++exp;
        if (exp == 0) return false;
    }
    return i == v.size();
}

// An integer text within [min, max].
bool IntegerWithin(std::string_view v, long long min, long long max) {
    // A 64-bit integer needs at most 19 digits plus a sign, so longer texts are refused before
    // strtoll; ERANGE catches 19-digit texts beyond the range.
    if (!IsIntegerText(v) || v.size() > 20) return false;
    const std::string s(v);
    errno = 0;
    const long long n = std::strtoll(s.c_str(), nullptr, 10);
    return errno != ERANGE && n >= min && n <= max;
}

bool FiniteFloat(std::string_view v, bool single) {
    // single reads through strtof, so "1e39" fails for real, where float overflows, but passes for
    // double.
    if (!IsNumberText(v) || v.size() > 400) return false;
    const std::string s(v);
    errno = 0;
    const double d = single ? std::strtof(s.c_str(), nullptr) : std::strtod(s.c_str(), nullptr);
    return errno != ERANGE && std::isfinite(d);
}

// Tries the ladder from its narrow end: "40000" exceeds smallint's 32767 and gives wkInteger,
// "1.5" is no integer and gives wkNumeric, and "abc" gives wkText.
TColumnWidener::TKind NumberKind(std::string_view v) {
    if (IntegerWithin(v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()))
        return TColumnWidener::wkSmallint;
    if (IntegerWithin(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()))
        return TColumnWidener::wkInteger;
    if (IntegerWithin(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()))
        return TColumnWidener::wkBigint;
    return IsNumberText(v) ? TColumnWidener::wkNumeric : TColumnWidener::wkText;
}

// hh:mi[:ss[.fraction]]
bool ReadTimeOfDay(std::string_view v, std::size_t& p) {
    // Always moves p past two digits, even when their number exceeds max; the caller then returns
    // false at once.
    auto two = [&](int max) {
        if (p + 2 > v.size() || !IsDigit(v[p]) || !IsDigit(v[p + 1])) return false;
        const int n = (v[p] - '0') * 10 + (v[p + 1] - '0');
        p += 2;
        return n <= max;
    };
    // start keeps the hour's position for the check on 24 at the end, which skips the colons and
    // the point: "24:00:00.000" passes, "24:00:01" fails.
    const std::size_t start = p;
    if (!two(24) || p >= v.size() || v[p] != ':') return false;
    ++p;
    if (!two(59)) return false;
    if (p < v.size() && v[p] == ':') {
        ++p;
        // A seconds value of 60 is admitted for a leap second.
        if (!two(60)) return false;
        if (p < v.size() && v[p] == '.') {
            ++p;
            if (p >= v.size() || !IsDigit(v[p])) return false;
            while (p < v.size() && IsDigit(v[p]))
                ++p;
        }
    }
    // 24 o'clock only as 24:00:00.
    if (v[start] == '2' && v[start + 1] == '4')
        for (std::size_t k = start + 2; k < p; ++k)
            if (IsDigit(v[k]) && v[k] != '0') return false;
    return true;
}

} // namespace

bool TColumnWidener::ReadIsoDate(std::string_view text, bool& withTime, bool& withZone) {
    withTime = withZone = false;
    const std::string_view v = Trim(text);
    // Ten characters are the least a date needs; the digit and dash checks then pin the yyyy-mm-dd
    // positions.
    if (v.size() < 10) return false;
    for (std::size_t k : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!IsDigit(v[k])) return false;
    if (v[4] != '-' || v[7] != '-') return false;
    auto number = [&](std::size_t at, std::size_t n) {
        int r = 0;
        for (std::size_t k = 0; k < n; ++k)
            r = r * 10 + (v[at + k] - '0');
        return r;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    // February allows 29 here, and the leap-year test below removes it in other years: day 29 of
    // month 2 passes in year 2000 and fails in 1900, which is divisible by 100 but not by 400.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The server has no year 0.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > days[month - 1]) return false;
    if (month == 2 && day == 29 && !(year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) return false;
    std::size_t p = 10;
    if (p == v.size()) return true;
    if (v[p] != 'T' && v[p] != 't' && v[p] != ' ') return false;
    ++p;
    // ReadTimeOfDay leaves p on the first character after the time, where a zone would begin.
    if (!ReadTimeOfDay(v, p)) return false;
    withTime = true;
    if (p == v.size()) return true;
    withZone = true;
    if ((v[p] == 'Z' || v[p] == 'z') && p + 1 == v.size()) return true;
    if (v[p] != '+' && v[p] != '-') return false;
    ++p;
    // hh, hh:mm or hhmm
    if (p + 2 > v.size() || !IsDigit(v[p]) || !IsDigit(v[p + 1]) || (v[p] - '0') * 10 + (v[p + 1] - '0') > 15)
        return false;
    // After hh the zone may end, or go on with minutes, with or without a colon, whose first digit
    // is at most 5: +05:30 and +0530 pass, while +05:60 and +053 fail.
    p += 2;
    if (p == v.size()) return true;
    if (v[p] == ':') ++p;
    if (p + 2 != v.size() || !IsDigit(v[p]) || !IsDigit(v[p + 1]) || v[p] > '5') return false;
    return true;
}

// Comparison is on the lowered text; numeric with a precision, such as numeric(10,2), still maps
// to wkNumeric.
TColumnWidener::TKind TColumnWidener::KindOfType(const std::string& formatType) {
    const std::string t = Lower(formatType);
    if (t == "smallint") return wkSmallint;
    if (t == "integer") return wkInteger;
    if (t == "bigint") return wkBigint;
    if (t == "numeric" || t.rfind("numeric(", 0) == 0) return wkNumeric;
    if (t == "real") return wkReal;
    if (t == "double precision") return wkDouble;
    if (t == "date") return wkDate;
    if (t == "timestamp without time zone") return wkTimestamp;
    if (t == "timestamp with time zone") return wkTimestampTz;
    if (t == "time without time zone") return wkTime;
    if (t == "boolean") return wkBoolean;
    if (t == "text") return wkText;
    return wkNone;
}

// Gives the short names "timestamp" and "time" used in the ALTER statements; wkNone gives an empty
// text.
const char* TColumnWidener::TypeName(TKind kind) {
    switch (kind) {
    case wkSmallint:
        return "smallint";
    case wkInteger:
        return "integer";
    case wkBigint:
        return "bigint";
    case wkNumeric:
        return "numeric";
    case wkReal:
        return "real";
    case wkDouble:
        return "double precision";
    case wkDate:
        return "date";
    case wkTimestamp:
        return "timestamp";
    case wkTimestampTz:
        return "timestamp with time zone";
    case wkTime:
        return "time";
    case wkBoolean:
        return "boolean";
    case wkText:
        return "text";
    case wkNone:
        break;
    }
    return "";
}

TFieldType TColumnWidener::FieldTypeOf(const std::string& typeName) {
    // The short names TypeName writes are mapped back to format_type's long forms first, so
    // "timestamp" reaches wkTimestamp; any unknown name falls through to ftString.
    switch (KindOfType(typeName == "timestamp" ? "timestamp without time zone"
                       : typeName == "time"    ? "time without time zone"
                                               : typeName)) {
    case wkSmallint:
        return ftSmallint;
    case wkInteger:
        return ftInteger;
    case wkBigint:
        return ftLargeint;
    case wkNumeric:
    case wkReal:
    case wkDouble:
        return ftFloat;
    case wkDate:
        return ftDate;
    case wkTimestamp:
    case wkTimestampTz:
        return ftDateTime;
    case wkTime:
        return ftTime;
    case wkBoolean:
        return ftBoolean;
    case wkText:
        return ftMemo;
    case wkNone:
        break;
    }
    return ftString;
}

TColumnWidener::TKind TColumnWidener::Fitting(TKind kind, std::string_view text) {
    const std::string_view v = Trim(text);
    switch (kind) {
    case wkNone:
    case wkText:
        return kind;
    case wkSmallint:
    case wkInteger:
    case wkBigint:
    case wkNumeric: {
        if (IsNullText(v)) return kind;
        const TKind need = NumberKind(v);
        // The number kinds are ordered along their ladder, with wkText above them, so the larger
        // of need and kind holds both: a bigint column given "7" stays bigint, a smallint column
        // given "1.5" becomes numeric, and a numeric column given "abc" becomes text.
        return need > kind ? need : kind;
    }
    case wkReal:
    case wkDouble:
        // A real column given "1e39" moves to double precision; a number beyond double, such as
        // "1e400", moves the column to numeric; any text that is not a number moves it to text.
        if (IsNullText(v) || FiniteFloat(v, kind == wkReal)) return kind;
        if (kind == wkReal && FiniteFloat(v, false)) return wkDouble;
        return IsNumberText(v) ? wkNumeric : wkText;
    case wkBoolean:
        // A number text keeps the column boolean too; a value that passes none of the three tests
        // turns the column to text.
        if (IsNullText(v) || ParseBoolean(v) || IsNumberText(v)) return kind;
        return wkText;
    case wkTime: {
        if (IsNullText(v)) return kind;
        std::size_t p = 0;
        // The whole text must be a time of day: "12:30" fits, while "12:30 pm" leaves p short of
        // the end and turns the column to text.
        return ReadTimeOfDay(v, p) && p == v.size() ? kind : wkText;
    }
    case wkDate:
    case wkTimestamp:
    case wkTimestampTz: {
        if (TSqlCreator::IsNullDateValue(std::string(v))) return kind;
        const std::string l = Lower(v);
        // "infinity" and "-infinity" fit every date kind without moving it.
        if (l == "infinity" || l == "-infinity") return kind;
        bool withTime = false, withZone = false;
        if (!ReadIsoDate(v, withTime, withZone)) return wkText;
        // wkDate < wkTimestamp < wkTimestampTz, so a date column given a value with a time becomes
        // timestamp, and a column never moves back down.
        const TKind need = withZone ? wkTimestampTz : withTime ? wkTimestamp : wkDate;
        return need > kind ? need : kind;
    }
    }
    return wkText;
}

void TColumnWidener::Open(TPgConnection& connection, const std::string& table,
                          const std::vector<std::string>& fieldNames,
                          const std::vector<std::string>& widenable) {
    // Close resets every field first, so an Open with an empty widenable leaves the widener
    // inactive and without a connection.
    Close();
    if (widenable.empty()) return;
    Conn = &connection;
    Table = table;
    Names = fieldNames;
    // Kinds and DateFormats are sized to all written columns, so the writer's column indexes
    // address them directly; unlisted columns stay wkNone.
    Kinds.assign(fieldNames.size(), wkNone);
    DateFormats.assign(fieldNames.size(), std::string());
    for (std::size_t i = 0; i < fieldNames.size(); ++i) {
        bool listed = false;
        for (const auto& w : widenable)
            if (Lower(w) == Lower(fieldNames[i])) listed = true;
        if (!listed) continue;
        TPgResult r = Conn->Exec("select format_type(atttypid, atttypmod) from pg_attribute where attrelid = "
                                 "$1::regclass and attnum > 0 and not attisdropped and attname = $2",
                                 {table, fieldNames[i]});
        // A column the query does not find as exactly one row stays wkNone and is never widened.
        if (r.RowCount() != 1) continue;
        Kinds[i] = KindOfType(r.Value(0, 0));
        // Only kinds with a ladder are counted; a text column has nowhere to grow.
        if (Kinds[i] != wkNone && Kinds[i] != wkText) ++Count;
    }
}

void TColumnWidener::Close() {
    Conn = nullptr;
    Names.clear();
    Kinds.clear();
    DateFormats.clear();
    // Parser is not owned here and is only forgotten.
    Parser = nullptr;
    Count = 0;
    Done.clear();
}

void TColumnWidener::SetDateFormat(std::size_t column, const std::string& format, TDateFormatParser* parser) {
    // Out-of-range columns are ignored; a null parser keeps the one set before, which all columns
    // share.
    if (column >= DateFormats.size()) return;
    DateFormats[column] = format;
    if (parser) Parser = parser;
}

// column must be within Kinds; Fits and Plan check this before calling.
TColumnWidener::TKind TColumnWidener::NeededKind(std::size_t column, std::string_view text) const {
    const TKind kind = Kinds[column];
    if ((kind == wkDate || kind == wkTimestamp || kind == wkTimestampTz) && !DateFormats[column].empty() &&
        Parser) {
        // Read by the column's format: a value the format reads stays, any other makes the column text.
        const std::string v(Trim(text));
        if (TSqlCreator::IsNullDateValue(v)) return kind;
        try {
            // Only whether ParseDateTime throws matters here, so such a column goes from its date
            // kind straight to text and never to timestamp.
            Parser->ParseDateTime(v, DateFormats[column]);
            return kind;
        } catch (const std::exception&) {
            return wkText;
        }
    }
    return Fitting(kind, text);
}

bool TColumnWidener::Plan(std::size_t column, std::string_view text, std::int64_t rowNumber, TPlan& plan) {
    if (!Conn || column >= Kinds.size()) return false;
    const TKind from = Kinds[column];
    const TKind to = NeededKind(column, text);
    // Nothing is planned when the value fits, or for a column that is not widened.
    if (to == from || from == wkNone) return false;
    TPostgresDBHelper helper;
    // Only the column name is quoted; Table goes into the statement as Open received it.
    const std::string name = helper.QuoteName(Names[column]);
    plan.Column = column;
    plan.From = TypeName(from);
    plan.To = TypeName(to);
    // For a column qty moving from integer to bigint this gives: ALTER TABLE t ALTER COLUMN "qty"
    // TYPE bigint USING "qty"::bigint, and the cast converts the rows already written.
    plan.Sql = "ALTER TABLE " + Table + " ALTER COLUMN " + name + " TYPE " + plan.To + " USING " + name +
               "::" + plan.To;
    plan.Value.assign(text);
    plan.RowNumber = rowNumber;
    // Later values are measured against the new kind from here on.
    Kinds[column] = to;
    // A format only applies to a date kind; a column with one can only have moved to text.
    DateFormats[column].clear();
    // Reaching text ends the column's growth; any other step keeps it counted.
    if (to == wkText) --Count;
    return true;
}

void TColumnWidener::Applied(const TPlan& plan) {
    std::string shown(Trim(plan.Value));
    // A long value is cut by CutUtf8 and followed by the full byte count: a 200-byte value shows
    // as its head, "..." and "(200 bytes)".
    if (shown.size() > 60)
        shown = CutUtf8(shown, 57) + "... (" + std::to_string(plan.Value.size()) + " bytes)";
    const std::string line = "Column " + Names[plan.Column] + " of " + Table + " widened from " + plan.From +
                             " to " + plan.To + " for row " + std::to_string(plan.RowNumber) + ": \"" +
                             shown + "\"";
    TLog::GetLogger().Info(line);
    // Done keeps the line for Widenings and TakeWidenings.
    Done.push_back(line);
}

void TColumnWidener::Refused(const TPlan& plan, const std::string& message) {
    TLog::GetLogger().Error("Column " + Names[plan.Column] + " of " + Table + " could not be widened from " +
                            plan.From + " to " + plan.To + ": " + message);
    // Plan has already set Kinds to the refused kind; when that was text, Count already dropped
    // there and must not drop again.
    if (Kinds[plan.Column] != wkText && Kinds[plan.Column] != wkNone) --Count;
    // wkNone hands the column back to the writer: Fits then passes every value, and Plan plans
    // nothing.
    Kinds[plan.Column] = wkNone;
}

std::string TColumnWidener::Widen(std::size_t column, std::string_view text, std::int64_t rowNumber) {
    TPlan plan;
    // Plan has already moved Kinds to the new kind; Applied or Refused settles it below.
    if (!Plan(column, text, rowNumber, plan)) return {};
    // Inside a transaction a refused change must not take the rows written so far with it.
    const bool outer = Conn->InTransaction();
    try {
        if (outer) Conn->Exec("SAVEPOINT q_widen");
        Conn->Exec(plan.Sql);
        if (outer) Conn->Exec("RELEASE SAVEPOINT q_widen");
    } catch (const EPgError& e) {
        // A lost connection cannot roll back, so the error goes on to the caller, and Kinds keeps
        // the planned kind.
        if (Conn->IsLost()) throw;
        if (outer) {
            // Rolling back to the savepoint undoes only the failed ALTER and keeps the rows
            // written before it; the release then drops the savepoint.
            Conn->Exec("ROLLBACK TO SAVEPOINT q_widen");
            Conn->Exec("RELEASE SAVEPOINT q_widen");
        }
        Refused(plan, e.ServerMessage());
        return {};
    }
    Applied(plan);
    return plan.To;
}

} // namespace quandrel
