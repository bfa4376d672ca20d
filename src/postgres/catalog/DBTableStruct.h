#pragma once
// The destination table's structure, read from the database: column types as the catalogue
// writes them and a field type per column from the server's own type of each result column.
#include "engine/TableStruct.h"

#include <memory>
#include <string>

namespace quandrel {

class TPgConnection;
class TDBDictionary;

class TDBTableStruct : public TTableStruct {
public:
    explicit TDBTableStruct(const std::string& localeName = "");
    ~TDBTableStruct() override;

    // The open connection (not owned) and the database kind, which picks the date parser.
    // The dictionary is the caller's when given, else one of our own bound to the connection.
    void SetConnection(TPgConnection* connection, const std::string& dbTypeName = "Postgres",
                       TDBDictionary* dictionary = nullptr);
    TPgConnection* GetConnection() const { return Connection; }

    // Reads the columns of SchemaName.TableName. Errors of the database pass to the caller.
    void FillStruct();
    // Runs a query that returns no rows and takes its result columns.
    void FetchFieldNamesAndTypes(const std::string& sql);

private:
    TPgConnection* Connection = nullptr;
    TDBDictionary* Dictionary = nullptr;
    std::unique_ptr<TDBDictionary> OwnDictionary;
    TDBDictionary& Dict() const;
};

// The field type of a server type (pg_type oid); types without a closer match are strings.
TFieldType FieldTypeOfPgType(unsigned oid);

} // namespace quandrel
