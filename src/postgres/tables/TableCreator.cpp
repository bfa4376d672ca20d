/*
 * Turns a TTableInfo into a CREATE TABLE statement and CREATE INDEX statements, runs them, and
 * supports the dialog that fills that info. Initialize, called from each concrete constructor,
 * fills the character lists, types and DBHelper through the virtual slots. ProposeColumns and
 * ColumnsFromFieldNames build the grid's rows, Validate checks them and ToTableInfo stores them.
 * BuildStatements reads the info into CreateStatement and IndexStatements, which Execute and
 * GetScriptText use. FieldInfo holds the current column while BuildStatements asks
 * GetDefaultClause for its clause.
 */
#include "postgres/tables/TableCreator.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "postgres/catalog/ColumnTypeMap.h"
#include "postgres/client/DBHelper.h"
#include "postgres/writer/SqlCreator.h"
#include "postgres/client/UniSqlExecutor.h"

#include <algorithm>
#include <set>

namespace quandrel {

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Each search resumes after the inserted text, so a replacement that contains what is not replaced
// again; an empty what would never advance, so the input comes back unchanged.
std::string ReplaceAll(std::string s, const std::string& what, const std::string& with) {
    if (what.empty()) return s;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size()))
        s.replace(p, what.size(), with);
    return s;
}

// Always yields at least one part: "a..b" gives "a", "", "b", and an empty string gives one empty
// part.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = s.find(sep, start);
        parts.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return parts;
}

// Longest entries first, so that "<br/>" is replaced whole before its "/" is.
std::vector<std::string> LongestFirst(std::vector<std::string> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return list;
}

} // namespace

TTableCreator::TTableCreator() = default;
TTableCreator::~TTableCreator() = default;

// Must run from a concrete constructor so that the overridden FillDataTypes, CreateDBHelper and
// other slots are the ones called. DBHelper is created before FieldTypeModes because that list
// asks it for the large-object type name. The mapped type for ftString, when not empty, overrides
// the "text" that FillDataTypes set.
void TTableCreator::Initialize() {
    FillDataTypes();
    FillLobTypes();
    QuoteChars = {"\"", "[", "]"};
    InvalidChars = {"(", ")", "'", "#", "$"};
    SeparatorChars = {" ", "\t", "|", "/", ".", ",", ";", ":", "-", "+", "<br/>", "<br>"};
    WideParenChars = {"\xEF\xBC\x88", "\xEF\xBC\x89"};
    DBHelper = CreateDBHelper();
    FieldTypeModes = {"varchar(255)", Lower(DBHelper->GetClobTypeName())};
    // The user's "DefaultFieldType" replaces the type of string fields, and so this default.
    TColumnTypeMap map;
    map.SelectDatabaseKind("PostgreSQL");
    std::string userDefault = map.MapFieldType("ftString");
    if (!userDefault.empty()) DefaultColumnType = userDefault;
}

std::unique_ptr<TDBHelper> TTableCreator::CreateDBHelper() {
    return std::make_unique<TPostgresDBHelper>();
}

std::string TTableCreator::GetQualifiedTableName() {
    if (!TableInfo) throw Exception("TTableCreator: no table info is set.");
    return DBHelper->GetQualifiedName(TableInfo->SchemaName, TableInfo->TableName);
}

std::string TTableCreator::GetDefaultClause() {
    return " DEFAULT " + PgQuoteLiteral(FieldInfo.DefaultValue) + " ";
}

void TTableCreator::FillDataTypes() {
    DataTypes = {"smallint",
                 "integer",
                 "bigint",
                 "decimal",
                 "numeric",
                 "real",
                 "double precision",
                 "serial",
                 "bigserial",
                 "varchar(255)",
                 "char(255)",
                 "text",
                 "timestamp",
                 "timestamp with time zone",
                 "interval",
                 "date",
                 "time",
                 "boolean",
                 "bit(n)",
                 "bit varying(n)",
                 "bytea",
                 "xml",
                 "point",
                 "line",
                 "lseg",
                 "box",
                 "path",
                 "polygon",
                 "circle",
                 "cidr",
                 "inet",
                 "macaddr"};
    // Text columns take any length: a new table must not refuse a value for a limit nobody chose.
    DefaultColumnType = "text";
}

