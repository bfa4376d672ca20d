#pragma once
// The destination side of a session: schema and table, how rows are loaded, an optional SQL script
// instead of the database, and the destination field (date format, NULL text) of every column.
#include "engine/TableStruct.h"
#include "session/DataConvertModel.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quandrel {

class TConvertSessionObjectFactory;
class TDataWriter;
class TDBTableStruct;
class TDBDictionary;
class TUniDBWriter;
class TSqlWriter;

struct TDestItemInfo {
    std::string Name;
    std::string DateFormat;
    std::string NullValue; // a source value equal to it (letter case ignored) is written as NULL
    bool Marked = false;
};

// "name=value" lines of a list, the form in which lists are compared.
std::string NameValueText(const TNameValueList& list);

class TDestOptions : public TDataConvertModel {
public:
    std::vector<std::string> FieldNames; // one per delivered column, in column order
    TNameValueList DateFormats;
    TNameValueList NullValues;
    std::vector<std::string> MarkedFields;
    TDataWriter* Writer = nullptr; // chosen by PrepareWriter; not owned
    bool IsMultiItem = false, IsFirstItem = false, IsLastItem = false;

    bool SameAs(const TDataConvertModel& other) const override;

    virtual void CreateWriters() {}
    virtual void FreeWriters() { Writer = nullptr; }
    virtual void PrepareWriter() = 0;
    virtual bool WritesData() const { return true; }
    virtual std::string GetDestDescription() const = 0;
    virtual std::string GetItemName() const = 0;
    virtual void InitFieldsFromTable() = 0;
    // Whether a field takes a date format (asked of the destination's structure).
    virtual bool FieldTakesDateFormat(const std::string& name) const { return true; }

    void AddField(const TDestItemInfo& item);     // keeps the date format only for fields that take one
    void AddFieldAsIs(const TDestItemInfo& item); // keeps any non-empty date format
    void ClearFields();
    std::string GetFieldName(int index) const;
    std::string GetDateFormat(int index) const;
    std::string GetNullValue(int index) const;
    bool IsMarked(int index) const;
    int GetFieldCount() const { return static_cast<int>(FieldNames.size()); }
};

class TDestSchemaOptions : public TDataConvertModel {
public:
    std::string SchemaName; // key DestSchema (older files: Schema)
    void SaveToIni(TSessionIni& ini, const std::string& section) override;
    void LoadFromIni(const TSessionIni& ini, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    std::string ClassName() const override { return "DestSchemaOptions"; }
};

class TDestTableOptions : public TDataConvertModel {
public:
    std::string SchemaName; // copied from the schema options
    std::string TableName;  // key DestTable (older files: Table)
    std::string LoadType;   // a TLoadType name; the file holds its LoadTypeCode
    std::string UpdateKey;  // written only with Update and Upsert
    bool SaveToSql = false;
    std::string SaveToSqlFile;
    std::string SqlToSqlEncoding;

    void SaveToIni(TSessionIni& ini, const std::string& section) override;
    void LoadFromIni(const TSessionIni& ini, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    std::string ClassName() const override { return "DestTableOptions"; }
};

class TTableDestOptions : public TDestOptions {
public:
    TTableDestOptions();
    ~TTableDestOptions() override;
    TDestSchemaOptions Schema;
    TDestTableOptions Table;
    // The target table as the database describes it (columns, types, date fields).
    std::unique_ptr<TDBTableStruct> TableStruct;
    // Type texts of DestFields as the file wrote them, used while the table is not read.
    TNameValueList StoredDBTypes;
    // Columns this run created with types of the program's choosing (not saved: a later run
    // meets the table as one it did not create). The writer widens them rather than refuse a value.
    std::vector<std::string> WidenableColumns;

    // The target's dictionary (not owned); the application's target side when not set.
    void SetDictionary(TDBDictionary* dictionary);
    TDBDictionary* GetDictionary() const;
    // Reads the table's columns from the database and gives the structure the field list.
    void ApplyToTableStruct();
    void AfterLoad() override { ApplyToTableStruct(); }
    std::string GetFieldDBType(const std::string& name) const;

    // Schema keys, table keys, then DestFields ("name;type;format;null" entries joined with "|").
    void SaveToIni(TSessionIni& ini, const std::string& section) override;
    void LoadFromIni(const TSessionIni& ini, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    std::string Describe() const override;
    std::string ClassName() const override { return "TableDestOptions"; }

    // The SQL script writer when SaveToSql names a file, else the database writer; both work
    // from the table structure read from the database.
    void PrepareWriter() override;
    void CreateWriters() override;
    void FreeWriters() override;
    std::unique_ptr<TUniDBWriter> DBWriter;
    std::unique_ptr<TSqlWriter> SqlWriter;
    std::string GetDestDescription() const override;
    std::string GetItemName() const override { return TrimText(Table.TableName); }
    void InitFieldsFromTable() override;
    bool FieldTakesDateFormat(const std::string& name) const override;

    std::string GetSchemaName() const { return Schema.SchemaName; }
    std::string GetTableName() const { return Table.TableName; }
    std::string GetLoadType() const { return Table.LoadType; }
    std::string GetUpdateKey() const { return Table.UpdateKey; }

private:
    TDBDictionary* Dictionary = nullptr;
};

class TDestSetOptions : public TDataConvertModel {
public:
    TDestSetOptions(TConvertSessionObjectFactory& factory, std::string destType);
    std::string DestType;
    std::unique_ptr<TDestOptions> Dest;
    virtual std::string GetDestDescription() const { return Dest->GetDestDescription(); }
};

class T1ItemDestSetOptions : public TDestSetOptions {
public:
    using TDestSetOptions::TDestSetOptions;
    void SaveToIni(TSessionIni& ini, const std::string& section) override { Dest->SaveToIni(ini, section); }
    void LoadFromIni(const TSessionIni& ini, const std::string& section) override {
        Dest->LoadFromIni(ini, section);
    }
    bool SameAs(const TDataConvertModel& other) const override;
    void AfterLoad() override { Dest->AfterLoad(); }
    std::string Describe() const override { return Dest->Describe(); }
    std::string ClassName() const override { return "1ItemDestSetOptions"; }
};

} // namespace quandrel
