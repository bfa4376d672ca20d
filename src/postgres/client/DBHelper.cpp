/*
 * Dialect helpers shared by statement builders. The base class escapes literals and guards the
 * date-conversion hook. It also qualifies and joins names through the virtual QuoteName, so a
 * dialect changes quoting in one place. The PostgreSQL helper quotes identifiers idempotently and
 * composes an upsert from a writable CTE.
 */
#include "postgres/client/DBHelper.h"

#include "base/Exception.h"
#include "postgres/client/PgConnection.h"

namespace quandrel {

// TrimText is defined once, in app/StrUtil.cpp.

bool IsQuotedIdentifier(const std::string& name) {
    // At least the two enclosing quotes are needed, and an inner quote must pair with the next
    // character, which cannot be the closing one. "a""b" (with outer quotes) passes, while "a"b"
    // and "a"" fail.
    if (name.size() < 2 || name.front() != '"' || name.back() != '"')
        return false;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
        if (name[i] == '"') {
            if (i + 2 < name.size() && name[i + 1] == '"')
                ++i;
            else
                return false;
        }
    }
    return true;
}

// Doubles each single quote and adds no enclosing quotes: O'Brien becomes O''Brien.
std::string TDBHelper::EscapeString(const std::string& text) const {
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out;
}

// The message carries the runtime class name, so the dialect lacking the override can be told
// apart.
std::string TDBHelper::GetStringToDateFunction(const std::string&) const {
    if (UseStringToDateFunction())
        throw Exception("Class: " + ClassNameOf(*this) + " Should implement GetStringToDateFunction");
    return {};
}

// The table is trimmed before quoting too. With the PostgreSQL helper, ("public", " Orders ")
// gives "public"."Orders".
std::string TDBHelper::GetQualifiedName(const std::string& schema, const std::string& table) const {
    std::string s = TrimText(schema);
    std::string t = QuoteName(TrimText(table));
    return s.empty() ? t : QuoteName(s) + "." + t;
}

std::string TDBHelper::JoinQuotedNames(const std::vector<std::string>& names) const {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += ",";
        out += QuoteName(names[i]);
    }
    return out;
}

std::string TPostgresDBHelper::QuoteName(const std::string& name) const {
    if (IsQuotedIdentifier(name))
        return name;
    return PgQuoteIdent(name);
}

// Every field goes into the INSERT lists, the key field into the UPDATE's WHERE, and the rest into
// its SET. With fields (id,name), key id and a source giving $1, $2, the result is UPDATE ... SET
// "name"=$2 WHERE "id"=$1, then an INSERT of $1,$2 only when that update returned no row.
std::string TPostgresDBHelper::GetUpsertSQL(const std::string& schema, const std::string& table,
                                            const TParamSource& params, const std::vector<std::string>& fields,
                                            const std::string& keyField) const {
    std::string columns, values, sets, condition;
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string q = QuoteName(fields[i]);
        std::string p = params(i);
        if (i) {
            columns += ",";
            values += ",";
        }
        columns += q;
        values += p;
        // Compared by exact text before quoting. A repeated key field keeps its first parameter in
        // the condition and still adds a column.
        if (fields[i] == keyField) {
            if (condition.empty())
                condition = q + "=" + p;
        } else {
            if (!sets.empty())
                sets += ",";
            sets += q + "=" + p;
        }
    }
    // Without the key among the written columns the UPDATE would touch every row.
    if (condition.empty())
        throw Exception("Upsert key field " + keyField + " is not among the written columns of " + table + ".");
    if (sets.empty())
        sets = condition; // only the key is written: a no-op update still finds the row
    std::string qualified = GetQualifiedName(schema, table);
    return "WITH upsert AS (UPDATE " + qualified + " SET " + sets + " WHERE " + condition + " RETURNING *)\r\n" +
           "INSERT INTO " + qualified + " (" + columns + ") SELECT " + values +
           " WHERE NOT EXISTS (SELECT * FROM upsert)";
}

} // namespace quandrel