void TTableCreator::FillLobTypes() {
    // Text is every text column's type and the server indexes it: a key on it is fine.
    LobTypes = {"bytea", "bit varying(n)"};
}

// For each part followed by another, everything up to and including the first "part." is cut, so
// "customer.address.city" becomes "address.city" and then "city". When a part equals the next part
// plus "s", it is instead replaced by its text before the first dash, provided it has a dash and
// the next part starts with the text after it. A name without dots comes back unchanged.
std::string TTableCreator::StripDottedPrefixes(const std::string& input) const {
    std::string name = input;
    std::vector<std::string> parts = Split(input, '.');
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
        const std::string& part = parts[k];
        const std::string& next = parts[k + 1];
        if (part != next + "s") {
            std::size_t p = name.find(part + ".");
            if (p != std::string::npos) name.erase(0, p + part.size() + 1);
        } else {
            std::size_t dash = part.find('-');
            if (dash != std::string::npos && next.rfind(part.substr(dash + 1), 0) == 0) {
                std::size_t p = name.find(part);
                if (p != std::string::npos) name.replace(p, part.size(), part.substr(0, dash));
            }
        }
    }
    return name;
}

// The steps run in a fixed order: " Order Date (UTC)" as a field name is trimmed, loses its
// parentheses and has its spaces turned into "_". Under the PostgreSQL creator it then becomes
// "order_date_utc".
std::string TTableCreator::CleanName(std::string text, bool field) {
    text = TrimText(text);
    for (const auto& c : QuoteChars)
        text = ReplaceAll(text, c, "");
    for (const auto& c : InvalidChars)
        text = ReplaceAll(text, c, "");
    // Prefixes are stripped before separators are replaced, since "." is itself a separator and
    // would otherwise already have turned "a.b" into "a_b".
    if (field) text = StripDottedPrefixes(text);
    for (const auto& c : LongestFirst(SeparatorChars))
        text = ReplaceAll(text, c, "_");
    for (const auto& c : WideParenChars)
        text = ReplaceAll(text, c, "_");
    // Limits count bytes: the server cuts longer names, and two cut names could collide.
    text = CutUtf8(text, field ? GetMaxFieldNameLength() : GetMaxTableNameLength());
    return ApplyNameCase(text);
}

std::string TTableCreator::NormalizeTableName(const std::string& text) {
    return CleanName(text, false);
}
std::string TTableCreator::NormalizeFieldName(const std::string& text) {
    return CleanName(text, true);
}

// The length counts bytes. Every invalid or separator entry found in the name is listed, each
// followed by a space, and an empty result means the name passes.
std::string TTableCreator::CheckName(const std::string& what, const std::string& name,
                                     std::size_t maxLength) {
    if (name.size() > maxLength) return what + " length can not > " + std::to_string(maxLength) + ".";
    std::string found;
    for (const auto* list : {&InvalidChars, &SeparatorChars})
        for (const auto& c : *list)
            if (name.find(c) != std::string::npos) found += c + " ";
    if (found.empty()) return {};
    return what + " can not contain char \" " + found + " \".";
}

std::string TTableCreator::CheckTableName(const std::string& name) {
    return CheckName("Table Name", name, GetMaxTableNameLength());
}
std::string TTableCreator::CheckFieldName(const std::string& name) {
    return CheckName("Field Name", name, GetMaxFieldNameLength());
}
std::string TTableCreator::CheckIndexName(const std::string& name) {
    return CheckName("Index Name", name, GetMaxFieldNameLength());
}

// Unless the creator keeps index names, the table name is appended when the name does not already
// end with it, compared without ASCII case: index "ix_date" on table "orders" becomes
// "ix_date_orders". With no table info the table name is empty and nothing is appended. Spaces are
// removed, the result is cut to the field name limit, then dots become "_".
std::string TTableCreator::MakeIndexName(const std::string& indexName) {
    std::string name = indexName;
    const std::string table = TableInfo ? TableInfo->TableName : std::string();
    const std::string ln = Lower(name), lt = Lower(table);
    bool endsWithTable = ln.size() >= lt.size() && ln.compare(ln.size() - lt.size(), lt.size(), lt) == 0;
    if (!KeepIndexNames() && !endsWithTable) name += "_" + table;
    name = ReplaceAll(name, " ", "");
    name = CutUtf8(name, GetMaxFieldNameLength());
    return ReplaceAll(name, ".", "_");
}

