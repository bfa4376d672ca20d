#pragma once
// SQL dialect rules the statement builders, readers and writers ask for: quoting, literals,
// parameters, limit clause, large-object type names, upsert, the connection probe.
#include "base/RttiUtil.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quandrel {

class TPgConnection;

class TDBHelper : public TObject {
public:
    // Yields the parameter text of the i-th field of the written field list.
    using TParamSource = std::function<std::string(std::size_t index)>;

    virtual std::string QuoteName(const std::string& name) const { return name; }
    virtual std::string EscapeString(const std::string& text) const;
    virtual bool UseTransaction() const { return true; }
    virtual int GetCommitCount() const { return 1000; }
    virtual std::string GetUpsertSQL(const std::string& schema, const std::string& table, const TParamSource& params,
                                     const std::vector<std::string>& fields, const std::string& keyField) const = 0;
    virtual std::string GetParamText(const std::string& name, const std::string& typeText) const { return ":" + name; }
    virtual std::string GetLobParamText(const std::string& name, const std::string& typeText) const {
        return ":" + name;
    }
    virtual std::string GetRawDateValue() const { return {}; }
    virtual bool UseStringToDateFunction() const = 0;
    // The field type is given by its name ("ftDateTime"); a dialect that needs a conversion
    // function but does not name one fails here.
    virtual std::string GetStringToDateFunction(const std::string& fieldTypeName) const;
    virtual std::string GetProbeSQL() const { return {}; }
    virtual std::string AddLimit(const std::string& sql, std::int64_t n) const { return sql; }
    virtual std::string QuoteTableName(const std::string& name) const { return QuoteName(name); }
    virtual std::string QuoteFieldName(const std::string& name) const { return QuoteName(name); }
    virtual std::string GetBlobTypeName() const { return "BLOB"; }
    virtual std::string GetClobTypeName() const { return "CLOB"; }
    virtual bool CanCountRecords(TPgConnection* connection, const std::string& sql) const { return true; }
    virtual void AdjustCreateTableSQL(std::vector<std::string>& statements) const {}

    // "schema"."table", or the table alone when the trimmed schema is empty.
    std::string GetQualifiedName(const std::string& schema, const std::string& table) const;
    std::string JoinQuotedNames(const std::vector<std::string>& names) const;
};

class TPostgresDBHelper : public TDBHelper {
public:
    // Always a quoted identifier with inner double quotes doubled; a name that already is a
    // well-formed quoted identifier is returned as it is, so quoting twice changes nothing.
    std::string QuoteName(const std::string& name) const override;
    // Row-by-row statements commit one by one unless the writer opens its own transaction.
    bool UseTransaction() const override { return false; }
    // WITH upsert AS (UPDATE ... RETURNING *) INSERT ... WHERE NOT EXISTS: needs no unique index.
    std::string GetUpsertSQL(const std::string& schema, const std::string& table, const TParamSource& params,
                             const std::vector<std::string>& fields, const std::string& keyField) const override;
    bool UseStringToDateFunction() const override { return true; }
    std::string GetStringToDateFunction(const std::string& fieldTypeName) const override { return "to_timestamp"; }
    std::string GetProbeSQL() const override { return "select now()"; }
    std::string AddLimit(const std::string& sql, std::int64_t n) const override {
        return sql + " limit " + std::to_string(n);
    }
    std::string GetBlobTypeName() const override { return "BYTEA"; }
    std::string GetClobTypeName() const override { return "TEXT"; }
};

// True for "..." with every inner double quote doubled.
bool IsQuotedIdentifier(const std::string& name);
// Removes characters with code 32 or below from both ends.
std::string TrimText(const std::string& text);

} // namespace quandrel
