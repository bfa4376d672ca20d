/*
 * Turns a table structure into write statements, and source texts into the values the server
 * receives. Prepare derives the per-column state: parameter names, a category (date, numeric, LOB,
 * boolean or plain), date formats, NULLIF texts and placeholder expressions. SetTableStruct,
 * SetNumericOverrides and ReadSample clear Prepared; the builders and conversions call Prepare
 * when it is clear, and GetWriteSQL and GetSimpleInsertSQL always rerun it. BuildWriteSQL
 * assembles the INSERT, UPDATE or upsert from a per-column expression that GetWriteSQL, GetBindSQL
 * or GetLiteralSQL supplies. ConvertInto is the single text-to-parameter conversion, and
 * LiteralExpr and GetValueSQL turn its result into SQL text.
 */
#include "postgres/writer/SqlCreator.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "engine/TableStruct.h"
#include "postgres/client/DBHelper.h"
#include "postgres/client/SqlScript.h"
#include "values/DateFormatParser.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace quandrel {

namespace {

// Works byte by byte. The unsigned char cast keeps bytes above 0x7F from reaching tolower as
// negative values, which would be undefined.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
// A byte with the high bit set counts as a word character, so a UTF-8 letter right after a
// reference keeps that reference from matching.
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80);
}

// Empty, "-", "--" and N/A mean "no value" in number and boolean columns.
bool IsNullMarker(const std::string& trimmed) {
    // The comparison is lower-cased, so "NULL", "N/A" and "NaN" match as well; callers pass text
    // that is already trimmed.
    std::string l = Lower(trimmed);
    return l.empty() || l == "-" || l == "--" || l == "n/a" || l == "null" || l == "(null)" || l == "na" ||
           l == "nan";
}

// A literal the server reads as a number and nothing else.
bool IsStrictNumber(const std::string& s) {
    // Matches "12", "-3.", ".5" and "1e10"; rejects group separators, hexadecimal, surrounding
    // spaces and words such as "inf".
    static const std::regex re(R"(^[-+]?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?$)");
    return std::regex_match(s, re);
}

std::string ReplaceFirst(std::string s, const std::string& what, const std::string& with) {
    auto p = s.find(what);
    if (p != std::string::npos) s.replace(p, what.size(), with);
    return s;
}

// Replaces every whole reference ref (not followed by a word character) outside quoted text and
// comments, as the SQL scanner finds them.
std::string ReplaceReference(const std::string& statement, const std::string& ref, const std::string& with) {
    std::string out;
    out.reserve(statement.size() + with.size());
    const std::size_t n = statement.size();
    // Non-code spans are appended verbatim. This keeps a literal already substituted for one
    // column from being rewritten when the next column's reference is replaced.
    for (const TSqlToken& t : ScanSql(statement)) {
        if (t.Kind != TSqlSpan::Code) {
            out.append(statement, t.Begin, t.End - t.Begin);
            continue;
        }
        for (std::size_t i = t.Begin; i < t.End;) {
            // The match must end inside this code span and be followed by a non-word byte or the
            // end. With ref ":p_a_0", the text ":p_a_0," is replaced but ":p_a_01" is not.
            if (statement.compare(i, ref.size(), ref) == 0 && i + ref.size() <= t.End &&
                (i + ref.size() >= n || !IsWordChar(statement[i + ref.size()]))) {
                out += with;
                i += ref.size();
                continue;
            }
            out += statement[i++];
        }
    }
    return out;
}

} // namespace

