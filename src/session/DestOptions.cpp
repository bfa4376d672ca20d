/*
 * Implements the destination side of a session: a list of delivered fields with per-field date
 * formats, NULL texts and marks; schema and table keys kept in a session ini section; and a table
 * destination that reads the target table through a dictionary and picks a writer.
 * TTableDestOptions owns a Schema part and a Table part, and SaveToIni and LoadFromIni pass the
 * same section to both before handling DestFields. After a load, AfterLoad reads the table's
 * columns into TableStruct. PrepareWriter reads them again if the names have changed, then points
 * Writer at the SQL script writer or the database writer.
 */
#include "session/DestOptions.h"

#include "base/AppGlobals.h"
#include "session/DBObjectFactory.h"
#include "base/Exception.h"
#include "engine/LoadType.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/catalog/DBTableStruct.h"
#include "postgres/client/PgConnection.h"
#include "postgres/writer/PostgresWriter.h"
#include "postgres/writer/SqlWriter.h"
#include "session/SessionObjectFactory.h"

#include <algorithm>

namespace quandrel {

namespace {
// Compares byte by byte ignoring case; the lengths are checked first so std::equal never reads
// past b, and each char goes through unsigned char because tolower of a negative char is
// undefined.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

// Each pair becomes a "name=value\n" line in the list's own order, so two lists holding the same
// pairs in a different order compare unequal.
std::string NameValueText(const TNameValueList& list) {
    std::string out;
    for (const auto& [n, v] : list.Items())
        out += n + "=" + v + "\n";
    return out;
}

// ---- TDestOptions ----

bool TDestOptions::SameAs(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TDestOptions*>(&other);
    // Field order matters because names are joined in order; MarkedFields take no part in the
    // comparison.
    return o && JoinList(FieldNames, '\n') == JoinList(o->FieldNames, '\n') &&
           NameValueText(DateFormats) == NameValueText(o->DateFormats) &&
           NameValueText(NullValues) == NameValueText(o->NullValues);
}

// The name is always appended; an empty date format or NULL text leaves no entry, so lookups for
// that field return whatever Value gives for a missing name.
void TDestOptions::AddFieldAsIs(const TDestItemInfo& item) {
    FieldNames.push_back(item.Name);
    if (!item.DateFormat.empty()) DateFormats.Set(item.Name, item.DateFormat);
    if (!item.NullValue.empty()) NullValues.Set(item.Name, item.NullValue);
    if (item.Marked) MarkedFields.push_back(item.Name);
}

void TDestOptions::AddField(const TDestItemInfo& item) {
    TDestItemInfo copy = item;
    // For a table destination this is true until the table is read, then only for date/time
    // columns; for example "auto detect" given to an integer column is dropped.
    if (!FieldTakesDateFormat(item.Name)) copy.DateFormat.clear();
    AddFieldAsIs(copy);
}

void TDestOptions::ClearFields() {
    FieldNames.clear();
    DateFormats.Clear();
    NullValues.Clear();
    MarkedFields.clear();
}

std::string TDestOptions::GetFieldName(int index) const {
    // An index out of range yields "", so GetDateFormat and GetNullValue then look up the empty
    // name.
    return index >= 0 && index < GetFieldCount() ? FieldNames[static_cast<std::size_t>(index)] : "";
}

std::string TDestOptions::GetDateFormat(int index) const {
    return DateFormats.Value(GetFieldName(index));
}
std::string TDestOptions::GetNullValue(int index) const {
    return NullValues.Value(GetFieldName(index));
}

bool TDestOptions::IsMarked(int index) const {
    std::string name = GetFieldName(index);
    // A mark matches ignoring case, so a mark "ID" marks the field "id".
    return std::any_of(MarkedFields.begin(), MarkedFields.end(),
                       [&](const std::string& m) { return SameText(m, name); });
}

// ---- schema and table options ----

void TDestSchemaOptions::SaveToIni(TSessionIni& ini, const std::string& section) {
    ini.WriteString(section, "DestSchema", SchemaName);
}

void TDestSchemaOptions::LoadFromIni(const TSessionIni& ini, const std::string& section) {
    SchemaName = ini.ReadString(section, "DestSchema");
    if (SchemaName.empty()) SchemaName = ini.ReadString(section, "Schema");
}

bool TDestSchemaOptions::SameAs(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TDestSchemaOptions*>(&other);
    return o && SchemaName == o->SchemaName;
}

void TDestTableOptions::SaveToIni(TSessionIni& ini, const std::string& section) {
    ini.WriteString(section, "DestTable", TableName);
    // An empty load type is saved as Replace, and the member itself is changed, so saving alters
    // the object.
    if (LoadType.empty()) LoadType = LoadTypeName(TLoadType::Replace);
    // an unknown text writes neither LoadType nor UpdateKey
    if (const auto type = LoadTypeOfName(LoadType)) {
        // The file holds the numeric code, not the name; UpdateKey is written only for types that
        // need a key.
        ini.WriteInteger(section, "LoadType", LoadTypeCode(*type));
        if (NeedsKey(*type)) ini.WriteString(section, "UpdateKey", UpdateKey);
    }
    ini.WriteBool(section, "SaveToSql", SaveToSql);
    ini.WriteString(section, "SaveToSqlFile", SaveToSqlFile);
    ini.WriteString(section, "SqlToSqlEncoding", SqlToSqlEncoding);
}

void TDestTableOptions::LoadFromIni(const TSessionIni& ini, const std::string& section) {
    TableName = ini.ReadString(section, "DestTable");
    if (TableName.empty()) TableName = ini.ReadString(section, "Table");
    // an unknown number keeps the type the options hold
    if (const auto type = LoadTypeOfCode(ini.ReadInteger(section, "LoadType", 0)))
        LoadType = LoadTypeName(*type);
    // UpdateKey is read whatever the load type, so it may hold a key the file wrote for another
    // type.
    UpdateKey = ini.ReadString(section, "UpdateKey");
    SaveToSql = ini.ReadBool(section, "SaveToSql", false);
    SaveToSqlFile = ToPlatformPath(ini.ReadString(section, "SaveToSqlFile"));
    SqlToSqlEncoding = ini.ReadString(section, "SqlToSqlEncoding");
}

bool TDestTableOptions::SameAs(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TDestTableOptions*>(&other);
    // SchemaName is left out; it is a copy of the schema part, which is compared on its own.
    return o && TableName == o->TableName && LoadType == o->LoadType && UpdateKey == o->UpdateKey &&
           SaveToSql == o->SaveToSql && SaveToSqlFile == o->SaveToSqlFile &&
           SqlToSqlEncoding == o->SqlToSqlEncoding;
}

// ---- TTableDestOptions ----

namespace {
TDBDictionary* AppTargetDictionary() {
    // Only the virtual accessor is used: the application's factory lives in a library above this one.
    TDBObjectFactory* target = TAppGlobals::TargetDBObjects();
    // Null when the application has no target factory; callers must handle a missing dictionary.
    return target ? target->GetDictionary() : nullptr;
}
} // namespace

TTableDestOptions::TTableDestOptions() : TableStruct(std::make_unique<TDBTableStruct>()) {
    // The default schema is asked for only over an open connection; if that throws, SchemaName
    // stays as it was.
    if (TDBDictionary* dict = GetDictionary()) {
        if (dict->GetConnection() && dict->GetConnection()->IsOpen()) {
            try {
                Schema.SchemaName = dict->GetDefaultSchema();
            } catch (const std::exception&) {
                // No schema to offer; the destination page asks for one.
            }
        }
    }
}

TTableDestOptions::~TTableDestOptions() = default;

void TTableDestOptions::SetDictionary(TDBDictionary* dictionary) {
    Dictionary = dictionary;
}

TDBDictionary* TTableDestOptions::GetDictionary() const {
    // A dictionary set through SetDictionary wins over the application's target side.
    return Dictionary ? Dictionary : AppTargetDictionary();
}

std::string TTableDestOptions::GetFieldDBType(const std::string& name) const {
    // The type read from the database comes first; the type text from the file serves only while
    // the table has not been read or lacks the column.
    if (const std::string* t = TableStruct->FieldDBTypes.Find(name)) return *t;
    return StoredDBTypes.Value(name);
}

void TTableDestOptions::ApplyToTableStruct() {
    // Clearing first means a blank table name leaves an empty structure, which PrepareWriter then
    // reports as no table chosen.
    TableStruct->Clear();
    if (TrimText(Table.TableName).empty()) return;
    TableStruct->SchemaName = Schema.SchemaName;
    TableStruct->TableName = Table.TableName;
    TableStruct->LoadType = Table.LoadType;
    TableStruct->UpdateKey = Table.UpdateKey;
    TDBDictionary* dict = GetDictionary();
    // The description names the table that could not be read, even though no connection exists.
    if (!dict || !dict->GetConnection())
        throw Exception("Can not read table " + GetDestDescription() +
                        ": not connected to the target database");
    TableStruct->SetConnection(dict->GetConnection(), "Postgres", dict);
    TableStruct->FillStruct();
    // Set after FillStruct so the columns read from the database are in place before widening is
    // applied.
    TableStruct->WidenableFields = WidenableColumns;
    // With no fields chosen, SetFieldNames is not called and the structure keeps what FillStruct
    // gave it.
    if (!FieldNames.empty()) {
        TableStruct->SetFieldNames(FieldNames);
        for (const auto& [n, v] : DateFormats.Items())
            TableStruct->DateFormats.Set(n, v);
        for (const auto& [n, v] : NullValues.Items())
            TableStruct->NullValues.Set(n, v);
    }
}

void TTableDestOptions::SaveToIni(TSessionIni& ini, const std::string& section) {
    Schema.SaveToIni(ini, section);
    // Keeps the table part's schema copy in step with the schema part before its keys are written.
    Table.SchemaName = Schema.SchemaName;
    Table.SaveToIni(ini, section);
    std::vector<std::string> entries;
    for (int i = 0; i < GetFieldCount(); ++i) {
        const std::string& name = FieldNames[static_cast<std::size_t>(i)];
        // For example, field "born" of type "date" with format "YYYY-MM-DD" and NULL text "NULL"
        // gives "born;date;YYYY-MM-DD;NULL".
        entries.push_back(name + ";" + GetFieldDBType(name) + ";" + GetDateFormat(i) + ";" + GetNullValue(i));
    }
    ini.WriteString(section, "DestFields", JoinList(entries));
}

void TTableDestOptions::LoadFromIni(const TSessionIni& ini, const std::string& section) {
    Schema.LoadFromIni(ini, section);
    Table.LoadFromIni(ini, section);
    Table.SchemaName = Schema.SchemaName;
    // Everything loaded earlier is dropped, so a load replaces the field list instead of adding to
    // it.
    ClearFields();
    StoredDBTypes.Clear();
    WidenableColumns.clear();
    std::string value = ini.ReadString(section, "DestFields");
    if (value.empty()) value = ini.ReadString(section, "Fields");
    if (value.empty()) return;
    char sep = ';';
    // Without any ';' the separator is the first of ',', '#', '*' in that order that occurs at
    // all, not the earliest in the text: in "a#b,c" the separator is ','.
    if (value.find(';') == std::string::npos) {
        std::size_t best = std::string::npos;
        for (char c : {',', '#', '*'}) {
            std::size_t p = value.find(c);
            if (p != std::string::npos && best == std::string::npos) {
                best = p;
                sep = c;
            }
        }
    }
    for (const auto& entry : SplitList(value)) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        // Splits on every separator and keeps empty parts, so "x;;;NULL" gives four parts with an
        // empty type and format.
        for (;;) {
            std::size_t p = entry.find(sep, start);
            parts.push_back(entry.substr(start, p == std::string::npos ? std::string::npos : p - start));
            if (p == std::string::npos) break;
            start = p + 1;
        }
        // Fewer than three parts cannot hold a name, type and NULL text.
        if (parts.size() < 3) throw Exception("TTableDestOptions.LoadFromFile, Parse Fields Error.");
        TDestItemInfo item;
        item.Name = parts[0];
        // Three parts mean name;type;null with no date format; with four or more, parts two and
        // three are format and NULL text and any further parts are ignored.
        if (parts.size() == 3) {
            item.NullValue = parts[2];
        } else {
            item.DateFormat = parts[2];
            item.NullValue = parts[3];
        }
        if (!parts[1].empty()) StoredDBTypes.Set(item.Name, parts[1]);
        // Formats are kept as the file wrote them, without asking whether the column takes one.
        AddFieldAsIs(item);
    }
}

bool TTableDestOptions::SameAs(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TTableDestOptions*>(&other);
    // The base comparison adds the field list, date formats and NULL texts.
    return o && Schema.SameAs(o->Schema) && Table.SameAs(o->Table) && TDestOptions::SameAs(other);
}

std::string TTableDestOptions::Describe() const {
    // Lists the chosen fields with any known type, then every column of the read table, with CRLF
    // line breaks.
    std::string d = TDataConvertModel::Describe() + "\r\nDest Selected Fields:";
    for (const auto& f : FieldNames) {
        std::string type = GetFieldDBType(f);
        d += "\r\n  " + f + (type.empty() ? "" : " " + type);
    }
    d += "\r\nDest All Field DB Type:";
    for (const auto& f : TableStruct->TableFieldNames)
        d += "\r\n  " + f + " " + GetFieldDBType(f);
    return d;
}

std::string TTableDestOptions::GetDestDescription() const {
    std::string database;
    if (TDBDictionary* dict = GetDictionary())
        if (dict->GetConnection()) database = dict->GetDatabaseName();
    std::string schema = TrimText(Schema.SchemaName);
    // Database "sales", schema " public " and table "orders" give "DB: sales, Table:
    // public.orders"; a blank schema leaves out both the name and the dot.
    return "DB: " + database + ", Table: " + (schema.empty() ? "" : schema + ".") + TrimText(Table.TableName);
}

bool TTableDestOptions::FieldTakesDateFormat(const std::string& name) const {
    // Before the table is read nothing is known; keep what the user chose.
    if (TableStruct->TableFieldNames.empty()) return true;
    return TableStruct->IsDateTimeField(name);
}

void TTableDestOptions::InitFieldsFromTable() {
    // Each column starts with "auto detect" as its format, no NULL text and no mark; AddField
    // drops the format for columns that are not date/time.
    for (const auto& f : TableStruct->TableFieldNames)
        AddField({f, "auto detect", "", false});
}

void TTableDestOptions::CreateWriters() {
    // The writer of the target's database kind, as registered; the PostgreSQL writer otherwise.
    const std::string name = TRttiUtil::QualifiedClassName("Postgres", "Writer");
    if (TRttiUtil::IsRegistered(name))
        DBWriter = TRttiUtil::CreateObject<TUniDBWriter>(name);
    else
        DBWriter = std::make_unique<TPostgresWriter>();
    // The SQL writer is always created alongside the database writer.
    SqlWriter = std::make_unique<TSqlWriter>();
}

void TTableDestOptions::FreeWriters() {
    // Writer is cleared first because it points into one of the two writers released next.
    Writer = nullptr;
    DBWriter.reset();
    SqlWriter.reset();
}

void TTableDestOptions::PrepareWriter() {
    // A table the session could not read when it was loaded (no connection yet) is read now.
    if (TableStruct->TableFieldNames.empty() || TableStruct->TableName != Table.TableName ||
        TableStruct->SchemaName != Schema.SchemaName)
        ApplyToTableStruct();
    // Copied again because ApplyToTableStruct runs only when the structure is stale.
    TableStruct->WidenableFields = WidenableColumns;
    if (TableStruct->TableFieldNames.empty())
        throw Exception("TTableDestOptions.PrepareWriter: no destination table chosen");
    // Writers are created on first use and kept for later runs.
    if (!DBWriter || !SqlWriter) CreateWriters();
    // SaveToSql without a non-blank file name falls through to the database writer.
    if (Table.SaveToSql && !TrimText(Table.SaveToSqlFile).empty()) {
        SqlWriter->SetFileName(Table.SaveToSqlFile);
        SqlWriter->SetEncoding(Table.SqlToSqlEncoding);
        SqlWriter->SetTableStruct(TableStruct.get());
        Writer = SqlWriter.get();
        return;
    }
    DBWriter->SetTableStruct(TableStruct.get());
    DBWriter->SetConnection(GetDictionary()->GetConnection());
    Writer = DBWriter.get();
}

// ---- destination sets ----

TDestSetOptions::TDestSetOptions(TConvertSessionObjectFactory& factory, std::string destType)
    : DestType(std::move(destType)), Dest(factory.NewDestOptions(DestType)) {}

bool T1ItemDestSetOptions::SameAs(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const T1ItemDestSetOptions*>(&other);
    // Only the destination options are compared, not DestType.
    return o && Dest->SameAs(*o->Dest);
}

} // namespace quandrel