void TTableCreator::BuildStatements() {
    if (!TableInfo) throw Exception("TTableCreator: no table info is set.");
    TTableInfo& info = *TableInfo;
    const std::size_t maxField = GetMaxFieldNameLength();

    // NOT NULL: ticked, primary key, or the single column of a unique index.
    std::set<std::string> uniqueSingles;
    // A single column is recognised by the absence of a comma; names are compared trimmed and
    // lower-cased.
    for (std::size_t i = 0; i < info.IndexColumns.Count(); ++i) {
        const std::string& cols = info.IndexColumns.Value(i);
        if (Upper(info.IndexKinds.Values(info.IndexColumns.Name(i))) == "UNIQUE" &&
            cols.find(',') == std::string::npos)
            uniqueSingles.insert(Lower(TrimText(cols)));
    }

    ColumnNames.clear();
    for (const auto& original : info.FieldNames) {
        // Names are cut to the limit, then a repeat takes the first free suffix from "_2" upwards,
        // cut to leave room: two "Amount" fields give "Amount" and "Amount_2".
        std::string name = CutUtf8(original, maxField);
        auto taken = [&](const std::string& n) {
            return std::find(ColumnNames.begin(), ColumnNames.end(), n) != ColumnNames.end();
        };
        if (taken(name)) {
            std::string candidate;
            for (int k = 2;; ++k) {
                std::string suffix = "_" + std::to_string(k);
                candidate = CutUtf8(name, maxField - suffix.size()) + suffix;
                if (!taken(candidate)) break;
            }
            name = candidate;
        }
        ColumnNames.push_back(name);
    }

    std::string sql = "create table " + GetQualifiedTableName() + " (\r\n";
    std::string keyColumns;
    std::vector<std::string> keyNames;
    for (std::size_t i = 0; i < ColumnNames.size(); ++i) {
        const std::string& source = info.FieldNames[i];
        // Reset for every column because GetDefaultClause reads FieldInfo; values from the
        // previous column would otherwise carry over.
        FieldInfo = TFieldInfo();
        FieldInfo.Name = ColumnNames[i];
        // Type and flags are looked up by the source field name, not the cut or renamed column
        // name; an empty type falls back to DefaultColumnType.
        FieldInfo.DataType = TrimText(info.GetFieldType(source));
        if (FieldInfo.DataType.empty()) FieldInfo.DataType = DefaultColumnType;
        FieldInfo.PrimaryKey = info.IsPrimaryKey(source);
        FieldInfo.NotNull =
            info.IsNotNull(source) || FieldInfo.PrimaryKey || uniqueSingles.count(Lower(source)) > 0;
        FieldInfo.AutoIncrement = info.AutoIncrements.ReadBool(source);
        FieldInfo.DefaultValue = TrimText(info.DefaultValues.Values(source));

        std::string line = DBHelper->QuoteName(FieldInfo.Name) + " " + GetColumnType(FieldInfo.DataType);
        if (!FieldInfo.DefaultValue.empty()) line += GetDefaultClause();
        if (FieldInfo.NotNull) line += " not null ";
        if (FieldInfo.AutoIncrement) line += GetAutoIncrementClause();
        if (FieldInfo.PrimaryKey) {
            keyColumns += DBHelper->QuoteName(FieldInfo.Name) + ",";
            // Lower-cased source names, so that indexes touching a primary-key column can be
            // skipped below.
            keyNames.push_back(Lower(source));
        }
        sql += line + ",\r\n";
    }
    // Every column line ends in ",\r\n". With key columns, that comma leads into the CONSTRAINT
    // clause; otherwise the text is trimmed and the last comma dropped. The constraint is left out
    // when the statement so far already contains "PRIMARY KEY" in any case. Its name is "pk_" plus
    // the table name with spaces removed and dashes as "_": "order items" gives "pk_orderitems".
    if (!keyColumns.empty() && Upper(sql).find("PRIMARY KEY") == std::string::npos) {
        keyColumns.pop_back();
        std::string pk = ReplaceAll(ReplaceAll("pk_" + info.TableName, " ", ""), "-", "_");
        pk = CutUtf8(pk, maxField);
        sql += "CONSTRAINT " + DBHelper->QuoteName(pk) + " PRIMARY KEY(" + keyColumns + ")";
    } else {
        sql = TrimText(sql);
        if (!sql.empty() && sql.back() == ',') sql.pop_back();
    }
    sql += "\r\n)" + GetTableOptions();
    CreateStatement = sql;

    IndexStatements.clear();
    std::vector<std::string> usedNames;
    for (std::size_t i = 0; i < info.IndexColumns.Count(); ++i) {
        const std::string& indexName = info.IndexColumns.Name(i);
        std::vector<std::string> cols = Split(info.IndexColumns.Value(i), ',');
        // An index with any column in the primary key is not built at all; columns are compared
        // trimmed and lower-cased.
        bool onKey = std::any_of(cols.begin(), cols.end(), [&](const std::string& c) {
            return std::find(keyNames.begin(), keyNames.end(), Lower(TrimText(c))) != keyNames.end();
        });
        if (onKey) continue;
        std::string name = MakeIndexName(indexName);
        // A repeated name gets a number in place of its last characters until it is free.
        for (int n = 0; name.size() > 3 &&
                        std::find(usedNames.begin(), usedNames.end(), name) != usedNames.end() && n < 100;
             ++n) {
            // Each pass drops the last three characters of the current name and adds "_" and the
            // pass number: a second "ix_orders" becomes "ix_ord_0", and, if that is taken too,
            // "ix_or_1". After 100 passes, or once the name is three characters or fewer, the name
            // is kept even if already used.
            std::string head = name.substr(0, name.size() - 3);
            name = head + "_" + std::to_string(n);
        }
        usedNames.push_back(name);
        std::string columns;
        for (std::size_t k = 0; k < cols.size(); ++k)
            columns += (k ? "," : "") + DBHelper->QuoteName(cols[k]);
        const bool unique = Upper(info.IndexKinds.Values(indexName)) == "UNIQUE";
        IndexStatements.push_back(std::string("create ") + (unique ? "unique " : "") + "index " +
                                  DBHelper->QuoteName(name) + " on " + GetQualifiedTableName() + " (" +
                                  columns + ")");
    }
}

