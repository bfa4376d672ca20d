#pragma once
// Catalogue questions on the open connection: databases, schemas, tables, views, columns, keys and
// indexes. This is the one place that holds catalogue SQL; every name travels as a bound parameter.
#include "base/RttiUtil.h"
#include "postgres/catalog/TableInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quandrel {

class TPgConnection;
class TPgResult;
class TDBHelper;

// Whether the rows of a query's result can be edited, and how a row is found again.
struct TEditableResult {
    bool Editable = false;
    std::string Why;                              // why not ("Read-only: …"), empty when editable
    std::string Table;                            // "schema"."table", quoted; empty when unknown
    std::vector<std::string> TableColumns;        // each result column's name in the table, or empty
    std::vector<std::pair<int, std::string>> Key; // result column and key column ("ctid": the address)
};

class TDBDictionary : public TObject {
public:
    // Editable when every column of res is a column of one table, and that table's primary key
    // (or the row address, a "ctid" column) is among them; asks the catalogue on c.
    static TEditableResult EditableResult(TPgConnection& c, const TPgResult& res);

    TDBDictionary();
    ~TDBDictionary() override;

    virtual void GetIndexes(const std::string& schema, const std::string& table, TTableInfo& info) = 0;
    virtual void GetExtraTableInfo(const std::string& schema, const std::string& table, TTableInfo& info) {}
    virtual std::string NormalizeName(const std::string& name) const { return name; }
    virtual std::string GetConnectionName() const;
    virtual std::vector<std::string> GetSchemas() = 0;
    virtual std::string GetDefaultSchema() = 0;
    virtual std::vector<std::string> GetTables(const std::string& schema) = 0;
    virtual std::vector<std::string> GetViews(const std::string& schema) = 0;
    // Each table of GetTables with the server's estimate of its row count (pg_class.reltuples, or
    // the live-tuple statistic before the first analyse; no scan); -1 when the server has none.
    virtual std::vector<std::pair<std::string, std::int64_t>> GetTableRowEstimates(const std::string& schema) {
        return {};
    }
    // name=type text per column, in column order.
    virtual TInfoList GetDBFieldTypes(const std::string& schema, const std::string& table) = 0;
    virtual std::unique_ptr<TTableInfo> GetTableInfo(const std::string& schema, const std::string& table) = 0;
    // Columns that alone form a unique index.
    virtual std::vector<std::string> GetUniqueKeys(const std::string& schema, const std::string& table);
    virtual std::string GetDropTableSQL(const std::string& schema, const std::string& table) const;

    // Binds the dictionary to a connection (not owned) and creates the helper of its dialect.
    void SetConnection(TPgConnection* connection);
    TPgConnection* GetConnection() const { return Connection; }
    TDBHelper& GetHelper() const { return *Helper; }
    std::string GetQualifiedName(const std::string& schema, const std::string& table) const;
    std::string GetSelectSQL(const std::string& schema, const std::string& table) const;
    std::string GetCountSQL(const std::string& schema, const std::string& table) const;
    // The columns of a query on the table that returns no rows; what was found when it fails.
    std::vector<std::string> GetFieldNames(const std::string& schema, const std::string& table);
    virtual std::vector<std::string> GetDatabases() = 0;
    std::string GetDatabaseName() const;
    bool IsServerDatabase() const { return true; }
    bool CanCountRecords(const std::string& sql) const;

    // The schema last chosen in the database tree, and the table selected there (empty for none).
    std::string CurrentSchema;
    std::string CurrentTable;

protected:
    TPgConnection* Connection = nullptr;
    std::unique_ptr<TDBHelper> Helper;
    TPgConnection& Conn() const;
};

// The catalogue the client library offers generically: tables, views, indexes.
class TUniDBDictionary : public TDBDictionary {
public:
    void GetIndexes(const std::string& schema, const std::string& table, TTableInfo& info) override;
    std::vector<std::string> GetTables(const std::string& schema) override;
    std::vector<std::string> GetViews(const std::string& schema) override;
    std::vector<std::pair<std::string, std::int64_t>> GetTableRowEstimates(const std::string& schema) override;

protected:
    // A name as stored in the catalogue: a quoted identifier is unquoted.
    static std::string CatalogName(const std::string& name);
};

class TPostgresDBDictionary : public TUniDBDictionary {
public:
    // A name with an upper-case letter comes back quoted, so it keeps its case in SQL.
    std::string NormalizeName(const std::string& name) const override;
    std::vector<std::string> GetSchemas() override;
    // "public" when the server cannot say.
    std::string GetDefaultSchema() override;
    TInfoList GetDBFieldTypes(const std::string& schema, const std::string& table) override;
    std::unique_ptr<TTableInfo> GetTableInfo(const std::string& schema, const std::string& table) override;
    std::vector<std::string> GetDatabases() override;
};

} // namespace quandrel
