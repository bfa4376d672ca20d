#pragma once
// Creating a destination table: column names cleaned and made unique, types proposed from the
// source's fields, the CREATE TABLE and CREATE INDEX statements built from a TTableInfo, run
// through the script executor and reported. The "Create Table" dialog only edits a TTableInfo.
#include "base/RttiUtil.h"
#include "postgres/catalog/TableInfo.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quandrel {

class TDBHelper;
class TSqlExecutor;

// One index row of the dialog.
struct TIndexInfo {
    std::string Name;
    std::string Columns; // comma-separated
    std::string Kind;    // "UNIQUE" or "NON_UNIQUE"
};

class TTableCreator : public TObject {
public:
    TTableCreator();
    ~TTableCreator() override;
    TTableCreator(const TTableCreator&) = delete;
    TTableCreator& operator=(const TTableCreator&) = delete;

    // Slots in order.
    virtual void BeforeCreate() {}
    virtual void AfterCreate() {}
    virtual std::unique_ptr<TDBHelper> CreateDBHelper();
    virtual std::string GetQualifiedTableName();
    virtual std::string GetColumnType(const std::string& typeText) { return typeText; }
    virtual std::string GetDefaultClause();
    virtual std::string GetAutoIncrementClause() { return {}; }
    virtual std::string GetTableOptions() { return {}; }
    virtual bool KeepIndexNames() { return true; }
    virtual void FillDataTypes();
    virtual void FillLobTypes();
    void SetExecutor(TSqlExecutor* executor) { Executor = executor; }
    virtual std::size_t GetMaxTableNameLength() { return 255; }
    // Also the limit of index names and of the primary key's name.
    virtual std::size_t GetMaxFieldNameLength() { return 255; }
    virtual std::string ApplyNameCase(const std::string& name) { return name; }
    virtual bool SupportsAutoIncrement() { return true; }
    virtual bool SupportsDefaultValue() { return true; }
    virtual bool SupportsNotNull() { return true; }
    virtual bool SupportsIndexes() { return true; }

    // The table being created (not owned).
    void SetTableInfo(TTableInfo* info) { TableInfo = info; }
    TTableInfo* GetTableInfo() const { return TableInfo; }
    void BuildStatements();
    // Builds, then runs CREATE TABLE and, when it succeeded, each index; server errors propagate.
    bool Execute();
    // CREATE TABLE, CR LF, then the index statements one per line.
    std::string GetScriptText() const;
    std::string NormalizeTableName(const std::string& text);
    std::string NormalizeFieldName(const std::string& text);
    // An error text, or empty when the name is acceptable.
    std::string CheckTableName(const std::string& name);
    std::string CheckFieldName(const std::string& name);
    std::string CheckIndexName(const std::string& name);
    std::string MakeIndexName(const std::string& indexName);

    // The grid's rows for proposed name=type columns: names cleaned and made unique, the default
    // type where none is proposed; flags cleared.
    std::vector<TFieldInfo> ProposeColumns(const std::vector<std::pair<std::string, std::string>>& columns);
    // Column names without types: "Field_" + position for an empty name, "_2", "_3"... for a repeat.
    std::vector<std::pair<std::string, std::string>>
    ColumnsFromFieldNames(const std::vector<std::string>& names) const;
    // The dialog's checks on OK, in order; the first failure's message, or empty. A primary key on
    // a large-object type is also unticked in columns.
    std::string Validate(const std::string& tableName, std::vector<TFieldInfo>& columns,
                         const std::vector<TIndexInfo>& indexes);
    // The dialog's content as the table info to build from.
    static void ToTableInfo(TTableInfo& info, const std::string& schema, const std::string& tableName,
                            const std::vector<TFieldInfo>& columns, const std::vector<TIndexInfo>& indexes);

    std::string CreateStatement;
    std::vector<std::string> IndexStatements;
    std::vector<std::string> QuoteChars, InvalidChars, SeparatorChars, WideParenChars;
    std::vector<std::string> ColumnNames;
    std::string DefaultColumnType;
    std::vector<std::string> DataTypes;
    std::vector<std::string> FieldTypeModes;
    std::vector<std::string> LobTypes;
    TFieldInfo FieldInfo;

protected:
    TTableInfo* TableInfo = nullptr;
    TSqlExecutor* Executor = nullptr;
    std::unique_ptr<TDBHelper> DBHelper;
    // Construction steps that call the slots; each concrete class runs them from its constructor.
    void Initialize();

private:
    std::string CheckName(const std::string& what, const std::string& name, std::size_t maxLength);
    std::string StripDottedPrefixes(const std::string& name) const;
    std::string CleanName(std::string text, bool field);
};

} // namespace quandrel
