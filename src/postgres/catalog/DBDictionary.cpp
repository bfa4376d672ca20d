/*
 * Reads the PostgreSQL catalog for an import tool: schemas, databases, tables, views, row
 * estimates, columns with types, and indexes. It also decides whether a query result can be edited
 * in place. TDBDictionary holds the connection pointer and a quoting helper; every query goes
 * through Conn(), which throws when no connection is set. TUniDBDictionary adds pg_catalog queries
 * that unquote identifier names with CatalogName, and TPostgresDBDictionary adds
 * information_schema queries and quotes mixed-case names. Column and index facts land in TInfoList
 * name/value lists, whose lookups ignore case, gathered in a TTableInfo.
 */
#include "postgres/catalog/DBDictionary.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "postgres/client/DBHelper.h"
#include "postgres/client/PgConnection.h"

#include <algorithm>
#include <map>
#include <set>
#include <cctype>

namespace quandrel {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Case-insensitive comparison, byte by byte, through ASCII lowering.
bool SameText(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

std::vector<std::string> FirstColumn(const TPgResult& r) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(r.RowCount()));
    for (std::int64_t i = 0; i < r.RowCount(); ++i)
        out.push_back(r.Value(i, 0));
    return out;
}

// numeric(p,s), varchar(n) or the bare type, from one information_schema.columns row.
std::string TypeText(const TPgResult& r, std::int64_t row, bool numericByContains) {
    // With numericByContains, any type name containing "decimal" or "numeric" counts as numeric;
    // otherwise only an exact name does. Examples: numeric with precision 10 and scale 2 gives
    // "numeric(10,2)", and varchar with length 50 gives "character varying(50)".
    std::string type = Lower(r.Value(row, "data_type"));
    bool numeric = numericByContains ? (type.find("decimal") != std::string::npos || type.find("numeric") != std::string::npos)
                                     : (type == "decimal" || type == "numeric");
    if (numeric)
        return type + "(" + r.Value(row, "numeric_precision") + "," + r.Value(row, "numeric_scale") + ")";
    if (type == "char" || type == "varchar" || type == "character varying")
        return type + "(" + r.Value(row, "character_maximum_length") + ")";
    return type;
}

} // namespace

// ---- TInfoList / TTableInfo ----

std::string TInfoList::Values(const std::string& name) const {
    // Linear search returning the first name that matches regardless of case. Because a missing
    // name gives empty text, it looks the same as an empty value.
    for (auto& [n, v] : Items)
        if (SameText(n, name))
            return v;
    return {};
}

// Replaces the first match in place and keeps the existing spelling of its name; otherwise it
// appends, so insertion order is preserved.
void TInfoList::SetValue(const std::string& name, const std::string& value) {
    for (auto& [n, v] : Items)
        if (SameText(n, name)) {
            v = value;
            return;
        }
    Items.emplace_back(name, value);
}

bool TInfoList::Has(const std::string& name) const {
    for (auto& item : Items)
        if (SameText(item.first, name))
            return true;
    return false;
}