// BeforeCreate runs after the statements are built, so a subclass sees them. Index statements run
// only when the create succeeded, and their results are not checked.
bool TTableCreator::Execute() {
    if (!Executor) throw Exception("TTableCreator: no SQL executor is set.");
    BuildStatements();
    BeforeCreate();
    bool created = Executor->ExecuteScript(CreateStatement);
    if (created)
        for (const auto& statement : IndexStatements)
            Executor->ExecuteScript(statement);
    AfterCreate();
    return created;
}

// Reflects the last BuildStatements; before any build it is just CR LF.
std::string TTableCreator::GetScriptText() const {
    std::string text = CreateStatement + "\r\n";
    for (const auto& s : IndexStatements)
        text += s + "\r\n";
    return text;
}

// Positions are zero-based. Repeats are checked against the names already produced, generated ones
// included: "a", "", "a" give "a", "Field_1", "a_2". Every column gets DefaultColumnType.
std::vector<std::pair<std::string, std::string>>
TTableCreator::ColumnsFromFieldNames(const std::vector<std::string>& names) const {
    std::vector<std::pair<std::string, std::string>> out;
    auto present = [&](const std::string& n) {
        return std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.first == n; });
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string name = names[i].empty() ? "Field_" + std::to_string(i) : names[i];
        if (present(name)) {
            int k = 2;
            while (present(name + "_" + std::to_string(k)))
                ++k;
            name += "_" + std::to_string(k);
        }
        out.emplace_back(name, DefaultColumnType);
    }
    return out;
}