// When the byte at maxBytes is a UTF-8 continuation byte (10xxxxxx), the cut backs up to that
// character's lead byte and drops the character whole. For example, "aé" (61 C3 A9) cut at 2 gives
// "a".
std::string CutUtf8(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// With maxLength 30 and width 4 the head keeps 26 bytes. A short name stays whole and gains
// "_001", so "p_a_0" gives "p_a_0_001". A 30-byte name ending in "_001" is cut to 26 bytes; the
// cut-off "_001" is read as a counter, and the result ends in "_002".
std::string MakeUniqueName(const std::string& name, std::size_t maxLength, std::size_t width) {
    std::size_t headLen = maxLength > width ? maxLength - width : 0;
    std::string head = CutUtf8(name, headLen);
    long long counter = 1;
    if (name.size() > headLen) {
        std::string rest = name.substr(head.size());
        if (!rest.empty() && rest[0] == '_') {
            std::string digits = rest.substr(1);
            // At most 17 digits are read, so stoll cannot overflow; any other rest restarts the
            // counter at 1.
            bool isInt =
                !digits.empty() && digits.size() < 18 &&
                std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
            counter = isInt ? std::stoll(digits) + 1 : 1;
        }
    }
    std::string number = std::to_string(counter);
    // width counts the underscore, so the counter is padded to width-1 digits. A wider counter is
    // not cut: 1000 with width 4 gives "_1000".
    std::size_t digits = width > 0 ? width - 1 : 0;
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    return head + "_" + number;
}

TSqlCreator::TSqlCreator() : NumberParser('.') {}
TSqlCreator::~TSqlCreator() = default;

// Drops the cached dialect helper and clears Prepared, so the per-column tables are rebuilt for
// the new structure on next use.
void TSqlCreator::SetTableStruct(TTableStruct* structure) {
    Struct = structure;
    Helper.reset();
    Prepared = false;
}

// Only numeric-typed names are kept. In Prepare, a non-empty list replaces the structure's numeric
// fields rather than adding to them.
void TSqlCreator::SetNumericOverrides(const std::map<std::string, TFieldType>& types) {
    NumericOverrides.clear();
    for (const auto& [name, type] : types)
        if (IsNumericType(type)) NumericOverrides.push_back(name);
    Prepared = false;
}

void TSqlCreator::ReadSample(const TSampleRows& sample) {
    RequireStruct();
    Struct->ReadSourceSample(sample);
    Prepared = false;
}

void TSqlCreator::RequireStruct() const {
    if (!Struct) throw Exception("TSqlCreator: no table structure is set.");
}

TDBHelper& TSqlCreator::DBHelper() {
    // Only PostgreSQL is a destination; its dialect quotes every name.
    if (!Helper) Helper = std::make_unique<TPostgresDBHelper>();
    return *Helper;
}

// The structure's parser wins. Otherwise a PostgreSQL parser is made once and kept for this
// creator's lifetime.
TDateFormatParser& TSqlCreator::DateParser() {
    if (Struct && Struct->DateFormatParser) return *Struct->DateFormatParser;
    if (!OwnParser) OwnParser = CreateDateFormatParser("PostgreSQL");
    return *OwnParser;
}

const std::vector<std::string>& TSqlCreator::FieldNames() const {
    RequireStruct();
    return Struct->FieldNames;
}

std::optional<TLoadType> TSqlCreator::WriteLoadType() const {
    return Struct ? Struct->WriteLoadType() : TLoadType::Replace;
}

// The key is trimmed and compared upper-cased (ASCII letters only). The column's own spelling is
// returned, and the first match wins.
std::string TSqlCreator::KeyColumn() const {
    RequireStruct();
    std::string key = Upper(TrimText(Struct->UpdateKey));
    if (key.empty()) return {};
    for (const auto& f : Struct->FieldNames)
        if (Upper(f) == key) return f;
    return {};
}

// Looks up the exact name first, then scans the type map ignoring case. An unmatched name gives
// ftUnknown, which leaves the column plain.
TFieldType TSqlCreator::GetFieldType(std::size_t i) const {
    const std::string& name = FieldNames().at(i);
    auto it = Struct->FieldTypes.find(name);
    if (it != Struct->FieldTypes.end()) return it->second;
    std::string l = Lower(name);
    for (const auto& [n, t] : Struct->FieldTypes)
        if (Lower(n) == l) return t;
    return ftUnknown;
}

std::string TSqlCreator::ColumnDateFormat(const std::string& name) const {
    const std::string* f = Struct->DateFormats.Find(name);
    return f ? TrimText(*f) : std::string();
}

// Parameter names must exist before the placeholders that embed them. Categories must be set
// before placeholders, since only date columns get an expression.
void TSqlCreator::Prepare() {
    RequireStruct();
    DateParser().ClearCaches();
    const auto& names = Struct->FieldNames;
    const std::size_t n = names.size();
    ParamNames.clear();
    DateColumns.clear();
    NumericColumns.clear();
    LobColumns.clear();
    HasBinaryLob = false;
    Placeholders.clear();
    Category.assign(n, ccPlain);
    DateFormatsOf.assign(n, {});
    NumberFormats.assign(n, nfUndefined);
    NullIfUpper.assign(n, {});
    // Upper-cased once here, so IsNullIf does not upper-case the NULLIF text for every value.
    for (std::size_t i = 0; i < n; ++i)
        if (const std::string* v = Struct->NullValues.Find(names[i])) NullIfUpper[i] = Upper(*v);

    // Parameter names: a readable, unique name per column.
    static const std::string replaced = ".-:\"\\?|`~!@#$%^&*()[]<>'";
    // For example, column "Order Date/Time" becomes "Order_Date/Time", is cut at the slash to
    // "Order_Date", and ends as "p_Order_Date_0"; line breaks are dropped. Cutting to 28 bytes
    // before adding "_0" keeps a name within 30 bytes.
    for (const auto& column : names) {
        std::string p;
        for (char c : column) {
            if (c == '\r' || c == '\n') continue;
            p += (c == ' ' || replaced.find(c) != std::string::npos) ? '_' : c;
        }
        auto slash = p.find('/');
        if (slash != std::string::npos) p.erase(slash);
        p = CutUtf8("p_" + p, 28) + "_0";
        // "A.B" and "A-B" both give "p_A_B_0"; the second becomes "p_A_B_0_001".
        while (std::find(ParamNames.begin(), ParamNames.end(), p) != ParamNames.end())
            p = MakeUniqueName(p, 30, 4);
        ParamNames.push_back(p);
    }

    // When any field type is given, types alone decide the category. The date formats and numeric
    // lists count only for an untyped structure.
    const bool typed = !Struct->FieldTypes.empty();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& c = names[i];
        if (typed) {
            TFieldType t = GetFieldType(i);
            if (IsDateTimeType(t))
                Category[i] = ccDate;
            else if (IsNumericType(t))
                Category[i] = ccNumeric;
            else if (IsLobType(t)) {
                Category[i] = ccLob;
                // A binary LOB column makes TPostgresWriter choose row-by-row writing.
                if (IsBinaryLobType(t)) HasBinaryLob = true;
            } else if (t == ftBoolean)
                Category[i] = ccBoolean;
        } else {
            if (!ColumnDateFormat(c).empty())
                Category[i] = ccDate;
            else {
                const auto& numeric = NumericOverrides.empty() ? Struct->NumericFields : NumericOverrides;
                if (IndexOfName(numeric, c) >= 0) Category[i] = ccNumeric;
            }
        }
        if (Category[i] == ccDate) DateColumns.push_back(c);
        if (Category[i] == ccNumeric) NumericColumns.push_back(c);
        if (Category[i] == ccLob) LobColumns.push_back(c);
    }

    auto& log = TLog::GetLogger();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string ref = ":" + ParamNames[i];
        std::string placeholder = ref;
        if (Category[i] == ccDate) {
            std::string format = ColumnDateFormat(names[i]);
            DateFormatsOf[i] = format;
            std::string dbFormat = format.empty() ? std::string() : DateParser().UserFormatToDBFormat(format);
            // An empty or "auto detect" format keeps the bare reference, so NeedsConversion stays
            // false for that column.
            if (!dbFormat.empty() && Lower(dbFormat) != "auto detect") {
                // Only the first "ParamName" is replaced: "to_date(ParamName,'YYYYMMDD')" becomes
                // "to_date(:p_d_0,'YYYYMMDD')".
                if (dbFormat.find("ParamName") != std::string::npos) {
                    // A format given as an expression template: the user's own conversion.
                    placeholder = ReplaceFirst(dbFormat, "ParamName", ref);
                    log.Info("TSqlCreator: column " + names[i] + " is converted by the expression " +
                             placeholder);
                } else {
                    // Otherwise the mapped format goes in as a quoted literal, as in
                    // "to_timestamp(:p_d_0,'<format>')".
                    placeholder = "to_timestamp(" + ref + "," + PgQuoteLiteral(dbFormat) + ")";
                }
            }
        }
        Placeholders.push_back(placeholder);
    }
    Prepared = true;
}