// After trimming, "true" and "false" are accepted in any case. Any other text must be a whole
// integer, which is true when nonzero: "-1" gives true, "0" false, "1x" false and "yes" false.
bool TInfoList::ReadBool(const std::string& name) const {
    std::string v = Lower(TrimText(Values(name)));
    if (v == "true")
        return true;
    if (v.empty() || v == "false")
        return false;
    try {
        size_t used = 0;
        long long n = std::stoll(v, &used);
        return used == v.size() && n != 0;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> TTableInfo::GetPrimaryKeyFields() const {
    std::vector<std::string> out;
    for (auto& f : FieldNames)
        if (IsPrimaryKey(f))
            out.push_back(f);
    return out;
}

// ---- TDBDictionary ----

TDBDictionary::TDBDictionary() : Helper(std::make_unique<TPostgresDBHelper>()) {}
TDBDictionary::~TDBDictionary() = default;

// A new helper replaces the old one together with the connection.
void TDBDictionary::SetConnection(TPgConnection* connection) {
    Connection = connection;
    Helper = std::make_unique<TPostgresDBHelper>();
}

TPgConnection& TDBDictionary::Conn() const {
    if (!Connection)
        throw Exception("The database dictionary has no connection.");
    return *Connection;
}

// An empty or unparsable port becomes 0, so "abc" yields port 0 in the name.
std::string TDBDictionary::GetConnectionName() const {
    if (!Connection)
        return {};
    const auto& p = Connection->Params();
    int port = 0;
    try {
        port = p.Port.empty() ? 0 : std::stoi(p.Port);
    } catch (const std::exception&) {
    }
    return MakeConnectionName(p.User, p.Host, port, p.Database);
}

// Returns only single-column unique indexes: a comma in the column list, as in "a,b", excludes the
// index. The primary key's index is included, as it is unique.
std::vector<std::string> TDBDictionary::GetUniqueKeys(const std::string& schema, const std::string& table) {
    TTableInfo info(schema, table);
    GetIndexes(schema, table, info);
    std::vector<std::string> out;
    for (auto& [index, columns] : info.IndexColumns.Items)
        if (info.IndexKinds.Values(index) == "UNIQUE" && columns.find(',') == std::string::npos)
            out.push_back(columns);
    return out;
}

std::string TDBDictionary::GetDropTableSQL(const std::string& schema, const std::string& table) const {
    return "drop table " + GetQualifiedName(schema, table);
}

std::string TDBDictionary::GetQualifiedName(const std::string& schema, const std::string& table) const {
    return Helper->GetQualifiedName(schema, table);
}

std::string TDBDictionary::GetSelectSQL(const std::string& schema, const std::string& table) const {
    return "select * from " + GetQualifiedName(schema, table);
}

std::string TDBDictionary::GetCountSQL(const std::string& schema, const std::string& table) const {
    return "select count(1) from " + GetQualifiedName(schema, table);
}

std::vector<std::string> TDBDictionary::GetFieldNames(const std::string& schema, const std::string& table) {
    // WHERE 1=0 returns no rows but still describes the columns. Any error is logged and yields an
    // empty list.
    std::string sql = "select * from " + GetQualifiedName(schema, table) + " where 1=0";
    TLog::GetLogger().Info("TDBDictionary.GetFieldNames: " + sql);
    std::vector<std::string> out;
    try {
        auto r = Conn().Exec(sql);
        for (int i = 0; i < r.ColumnCount(); ++i)
            out.push_back(r.ColumnName(i));
    } catch (const std::exception& e) {
        TLog::GetLogger().Debug(std::string("TDBDictionary.GetFieldNames: ") + e.what());
    }
    return out;
}

std::string TDBDictionary::GetDatabaseName() const { return Connection ? Connection->Params().Database : ""; }

bool TDBDictionary::CanCountRecords(const std::string& sql) const { return Helper->CanCountRecords(Connection, sql); }

// ---- TUniDBDictionary ----

std::string TUniDBDictionary::CatalogName(const std::string& name) {
    // Strips the surrounding quotes and turns each doubled quote into one: the input "My""Tab"
    // (with its outer quotes) becomes My"Tab. Names that are not quoted pass through unchanged.
    if (!IsQuotedIdentifier(name))
        return name;
    std::string out;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
        out += name[i];
        if (name[i] == '"')
            ++i;
    }
    return out;
}

// The schema is normalized and then unquoted, so it matches the stored catalog spelling.
std::vector<std::string> TUniDBDictionary::GetTables(const std::string& schema) {
    // Ordinary and partitioned tables of the schema, by name.
    return FirstColumn(Conn().Exec("select c.relname from pg_catalog.pg_class c "
                                   "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
                                   "where n.nspname = $1 and c.relkind in ('r', 'p') order by c.relname",
                                   {CatalogName(NormalizeName(schema))}));
}

// Plain views ('v') and materialized views ('m').
std::vector<std::string> TUniDBDictionary::GetViews(const std::string& schema) {
    return FirstColumn(Conn().Exec("select c.relname from pg_catalog.pg_class c "
                                   "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
                                   "where n.nspname = $1 and c.relkind in ('v', 'm') order by c.relname",
                                   {CatalogName(NormalizeName(schema))}));
}

std::vector<std::pair<std::string, std::int64_t>> TUniDBDictionary::GetTableRowEstimates(const std::string& schema) {
    // The same tables as GetTables; reltuples is -1 until the first vacuum or analyse, when the
    // statistics' live-tuple count is the better guess.
    auto r = Conn().Exec("select c.relname, case when c.reltuples >= 0 then c.reltuples::bigint "
                         "else coalesce(pg_catalog.pg_stat_get_live_tuples(c.oid), -1) end "
                         "from pg_catalog.pg_class c "
                         "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
                         "where n.nspname = $1 and c.relkind in ('r', 'p') order by c.relname",
                         {CatalogName(NormalizeName(schema))});
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (std::int64_t row = 0; row < r.RowCount(); ++row) {
        // A value that cannot be parsed leaves the estimate at -1, the same as an unknown count.
        std::int64_t n = -1;
        try {
            n = std::stoll(r.Value(row, 1));
        } catch (const std::exception&) {
        }
        out.emplace_back(r.Value(row, 0), n);
    }
    return out;
}

// Schema and table go through CatalogName only, without NormalizeName.
void TUniDBDictionary::GetIndexes(const std::string& schema, const std::string& table, TTableInfo& info) {
    // Every index of the table (the primary key's included), columns in index order.
    auto r = Conn().Exec("select i.relname, a.attname, ix.indisunique "
                         "from pg_catalog.pg_index ix "
                         "join pg_catalog.pg_class t on t.oid = ix.indrelid "
                         "join pg_catalog.pg_class i on i.oid = ix.indexrelid "
                         "join pg_catalog.pg_namespace n on n.oid = t.relnamespace "
                         "join pg_catalog.pg_attribute a on a.attrelid = t.oid and a.attnum = any(ix.indkey) "
                         "where n.nspname = $1 and t.relname = $2 "
                         "order by i.relname, array_position(ix.indkey::int2[], a.attnum)",
                         {CatalogName(schema), CatalogName(table)});
    for (std::int64_t row = 0; row < r.RowCount(); ++row) {
        std::string index = r.Value(row, 0), column = r.Value(row, 1);
        std::string columns = info.IndexColumns.Values(index);
        // Columns are joined with commas in index order, for example "a,b" for an index on (a, b).
        info.IndexColumns.SetValue(index, columns.empty() ? column : columns + "," + column);
        info.IndexKinds.SetValue(index, r.Value(row, 2) == "t" ? "UNIQUE" : "NON_UNIQUE");
    }
}

// ---- TPostgresDBDictionary ----

std::string TPostgresDBDictionary::NormalizeName(const std::string& name) const {
    // A name with any uppercase letter is quoted, because PostgreSQL folds unquoted names to lower
    // case: "Sales" is quoted, while "sales" passes unchanged.
    return Lower(name) != name ? Helper->QuoteName(name) : name;
}

std::vector<std::string> TPostgresDBDictionary::GetSchemas() {
    return FirstColumn(Conn().Exec("select SCHEMA_NAME from INFORMATION_SCHEMA.SCHEMATA"));
}

// Falls back to "public" when the query fails or current_schema() is null.
std::string TPostgresDBDictionary::GetDefaultSchema() {
    std::string schema = "public";
    try {
        auto r = Conn().Exec("select current_schema()");
        if (r.RowCount() > 0 && !r.IsNull(0, 0))
            schema = TrimText(r.Value(0, 0));
    } catch (const std::exception&) {
    }
    return schema;
}

TInfoList TPostgresDBDictionary::GetDBFieldTypes(const std::string& schema, const std::string& table) {
    auto r = Conn().Exec("SELECT COLUMN_NAME, DATA_TYPE,CHARACTER_MAXIMUM_LENGTH,NUMERIC_PRECISION, NUMERIC_SCALE "
                         "FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA=$1 and TABLE_NAME =$2 "
                         "ORDER BY ORDINAL_POSITION",
                         {CatalogName(schema), CatalogName(table)});
    TInfoList out;
    for (std::int64_t row = 0; row < r.RowCount(); ++row)
        out.Items.emplace_back(r.Value(row, "column_name"), TypeText(r, row, false));
    return out;
}

// Columns come from information_schema and indexes from pg_catalog. GetExtraTableInfo runs last,
// on the filled TTableInfo.
std::unique_ptr<TTableInfo> TPostgresDBDictionary::GetTableInfo(const std::string& schema, const std::string& table) {
    TLog::GetLogger().Info("TPostgresDBDictionary.GetTableInfo: " + schema + "." + table);
    auto info = std::make_unique<TTableInfo>(schema, table);
    const std::string s = CatalogName(schema), t = CatalogName(table);
    auto r = Conn().Exec("SELECT COLUMN_NAME, DATA_TYPE, COLUMN_DEFAULT, IS_NULLABLE, CHARACTER_MAXIMUM_LENGTH, "
                         "NUMERIC_PRECISION, NUMERIC_SCALE FROM INFORMATION_SCHEMA.COLUMNS "
                         "WHERE TABLE_SCHEMA=$1 and TABLE_NAME =$2 ORDER BY ORDINAL_POSITION",
                         {s, t});
    for (std::int64_t row = 0; row < r.RowCount(); ++row) {
        std::string name = r.Value(row, "column_name");
        info->FieldNames.push_back(name);
        info->FieldTypes.SetValue(name, TypeText(r, row, true));
        // "-1" and "0" read as true and false through TInfoList::ReadBool.
        info->NotNulls.SetValue(name, r.Value(row, "is_nullable") == "NO" ? "-1" : "0");
        // Each column name first gets "No" in IndexKinds; index names then join the same list with
        // their own kinds.
        info->IndexKinds.SetValue(name, "No");
        info->DefaultValues.SetValue(name, r.Value(row, "column_default"));
    }
    auto ix = Conn().Exec("select i.relname as index_name, a.attname as column_name, ix.indisunique, ix.indisprimary "
                          "from pg_catalog.pg_class t, pg_catalog.pg_class i, pg_catalog.pg_index ix, "
                          "pg_catalog.pg_attribute a, pg_catalog.pg_namespace n "
                          "where t.oid = ix.indrelid and i.oid = ix.indexrelid and a.attrelid = t.oid "
                          "and a.attnum = ANY(ix.indkey) and n.oid = t.relnamespace and t.relkind in ('r', 'p') "
                          "and t.relname = $1 and n.nspname = $2 "
                          "order by i.relname, array_position(ix.indkey::int2[], a.attnum)",
                          {t, s});
    for (std::int64_t row = 0; row < ix.RowCount(); ++row) {
        std::string index = ix.Value(row, 0), column = ix.Value(row, 1);
        // Columns of the primary key go only into PrimaryKeys and are left out of IndexColumns.
        if (ix.Value(row, 3) == "t") {
            info->PrimaryKeys.SetValue(column, "-1");
            continue;
        }
        std::string columns = info->IndexColumns.Values(index);
        info->IndexColumns.SetValue(index, columns.empty() ? column : columns + "," + column);
        info->IndexKinds.SetValue(index, ix.Value(row, 2) == "t" ? "UNIQUE" : "NON_UNIQUE");
    }
    GetExtraTableInfo(schema, table, *info);
    return info;
}

std::vector<std::string> TPostgresDBDictionary::GetDatabases() {
    return FirstColumn(Conn().Exec("SELECT datname FROM pg_database WHERE datistemplate = false ORDER BY datname"));
}

// A result is editable only when every column comes from one ordinary or partitioned table and a
// row key is available. That key is the complete primary key, or failing that the ctid system
// column. Otherwise Why explains why the result is read-only.
TEditableResult TDBDictionary::EditableResult(TPgConnection& c, const TPgResult& res) {
    constexpr unsigned TidOid = 27;
    TEditableResult out;
    const int cols = res.ColumnCount();
    out.TableColumns.assign(static_cast<std::size_t>(cols), std::string());
    std::set<unsigned> tables;
    int ctidColumn = -1;
    bool plain = true;
    // A table oid of 0 marks a computed column. A system column of the table (negative column
    // number) with type tid and the name ctid can serve as a row key.
    for (int i = 0; i < cols; ++i) {
        const unsigned t = res.ColumnTableOid(i);
        if (t == 0)
            plain = false;
        else
            tables.insert(t);
        if (t != 0 && res.ColumnTableColumn(i) < 0 && res.ColumnTypeOid(i) == TidOid && res.ColumnName(i) == "ctid")
            ctidColumn = i;
    }
    if (cols == 0) {
        out.Why = "Read-only: the result has no columns";
        return out;
    }
    if (!plain) {
        out.Why = "Read-only: not every column is a column of a table";
        return out;
    }
    if (tables.size() != 1) {
        out.Why = "Read-only: the result comes from more than one table";
        return out;
    }
    const std::string oid = std::to_string(*tables.begin());
    auto rel = c.Exec("select n.nspname, c.relname, c.relkind from pg_catalog.pg_class c "
                      "join pg_catalog.pg_namespace n on n.oid = c.relnamespace where c.oid = $1",
                      {oid});
    if (rel.RowCount() != 1) {
        out.Why = "Read-only: the source table is unknown";
        return out;
    }
    out.Table = PgQuoteIdent(rel.Value(0, 0)) + "." + PgQuoteIdent(rel.Value(0, 1));
    const std::string kind = rel.Value(0, 2);
    auto attrs = c.Exec("select attnum, attname from pg_catalog.pg_attribute "
                        "where attrelid = $1 and attnum > 0 and not attisdropped",
                        {oid});
    std::map<int, std::string> names;
    for (std::int64_t r = 0; r < attrs.RowCount(); ++r)
        names[std::stoi(attrs.Value(r, 0))] = attrs.Value(r, 1);
    std::map<int, int> resultColumnOf; // attnum -> result column
    for (int i = 0; i < cols; ++i) {
        const int att = res.ColumnTableColumn(i);
        if (att > 0) {
            out.TableColumns[static_cast<std::size_t>(i)] = names.count(att) ? names[att] : std::string();
            // emplace keeps the first result column when the same table column appears twice.
            resultColumnOf.emplace(att, i);
        }
    }
    auto pk = c.Exec("select a.attnum, a.attname from pg_catalog.pg_index i "
                     "join pg_catalog.pg_attribute a on a.attrelid = i.indrelid "
                     "and a.attnum = any(i.indkey) where i.indrelid = $1 and i.indisprimary",
                     {oid});
    std::vector<std::pair<int, std::string>> key;
    // The key is complete only when the table has a primary key and every key column appears in
    // the result.
    bool keyComplete = pk.RowCount() > 0;
    for (std::int64_t r = 0; r < pk.RowCount(); ++r) {
        auto it = resultColumnOf.find(std::stoi(pk.Value(r, 0)));
        if (it == resultColumnOf.end())
            keyComplete = false;
        else
            key.emplace_back(it->second, pk.Value(r, 1));
    }
    // Checked in order: not a table, full primary key, ctid, otherwise read-only. Example: "select
    // id, name from t" with primary key id gives Key {(0,"id")}.
    if (kind != "r" && kind != "p")
        out.Why = "Read-only: the result does not come from a table";
    else if (keyComplete)
        out.Key = key;
    else if (ctidColumn >= 0)
        out.Key = {{ctidColumn, "ctid"}};
    else
        out.Why = "Read-only: the result does not include the primary key of " + out.Table;
    // Editable exactly when a key was chosen.
    out.Editable = !out.Key.empty();
    return out;
}

} // namespace quandrel
