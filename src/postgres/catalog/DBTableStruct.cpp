/*
 * Fills a destination table's structure from the connection. The dictionary's catalogue type text
 * per column goes into FieldDBTypes. A select that returns no rows then yields the result columns,
 * and their server type oids map to field types. SetConnection must come first: it either borrows
 * the caller's dictionary or builds and binds an owned PostgreSQL one, and Dict throws when
 * neither is usable.
 */
#include "postgres/catalog/DBTableStruct.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/client/PgConnection.h"

namespace quandrel {

// Any oid not listed, including the 0 that TPgResult gives when it has no result, falls to
// ftString.
TFieldType FieldTypeOfPgType(unsigned oid) {
    switch (oid) {
    case 16: return ftBoolean;     // bool
    case 17: return ftBlob;        // bytea
    case 20: return ftLargeint;    // int8
    case 21: return ftSmallint;    // int2
    case 23: return ftInteger;     // int4
    case 26: return ftInteger;     // oid
    case 25: return ftMemo;        // text
    case 114: case 3802: return ftMemo; // json, jsonb
    case 142: return ftMemo;       // xml
    case 700: case 701: return ftFloat; // float4, float8
    case 1700: return ftFloat;     // numeric: travels as text, the writer keeps every digit
    case 790: return ftCurrency;   // money
    case 1042: return ftFixedChar; // bpchar
    case 1043: case 19: return ftString; // varchar, name
    case 1082: return ftDate;
    case 1083: case 1266: return ftTime; // time, timetz
    case 1114: case 1184: return ftDateTime; // timestamp, timestamptz
    case 2950: return ftGuid;      // uuid
    default: return ftString;
    }
}

TDBTableStruct::TDBTableStruct(const std::string& localeName) : TTableStruct(localeName) {}
TDBTableStruct::~TDBTableStruct() = default;

// A given dictionary is used as it is. Otherwise a fresh owned PostgreSQL dictionary replaces any
// earlier one and is bound to the same connection.
void TDBTableStruct::SetConnection(TPgConnection* connection, const std::string& dbTypeName, TDBDictionary* dictionary) {
    Connection = connection;
    Dictionary = dictionary;
    if (!Dictionary) {
        OwnDictionary = std::make_unique<TPostgresDBDictionary>();
        OwnDictionary->SetConnection(connection);
    }
    SetDBType(dbTypeName);
}

// The borrowed dictionary wins. The owned one counts only while a connection is set, so a null
// connection makes every catalogue call throw.
TDBDictionary& TDBTableStruct::Dict() const {
    if (Dictionary)
        return *Dictionary;
    if (!OwnDictionary || !Connection)
        throw Exception("TDBTableStruct has no connection.");
    return *OwnDictionary;
}

void TDBTableStruct::FillStruct() {
    auto& log = TLog::GetLogger();
    log.Info("TDBTableStruct.FillStruct, DBType: " + DBType());
    // Cleared before Dict is asked, so a missing connection leaves FieldDBTypes empty rather than
    // holding an earlier table's types.
    FieldDBTypes.Clear();
    for (auto& [name, type] : Dict().GetDBFieldTypes(SchemaName, TableName).Items)
        FieldDBTypes.Set(name, type);
    log.Info("TDBTableStruct.FillStruct, GetFieldDBTypes: " + SchemaName + "." + TableName);
    // "where 1=0" returns no rows yet still describes every column, so names and type oids come
    // without fetching data.
    std::string sql = Dict().GetSelectSQL(SchemaName, TableName) + " where 1=0";
    FetchFieldNamesAndTypes(sql);
    log.Info("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: " + sql);
}

// All three lists are cleared before the connection check, so a failure leaves them empty. A
// duplicated column name appears twice in the name lists but keeps one FieldTypes entry, the later
// one's.
void TDBTableStruct::FetchFieldNamesAndTypes(const std::string& sql) {
    TableFieldNames.clear();
    FieldNames.clear();
    FieldTypes.clear();
    if (!Connection)
        throw Exception("TDBTableStruct has no connection.");
    auto r = Connection->Exec(sql);
    for (int i = 0; i < r.ColumnCount(); ++i) {
        std::string name = r.ColumnName(i);
        TableFieldNames.push_back(name);
        FieldNames.push_back(name);
        FieldTypes[name] = FieldTypeOfPgType(r.ColumnTypeOid(i));
    }
}

} // namespace quandrel