std::string TSqlCreator::GetQualifiedTableName() const {
    RequireStruct();
    // The const_cast only lets DBHelper create the helper on first use.
    return const_cast<TSqlCreator*>(this)->DBHelper().GetQualifiedName(Struct->SchemaName, Struct->TableName);
}

std::string TSqlCreator::GetTruncateSQL() const {
    return "truncate table " + GetQualifiedTableName();
}
std::string TSqlCreator::GetDeleteSQL() const {
    return "delete from " + GetQualifiedTableName();
}

// valueExpr is called once per column, in column order, inside whichever clause the column lands
// in.
std::string TSqlCreator::BuildWriteSQL(const std::function<std::string(std::size_t)>& valueExpr) {
    if (!Prepared) Prepare();
    const auto& names = Struct->FieldNames;
    if (names.empty()) throw Exception("FieldNames is not init.");
    auto& helper = DBHelper();
    const std::string table = GetQualifiedTableName();
    // An unparsed load type is empty and falls through to the INSERT.
    const std::optional<TLoadType> type = WriteLoadType();
    if (type && NeedsKey(*type)) {
        std::string key = KeyColumn();
        if (key.empty())
            throw Exception("The update key \"" + TrimText(Struct->UpdateKey) +
                            "\" is not among the written columns of " + table + "; an " +
                            Lower(LoadTypeName(*type)) + " needs it to find the rows.");
        if (type == TLoadType::Upsert)
            return helper.GetUpsertSQL(Struct->SchemaName, Struct->TableName, valueExpr, names, key);
        std::string sets, where;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The first column equal to the key goes into WHERE and the rest into SET. For columns
            // [id, name, qty] keyed on id, this gives set "name"=e1,"qty"=e2 and then where
            // "id"=e0.
            if (names[i] == key && where.empty())
                where = "where " + helper.QuoteName(names[i]) + "=" + valueExpr(i) + " ";
            else
                sets += helper.QuoteName(names[i]) + "=" + valueExpr(i) + ",";
        }
        if (!sets.empty() && sets.back() == ',') sets.pop_back();
        if (sets.empty())
            throw Exception("An update of " + table + " needs a written column besides the key.");
        return "update " + table + " set " + sets + "\r\n" + where;
    }
    std::string columns, values;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) {
            columns += ",";
            values += ",";
        }
        columns += helper.QuoteName(names[i]);
        values += valueExpr(i);
    }
    return "insert into " + table + " (" + columns + ") \r\n  values (" + values + ") ";
}