// Each name is cleaned with NormalizeFieldName, then passed through MakeUniqueName until no
// earlier row has it; a blank proposed type becomes DefaultColumnType.
std::vector<TFieldInfo>
TTableCreator::ProposeColumns(const std::vector<std::pair<std::string, std::string>>& columns) {
    std::vector<TFieldInfo> rows;
    auto used = [&](const std::string& n) {
        return std::any_of(rows.begin(), rows.end(), [&](const TFieldInfo& f) { return f.Name == n; });
    };
    for (const auto& [original, type] : columns) {
        TFieldInfo f;
        f.Name = NormalizeFieldName(original);
        while (used(f.Name))
            f.Name = MakeUniqueName(f.Name, GetMaxFieldNameLength(), 4);
        f.DataType = TrimText(type).empty() ? DefaultColumnType : TrimText(type);
        rows.push_back(f);
    }
    return rows;
}

// Names are trimmed before every check, and duplicates are found by exact, case-sensitive
// comparison with earlier rows. The large-object test lower-cases the type, so "BYTEA" is caught.
// Rows are numbered from 1 in messages.
std::string TTableCreator::Validate(const std::string& tableName, std::vector<TFieldInfo>& columns,
                                    const std::vector<TIndexInfo>& indexes) {
    const std::string table = TrimText(tableName);
    if (table.empty()) return "Please input Table Name";
    if (auto e = CheckTableName(table); !e.empty()) return e;
    if (columns.empty()) return "No Field, Please add";
    for (std::size_t r = 0; r < columns.size(); ++r) {
        const std::string row = std::to_string(r + 1);
        TFieldInfo& f = columns[r];
        const std::string name = TrimText(f.Name), type = TrimText(f.DataType);
        if (name.empty()) return "Please input Field Name, Row: " + row;
        if (auto e = CheckFieldName(name); !e.empty()) return e + " Row: " + row;
        if (type.empty()) return "Please select Data Type, Row: " + row;
        if (f.PrimaryKey && std::find(LobTypes.begin(), LobTypes.end(), Lower(type)) != LobTypes.end()) {
            f.PrimaryKey = false;
            return "can not set primary key to data type " + type;
        }
        for (std::size_t k = 0; k < r; ++k)
            if (TrimText(columns[k].Name) == name)
                return "Duplicate column name \"" + name + "\" at row " + std::to_string(k + 1) +
                       " and row " + row;
    }
    for (std::size_t r = 0; r < indexes.size(); ++r) {
        const std::string row = std::to_string(r + 1);
        const std::string name = TrimText(indexes[r].Name);
        if (name.empty()) return "Please input Index Name, Row: " + row;
        if (auto e = CheckIndexName(name); !e.empty()) return e + " Row: " + row;
        if (TrimText(indexes[r].Columns).empty()) return "Please input Columns, Row: " + row;
        for (std::size_t k = 0; k < r; ++k)
            if (TrimText(indexes[k].Name) == name)
                return "Duplicate index name \"" + name + "\" at row " + std::to_string(k + 1) + " and row " +
                       row;
    }
    return {};
}

// The whole info is replaced. Flags are stored as "-1" for true and "0" for false, and any index
// kind other than "unique", in any case, is stored as "NON_UNIQUE".
void TTableCreator::ToTableInfo(TTableInfo& info, const std::string& schema, const std::string& tableName,
                                const std::vector<TFieldInfo>& columns,
                                const std::vector<TIndexInfo>& indexes) {
    info = TTableInfo(schema, TrimText(tableName));
    for (const auto& c : columns) {
        const std::string name = TrimText(c.Name);
        info.FieldNames.push_back(name);
        info.FieldTypes.SetValue(name, TrimText(c.DataType));
        info.NotNulls.SetValue(name, c.NotNull ? "-1" : "0");
        info.PrimaryKeys.SetValue(name, c.PrimaryKey ? "-1" : "0");
        info.AutoIncrements.SetValue(name, c.AutoIncrement ? "-1" : "0");
        info.DefaultValues.SetValue(name, TrimText(c.DefaultValue));
    }
    for (const auto& i : indexes) {
        info.IndexColumns.SetValue(TrimText(i.Name), TrimText(i.Columns));
        info.IndexKinds.SetValue(TrimText(i.Name),
                                 Upper(TrimText(i.Kind)) == "UNIQUE" ? "UNIQUE" : "NON_UNIQUE");
    }
}

} // namespace quandrel
