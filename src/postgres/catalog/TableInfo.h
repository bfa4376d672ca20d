#pragma once
// The structure of one table as the catalogue gives it, and one column of a table being created.
#include <string>
#include <utility>
#include <vector>

namespace quandrel {

// An ordered name=value list; names compare without regard to letter case.
class TInfoList {
public:
    std::vector<std::pair<std::string, std::string>> Items;

    // Empty text for a missing name.
    std::string Values(const std::string& name) const;
    // Replaces the value of an existing entry, else appends one.
    void SetValue(const std::string& name, const std::string& value);
    bool Has(const std::string& name) const;
    // -1/0 and true/false; false for a missing name or any other text.
    bool ReadBool(const std::string& name) const;
    std::size_t Count() const { return Items.size(); }
    const std::string& Name(std::size_t i) const { return Items[i].first; }
    const std::string& Value(std::size_t i) const { return Items[i].second; }
    void Clear() { Items.clear(); }
};

class TTableInfo {
public:
    TTableInfo() = default;
    TTableInfo(std::string schema, std::string table) : SchemaName(std::move(schema)), TableName(std::move(table)) {}

    std::string SchemaName;
    std::string TableName;
    std::vector<std::string> FieldNames; // catalogue order
    TInfoList FieldTypes;                // name=type text: integer, character varying(50), numeric(10,2)
    TInfoList NotNulls;                  // name=-1 when NOT NULL, else 0
    TInfoList PrimaryKeys;               // name=-1 for each primary key column
    TInfoList AutoIncrements;            // never filled for PostgreSQL
    TInfoList DefaultValues;             // name=default expression
    TInfoList IndexColumns;              // index name=columns joined by ","
    TInfoList IndexKinds;                // index name=UNIQUE|NON_UNIQUE; also column name=No per column

    bool IsNotNull(const std::string& field) const { return NotNulls.ReadBool(field); }
    bool IsPrimaryKey(const std::string& field) const { return PrimaryKeys.ReadBool(field); }
    std::string GetFieldType(const std::string& field) const { return FieldTypes.Values(field); }
    std::vector<std::string> GetPrimaryKeyFields() const;
};

struct TFieldInfo {
    std::string Name;
    std::string DataType;
    bool NotNull = false;
    bool PrimaryKey = false;
    bool AutoIncrement = false;
    std::string DefaultValue;
};

} // namespace quandrel