// Always reruns Prepare, so changes made to the structure in place are picked up; the placeholders
// carry the date conversions.
std::string TSqlCreator::GetWriteSQL() {
    Prepare();
    return BuildWriteSQL([this](std::size_t i) { return Placeholders[i]; });
}

std::string TSqlCreator::GetBindSQL() {
    if (!Prepared) Prepare();
    // $n is the column's position plus one, whatever clause the column lands in. In an update
    // keyed on column 0, WHERE uses $1 and SET starts at $2; a date conversion gets $n in place of
    // its reference.
    return BuildWriteSQL([this](std::size_t i) { return ValueExpr(i, "$" + std::to_string(i + 1)); });
}

// Uses raw column names as references, with no date conversion and no load type, so this is always
// an INSERT.
std::string TSqlCreator::GetSimpleInsertSQL() {
    Prepare();
    auto& helper = DBHelper();
    const auto& names = Struct->FieldNames;
    std::string columns, values;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) {
            columns += ",";
            values += ",";
        }
        columns += helper.QuoteName(names[i]);
        values += ":" + names[i];
    }
    return "insert into " + GetQualifiedTableName() + " (" + columns + ") \r\n  values (" + values + ") ";
}

// A bare placeholder is swapped outright. In a conversion, every whole reference outside quoted
// text is replaced.
std::string TSqlCreator::ValueExpr(std::size_t i, const std::string& ref) const {
    const std::string own = ":" + ParamNames.at(i);
    const std::string& p = Placeholders.at(i);
    if (p == own) return ref;
    return ReplaceReference(p, own, ref);
}

// True only for a date column whose format resolved to an expression. Prepare must have filled
// Placeholders, or at() throws.
bool TSqlCreator::NeedsConversion(std::size_t i) const {
    return Placeholders.at(i) != ":" + ParamNames.at(i);
}

bool TSqlCreator::AnyConversion() const {
    for (std::size_t i = 0; i < Placeholders.size(); ++i)
        if (NeedsConversion(i)) return true;
    return false;
}

// After Prepare, lengths are compared before the value is upper-cased; before Prepare, the NULLIF
// text is read from the structure. An empty NULLIF text never matches, so an empty value is never
// NULL by this rule.
bool TSqlCreator::IsNullIf(std::size_t i, std::string_view value) const {
    if (Prepared && i < NullIfUpper.size()) {
        const std::string& n = NullIfUpper[i];
        return !n.empty() && n.size() == value.size() && n == Upper(std::string(value));
    }
    const std::string* n = Struct->NullValues.Find(FieldNames().at(i));
    return n && !n->empty() && Upper(*n) == Upper(std::string(value));
}

// Only lower-case "null" and "(null)" match here, so "NULL" in a plain column stays text. Numeric
// and boolean columns catch it later through IsNullMarker, and date columns through
// IsNullDateValue.
bool TSqlCreator::IsNullText(std::size_t i, std::string_view text) const {
    // by length first: this runs for every value of a load
    return (NullMarkerTexts &&
            ((text.size() == 4 && text == "null") || (text.size() == 6 && text == "(null)"))) ||
           IsNullIf(i, text);
}

bool TSqlCreator::IsIsoDateText(const std::string& text) {
    const std::string v = Lower(TrimText(text));
    if (v == "infinity" || v == "-infinity") return true;
    std::size_t p = 0;
    auto digits = [&](std::size_t n) {
        for (std::size_t k = 0; k < n; ++k, ++p)
            if (p >= v.size() || !std::isdigit(static_cast<unsigned char>(v[p]))) return false;
        return true;
    };
    auto at = [&](char c) {
        if (p < v.size() && v[p] == c) {
            ++p;
            return true;
        }
        return false;
    };
    // Works on the trimmed, lower-cased text. Accepts hh:mm, then optional :ss with an optional
    // fraction, then "z" or a +hh/-hh offset with an optional ":" and mm.
    auto time = [&] {
        if (!digits(2) || !at(':') || !digits(2)) return false;
        if (at(':')) {
            if (!digits(2)) return false;
            if (at('.'))
                while (p < v.size() && std::isdigit(static_cast<unsigned char>(v[p])))
                    ++p;
        }
        if (at('z')) return true;
        if (p < v.size() && (v[p] == '+' || v[p] == '-')) {
            ++p;
            if (!digits(2)) return false;
            at(':');
            if (p < v.size() && !digits(2)) return false;
        }
        return true;
    };
    // A time of day alone (time columns).
    if (v.size() >= 5 && v[2] == ':') return time() && p == v.size();
    // Otherwise the text must be yyyy-mm-dd, alone or followed by a space or "t" and a time. A
    // dated text has a digit at v[2], so it never takes the time-only branch.
    if (!digits(4) || !at('-') || !digits(2) || !at('-') || !digits(2)) return false;
    if (p == v.size()) return true;
    if (!at(' ') && !at('t')) return false;
    return time() && p == v.size();
}

bool TSqlCreator::IsNullDateValue(const std::string& text) {
    static const char* const sentinels[] = {"",
                                            "-",
                                            "--",
                                            "NULL",
                                            "N/A",
                                            "1899-12-31",
                                            "1899-12-31 00:00:00",
                                            "1900-01-01",
                                            "1900-01-01 00:00:00",
                                            "0000-00-00 00:00:00.0",
                                            "00-00-0000",
                                            "0/0/0 0:0:0.0"};
    // Compared trimmed and upper-cased, so "null" and "n/a" match. The placeholder dates must
    // match exactly, so "1900-01-01 00:00:00.000" is not NULL.
    std::string u = Upper(TrimText(text));
    for (const char* s : sentinels)
        if (u == s) return true;
    return false;
}

std::string TSqlCreator::ParseNumber(std::size_t i, const std::string& text, const std::string& mode) {
    if (!Prepared) Prepare();
    // The first value reaching this column fixes its number format until the next Prepare resets
    // NumberFormats.
    if (NumberFormats.at(i) == nfUndefined) {
        NumberFormats[i] = NumberParser.DetectNumberFormat(text);
        TLog::GetLogger().Debug("In TSqlCreator.ParseNumber, " + FieldNames()[i] + " => " +
                                NumberFormatName(NumberFormats[i]));
    }
    return NumberParser.ConvertNumber(text, NumberFormats[i], mode == "SQL" ? std::string("DB") : mode);
}

TPgParam TSqlCreator::ConvertValue(std::size_t i, const std::string& text) {
    std::string out;
    if (!ConvertInto(i, text, out)) return std::nullopt;
    return out;
}

bool TSqlCreator::ConvertInto(std::size_t i, const std::string& text, std::string& out) {
    if (!Prepared) Prepare();
    // The null texts are checked first, for every category, before any trimming.
    if (IsNullText(i, text)) return false;
    switch (Category.at(i)) {
    case ccNumeric: {
        std::string v = TrimText(text);
        if (IsNullMarker(v)) return false;
        out = ParseNumber(i, v, "DB");
        // A conversion that yields empty text is sent as NULL.
        return !out.empty();
    }
    case ccBoolean: {
        std::string v = TrimText(text);
        if (IsNullMarker(v)) return false;
        // When the text is not a recognised boolean word, a strict number decides by zero: "2"
        // gives true and "0.0" gives false. Any other text throws and fails the row.
        if (auto b = ParseBoolean(v))
            out = *b ? "true" : "false";
        else if (IsStrictNumber(v))
            out = std::strtod(v.c_str(), nullptr) != 0 ? "true" : "false";
        else
            throw Exception("\"" + text + "\" is not a boolean value");
        return true;
    }
    case ccDate: {
        std::string v = TrimText(text);
        if (IsNullDateValue(v)) return false;
        if (NeedsConversion(i) || !DateFormatsOf[i].empty())
            out = DateParser().PrepareValue(v, DateFormatsOf[i]);
        else if (IsIsoDateText(v))
            out = v;
        else
            // Without a format the server would read the text by its DateStyle: "01/12/1985"
            // becomes 12 January or 1 December depending on the server. Only ISO text is unambiguous.
            throw Exception("Date value \"" + v +
                            "\" has no date format: give the column a format or write it as yyyy-mm-dd");
        return true;
    }
    // Plain and LOB text is neither trimmed nor checked for further null markers, so an empty
    // string is written as empty text.
    default:
        out.assign(text);
        return true;
    }
}

std::string TSqlCreator::LiteralExpr(std::size_t i, const TPgParam& value) {
    if (!value) return "null"; // a date's whole conversion becomes null too
    std::string literal;
    switch (Category.at(i)) {
    case ccNumeric:
        // A numeric value goes in unquoted only when it reads as a strict number; anything else is
        // quoted.
        literal = IsStrictNumber(*value) ? *value : PgQuoteLiteral(*value);
        break;
    case ccBoolean:
        literal = *value == "true" ? "True" : "False";
        break;
    default:
        literal = PgQuoteLiteral(*value);
    }
    // ValueExpr wraps the literal in a date column's conversion, as in
    // "to_timestamp('<value>','<format>')".
    return ValueExpr(i, literal);
}

std::string TSqlCreator::GetLiteralSQL(const TPgParams& values) {
    if (!Prepared) Prepare();
    return BuildWriteSQL(
        [&](std::size_t i) { return LiteralExpr(i, i < values.size() ? values[i] : TPgParam()); });
}

std::string TSqlCreator::GetValueSQL(const std::string& statement, std::size_t i, const std::string& value) {
    if (!Prepared) Prepare();
    // The literal already carries the date conversion, so replacing only the reference would nest
    // it as to_timestamp(to_timestamp('v','f'),'f'). The placeholder is first swapped for a
    // one-byte marker, which ReplaceReference then replaces outside quoted text.
    std::string expr = LiteralExpr(i, ConvertValue(i, value));
    // The whole placeholder (a date's conversion included) is replaced when present; else the reference.
    if (NeedsConversion(i) && statement.find(Placeholders[i]) != std::string::npos)
        return ReplaceReference(ReplaceFirst(statement, Placeholders[i], "\x01"), "\x01", expr);
    return ReplaceReference(statement, ":" + ParamNames[i], expr);
}

// Set columns take $1..$m and the keys continue from there. Set [a, b] with keys [k] gives update
// t set "a" = $1, "b" = $2 where "k" = $3.
std::string KeyedRowUpdateSql(const std::string& quotedTable, const std::vector<std::string>& setColumns,
                              const std::vector<std::string>& keyColumns) {
    std::string sql = "update " + quotedTable + " set ";
    std::size_t n = 0;
    for (const std::string& c : setColumns) {
        if (n++) sql += ", ";
        sql += PgQuoteIdent(c) + " = $" + std::to_string(n);
    }
    sql += " where ";
    // Only a single key spelt exactly "ctid" switches to the row address, and the bound text is
    // then cast to tid.
    const bool byAddress = keyColumns.size() == 1 && keyColumns[0] == "ctid";
    for (std::size_t k = 0; k < keyColumns.size(); ++k) {
        if (k) sql += " and ";
        ++n;
        sql += byAddress ? "ctid = $" + std::to_string(n) + "::tid"
                         : PgQuoteIdent(keyColumns[k]) + " = $" + std::to_string(n);
    }
    if (byAddress) sql += " returning ctid";
    return sql;
}

} // namespace quandrel
