/*
 * Builds a load session from one set of user choices and prepares its table side. CheckLoadChoices
 * rejects unsound choices first. NewSessionFromChoices then makes the session from the factory,
 * points its RDF source at a folder, a downloaded address or a file, reads the structure and
 * sample (skipped in the Tables mode) and fills the table destination. FindExistingTable,
 * FindSourceColumn and ProposeNewTable match or propose the target table from the read source.
 * ApplyFieldMap or AutoMapSession make the field map last, once the destination table can be read.
 */
#include "session/SessionFromChoices.h"

#include "base/Exception.h"
#include "base/StrUtil.h"
#include "engine/LoadType.h"
#include "engine/TableDateFormatMatcher.h"
#include "postgres/catalog/ColumnTypeMap.h"
#include "postgres/catalog/DBTableStruct.h"
#include "postgres/tables/TableCreator.h"
#include "rdf/table/RdfFileStructCache.h"
#include "session/ConvertSession.h"
#include "session/DestOptions.h"
#include "session/FieldAutoMap.h"
#include "session/RdfSourceOptions.h"
#include "session/SourceSetOptions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace quandrel {

namespace fs = std::filesystem;

namespace {

// Compares byte by byte after std::tolower, so only letters the C locale folds match. The cast to
// unsigned char keeps bytes above 0x7F from reaching tolower as negative values. Different lengths
// never match.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}

// The classes a file's subjects have, for the message when the chosen one has none.
std::string ClassesOf(const std::string& file) {
    // Any failure while opening or reading the file yields an empty list, which the caller reports
    // as a file that names no class instead of raising a second error.
    try {
        // The struct comes from the shared cache, so it is rewound and switched to the S-P-O mode
        // here before its rows are read.
        auto st = TRdfFileStructCache::Instance().GetFileStruct(file);
        st->Restart();
        st->SetDataMode("S-P-O");
        st->OpenRows();
        // The rows are stepped through unless the struct has loaded all of them already; the class
        // list is read only after the last row.
        while (!st->LoadAll && st->HasMoreRows())
            st->NextRow();
        st->CloseRows();
        std::string list;
        // Joins the class names with ", "; an empty Classes gives an empty text.
        for (const auto& c : st->Classes->Items())
            list += (list.empty() ? "" : ", ") + c;
        return list;
    } catch (const std::exception&) {
        return {};
    }
}

// The file name an address is saved under: its last path segment (the extension chooses the
// loader), without query or fragment.
std::string DownloadName(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    std::size_t scheme = path.find("://");
    std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    std::size_t slash = path.find('/', start);
    // The slash search starts after the scheme so the slashes of "://" do not count as a path;
    // rfind then takes the last segment.
    std::string name = slash == std::string::npos ? "" : path.substr(path.rfind('/') + 1);
    return name.empty() ? "download.rdf" : name;
}

} // namespace

// Only the http and https schemes, in any letter case, count as an address; everything else is
// treated as a local path.
bool TLoadChoices::IsUrl() const {
    return StartsWithNoCase(Source, "http://") || StartsWithNoCase(Source, "https://");
}

bool TLoadChoices::IsFolder() const {
    std::error_code ec;
    // The error_code form makes a missing or unreadable path false instead of throwing, and an
    // address is never probed on disk.
    return !IsUrl() && fs::is_directory(Source, ec);
}

// Order matters: the source is checked first, the Tables mode returns from its own branch, and
// only then are the per-table options checked, so each call reports the first problem it meets.
std::string CheckLoadChoices(const TLoadChoices& c) {
    if (TrimText(c.Source).empty()) return "No source given: name a file, an http(s) address or a folder.";
    if (!c.IsUrl()) {
        std::error_code ec;
        // An address is not looked for on disk; NewSessionFromChoices fetches it later.
        if (!fs::exists(c.Source, ec)) return "source file: " + c.Source + " not exists.";
    }
    if (c.IsTables()) {
        if (!TrimText(c.Table).empty())
            return "datamode=Tables loads a table per class into a schema: give schema=NAME instead of table=.";
        if (TrimText(c.Schema).empty())
            return "datamode=Tables needs schema=NAME: the schema that receives a table per class.";
        if (!c.ClassType.empty())
            return "class= chooses the subjects of the Relational data mode; datamode=Tables takes classes=IRI,IRI.";
        if (!c.Keys.empty()) return "datamode=Tables keys every table by its subject column; leave key= out.";
        const std::optional<TLoadType> type = LoadTypeOfName(c.LoadType);
        if (!type || *type == TLoadType::Update)
            return "Load type \"" + c.LoadType +
                   "\" is not one of datamode=Tables: use Append (new tables; an existing one is refused), "
                   "Replace or Upsert (rows merged by subject).";
        if (!c.ContextsDir.empty())
            return "contexts= names the JSON-LD context files of the Quads data mode; add datamode=Quads.";
        if (c.ErrorsToAllow < 0) return "The error limit cannot be negative.";
        return {};
    }
    // Options that only the Tables mode reads are refused outside it rather than silently ignored.
    if (!c.Classes.empty() || c.ForeignKeys)
        return "classes= and fk= choose the tables of datamode=Tables; add datamode=Tables.";
    if (TrimText(c.Table).empty()) return "No table given: name the table that receives the rows.";
    if (c.DataMode != "S-P-O" && c.DataMode != "Relational" && c.DataMode != "Quads")
        return "Unknown data mode \"" + c.DataMode + "\": use S-P-O, Relational, Quads or Tables.";
    if (!c.ContextsDir.empty() && c.DataMode != "Quads")
        return "contexts= names the JSON-LD context files of the Quads data mode; add datamode=Quads.";
    if (!c.ClassType.empty() && c.DataMode != "Relational")
        return "A class chooses the subjects of the Relational data mode; add datamode=Relational.";
    const std::optional<TLoadType> type = LoadTypeOfName(c.LoadType);
    if (!type) return "Unknown load type \"" + c.LoadType + "\": use Append, Replace, Update or Upsert.";
    // A load type NeedsKey accepts must name exactly one key: key=id,name then fails with "key=
    // names 2.". Unkeyed loads may name several keys, the primary key of a new table.
    const bool keyed = NeedsKey(*type);
    if (keyed && c.Keys.empty())
        return "Load type " + c.LoadType + " needs the key column that finds the rows: add key=COLUMN.";
    if (keyed && c.Keys.size() > 1)
        return "Load type " + c.LoadType + " finds rows by one key column; key= names " +
               std::to_string(c.Keys.size()) + ".";
    // Blank names are refused even for unkeyed loads.
    for (const auto& k : c.Keys)
        if (TrimText(k).empty()) return "An empty name in key=.";
    // Zero passes here and means no limit.
    if (c.ErrorsToAllow < 0) return "The error limit cannot be negative.";
    return {};
}

TTableDestOptions& TableDestOf(TConvertSession& session) {
    // Throws instead of returning null, so callers use the reference without a check.
    auto* dest = dynamic_cast<TTableDestOptions*>(session.DestSet->Dest.get());
    if (!dest) throw Exception("The session's destination is not a table.");
    return *dest;
}

std::unique_ptr<TConvertSession> NewSessionFromChoices(TConvertSessionObjectFactory& factory,
                                                       const TLoadChoices& choices) {
    // Checks run before the factory is asked for anything, so unsound choices create no session
    // and fetch nothing.
    if (std::string e = CheckLoadChoices(choices); !e.empty()) throw Exception(e);
    const bool folder = choices.IsFolder();
    // The convert type chooses the session's shape: a folder gets a source set that walks files,
    // the other sources a single RDF source.
    auto session =
        NewSession(factory, TConvertTypeOptions::CreateForType(folder ? "RdfSetToTable" : "RdfToTable"));
    auto* src = dynamic_cast<TRdfSourceOptions*>(session->SourceSet->Source.get());
    if (!src) throw Exception("The session's source is not an RDF source.");
    src->DataMode = choices.DataMode;
    src->ContextsDir = choices.ContextsDir;

    std::string firstFile;
    if (folder) {
        auto* set = dynamic_cast<TNItemSourceSetOptions*>(session->SourceSet.get());
        auto* choice = set ? dynamic_cast<TFolderChoiceOptions*>(set->Choice.get()) : nullptr;
        if (!choice) throw Exception("The session's source set is not a folder.");
        // lexically_normal keeps a trailing separator ("/data/x/"), so the loop strips it; size >
        // 1 keeps the root "/" intact.
        choice->DataFolder = fs::absolute(choices.Source).lexically_normal().string();
        while (choice->DataFolder.size() > 1 && choice->DataFolder.back() == '/')
            choice->DataFolder.pop_back();
        choice->Filter = choices.Filter.empty() ? "*.*" : choices.Filter;
        choice->Recursive = choices.Recursive;
        // Rescan must run after DataFolder, Filter and Recursive are set, as the count and
        // FirstFile below come from it.
        choice->Rescan();
        if (choice->GetItemCount() == 0)
            throw Exception("No file found in folder " + choice->DataFolder + " matching " + choice->Filter);
        // Files were found but none was chosen as first file, which the message reports as every
        // file being empty.
        if (choice->FirstFile.empty())
            throw Exception("Every file in folder " + choice->DataFolder + " is empty.");
        src->SetType = set->SetType;
        // The first file stands for the whole folder when the structure and sample are read below.
        src->SetItemFile(choice->FirstFile);
    } else if (choices.IsUrl()) {
        // Without a download folder the file lands in the current working directory;
        // create_directories throws if the folder cannot be made.
        std::string into =
            choices.DownloadFolder.empty() ? fs::current_path().string() : choices.DownloadFolder;
        fs::create_directories(into);
        // The item file is set before Download runs, naming the path the address is saved under.
        src->SetItemFile((fs::path(into) / DownloadName(choices.Source)).string());
        src->SourceUrl = choices.Source;
        src->Download();
    } else {
        src->SetItemFile(fs::absolute(choices.Source).lexically_normal().string());
    }
    // Read after SetItemFile so messages name the actual file, including the first file of a
    // folder.
    firstFile = src->SourceFile;
    // The Tables mode stops here without reading the source: the table name and update key are
    // cleared because each class gets its own table keyed by subject.
    if (choices.IsTables()) {
        src->TablesClasses = choices.Classes;
        src->TablesForeignKeys = choices.ForeignKeys;
        TTableDestOptions& dest = TableDestOf(*session);
        dest.Schema.SchemaName = choices.Schema;
        dest.Table.SchemaName = choices.Schema;
        dest.Table.TableName.clear();
        dest.Table.LoadType = choices.LoadType;
        dest.Table.UpdateKey.clear();
        session->Misc.ErrorsToAllow = choices.ErrorsToAllow;
        return session;
    }
    // The class is set before ReadStructure, since in the Relational mode it chooses which
    // subjects become rows.
    src->SetClassType(choices.ClassType);
    src->ReadStructure();
    if (src->SampleRows.empty()) {
        // With a class chosen, the message lists the file's classes so another can be picked;
        // ClassesOf reads the file once more for this.
        if (src->IsRelational() && !choices.ClassType.empty()) {
            std::string classes = ClassesOf(firstFile);
            throw Exception(
                "No subject of class " + choices.ClassType + " in " + firstFile +
                (classes.empty() ? std::string(" (it names no class)") : " (its classes: " + classes + ")"));
        }
        // What the parser said of the file is the likely reason (a page or a compressed body
        // saved under an RDF name, say).
        std::string said;
        if (src->Reader) {
            const std::vector<std::string> diagnostics = src->Reader->SkipDiagnostics();
            // At most the first three diagnostics are quoted, one per line.
            for (std::size_t i = 0; i < diagnostics.size() && i < 3; ++i)
                said += "\n" + diagnostics[i];
            const std::int64_t skipped = src->Reader->SkippedStatements();
            // Example: 12 skipped statements give " (12 statements could not be read):" followed
            // by the quoted lines.
            if (skipped > 0) said = " (" + std::to_string(skipped) + " statements could not be read):" + said;
        }
        throw Exception("No rows to load from " + firstFile + said);
    }
    // Every column taken, a type per column guessed from the sample.
    src->Refresh();

    TTableDestOptions& dest = TableDestOf(*session);
    // An empty schema keeps the destination's default schema name, which the table then takes as
    // well.
    if (!choices.Schema.empty()) dest.Schema.SchemaName = choices.Schema;
    dest.Table.SchemaName = dest.Schema.SchemaName;
    dest.Table.TableName = choices.Table;
    dest.Table.LoadType = choices.LoadType;
    // Only the first key becomes the update key; CheckLoadChoices has already limited keyed loads
    // to one.
    dest.Table.UpdateKey = choices.Keys.empty() ? "" : choices.Keys.front();
    session->Misc.ErrorsToAllow = choices.ErrorsToAllow;
    return session;
}

std::string FindExistingTable(const std::vector<std::string>& tables, const std::string& name,
                              TTableCreator& creator) {
    // Candidates in order: the trimmed name, then the name as NormalizeTableName cleans it, each
    // matched exactly, and last any table equal ignoring case. The list's own spelling is returned
    // so later calls name the real table.
    const std::string given = TrimText(name);
    for (const std::string& candidate : {given, creator.NormalizeTableName(given)})
        if (std::find(tables.begin(), tables.end(), candidate) != tables.end()) return candidate;
    for (const auto& t : tables)
        if (EqualNoCase(t, given)) return t;
    return {};
}

int FindSourceColumn(const std::vector<std::string>& columns, const std::string& name,
                     TTableCreator* creator) {
    // Three passes, each over all columns, so an exact match anywhere wins over an earlier
    // case-insensitive one: columns {"ID","id"} with key "id" give 1.
    const std::string key = TrimText(name);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == key) return static_cast<int>(i);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (EqualNoCase(columns[i], key)) return static_cast<int>(i);
    // With no creator the cleaned-name pass is skipped; both names are cleaned by the same rules
    // before comparing.
    if (creator)
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (creator->NormalizeFieldName(columns[i]) == creator->NormalizeFieldName(key))
                return static_cast<int>(i);
    return -1;
}

TNewTableProposal ProposeNewTable(TSourceOptions& source, const std::string& schema, const std::string& table,
                                  const std::vector<std::string>& keys, TTableCreator& creator) {
    TNewTableProposal p;
    TColumnTypeMap map;
    // Field types are mapped to PostgreSQL type names.
    map.SelectDatabaseKind("PostgreSQL");
    std::vector<std::pair<std::string, std::string>> typed;
    // Text fields follow the user's DefaultFieldType when one is set: that type is the user's.
    const bool userTextType = map.MapFieldType(ftString) != "text";
    std::vector<bool> byProgram;
    for (const auto& name : source.ColumnNames) {
        auto it = source.TableStruct->FieldTypes.find(name);
        // A column without a guessed type is treated as text.
        TFieldType type = it == source.TableStruct->FieldTypes.end() ? ftString : it->second;
        typed.emplace_back(name, map.MapFieldType(type));
        // byProgram runs parallel to ColumnNames: false only for text columns whose type came from
        // the user's setting.
        byProgram.push_back(!(userTextType && type == ftString));
    }
    // Names without a text of their own get one first, as the dialog's column list does.
    auto named = creator.ColumnsFromFieldNames(source.ColumnNames);
    // Only the names are taken from ColumnsFromFieldNames; the types mapped above stay, matched by
    // position.
    for (std::size_t i = 0; i < typed.size(); ++i)
        typed[i].first = named[i].first;
    // Columns holds one entry per source column in source order, so the loops below index Columns,
    // byProgram and ColumnNames with the same i.
    p.Columns = creator.ProposeColumns(typed);
    p.SourceNames = source.ColumnNames;
    for (std::size_t i = 0; i < p.Columns.size(); ++i)
        if (byProgram[i]) p.WidenableColumns.push_back(p.Columns[i].Name);
    for (std::size_t i = 0; i < p.Columns.size(); ++i)
        if (p.Columns[i].Name != source.ColumnNames[i])
            p.CleanedNotes.push_back("Column name \"" + source.ColumnNames[i] + "\" cleaned to \"" +
                                     p.Columns[i].Name + "\"");
    p.TableName = creator.NormalizeTableName(table);
    if (p.TableName != TrimText(table))
        p.CleanedNotes.insert(p.CleanedNotes.begin(),
                              "Table name \"" + TrimText(table) + "\" cleaned to \"" + p.TableName + "\"");
    // Each key must name a source column, matched as FindSourceColumn matches. The first key that
    // does not ends the proposal with Error set and Info left unbuilt.
    for (const auto& key : keys) {
        int i = FindSourceColumn(source.ColumnNames, key, &creator);
        if (i < 0) {
            p.Error = "The key column " + key +
                      " is not a column of the source (its columns: " + JoinList(source.ColumnNames, ',') +
                      ")";
            return p;
        }
        auto& column = p.Columns[static_cast<std::size_t>(i)];
        // Every key column gets both flags, primary key and NOT NULL.
        column.PrimaryKey = true;
        column.NotNull = true;
        p.KeyColumns.push_back(column.Name);
    }
    // Info is built only for a proposal the creator's Validate accepts, so callers test Error
    // before using Info.
    p.Error = creator.Validate(p.TableName, p.Columns, {});
    if (p.Error.empty()) TTableCreator::ToTableInfo(p.Info, schema, p.TableName, p.Columns, {});
    return p;
}

std::string ApplyFieldMap(TConvertSession& session, const std::vector<std::string>& fields) {
    TSourceOptions& source = *session.SourceSet->Source;
    TTableDestOptions& dest = TableDestOf(session);
    // The destination table is read first so TableFieldNames is current for the error message
    // below.
    dest.ApplyToTableStruct();
    const auto& tableFields = dest.TableStruct->TableFieldNames;
    // Earlier selections and fields are cleared, so calling this again replaces the map rather
    // than adding to it.
    source.ClearSelection();
    dest.ClearFields();
    // The matcher is given the destination structure; against it, each mapped field's date format
    // is chosen from the sample rows.
    TTableDateFormatMatcher matcher(dest.TableStruct.get());
    // Quads rows are texts as read, NULL only where the statement has no such part: a literal
    // "NULL" stays a literal.
    auto* rdf = dynamic_cast<TRdfSourceOptions*>(&source);
    const bool quads = rdf && rdf->IsQuads();
    // Fields past the source's column count are ignored, and source columns past fields.size()
    // stay unmapped: 5 columns with 3 fields map at most columns 0 to 2.
    const std::size_t n = std::min(fields.size(), source.ColumnNames.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (fields[i].empty()) continue;
        // Selections and fields are appended together, so the k-th selected column feeds the k-th
        // added field.
        source.AddSelected(static_cast<int>(i), source.ColumnNames[i]);
        TDestItemInfo item;
        item.Name = fields[i];
        item.DateFormat = matcher.Match(fields[i], static_cast<int>(i), source.SampleRows);
        // Other modes write the text "NULL" as the NULL marker.
        item.NullValue = quads ? "" : "NULL";
        dest.AddField(item);
    }
    source.MapColumns = true;
    // When nothing is mapped, the message lists both column sets to show why no name matched.
    if (dest.FieldNames.empty())
        return "No source column maps to a column of table " + dest.GetDestDescription() +
               " (source columns: " + JoinList(source.ColumnNames, ',') +
               "; table columns: " + JoinList(tableFields, ',') + ")";
    const std::string& key = dest.Table.UpdateKey;
    // For a keyed load the update key must be among the mapped field names, ignoring case, since
    // rows are found by that column.
    if (NameNeedsKey(dest.Table.LoadType) &&
        std::none_of(dest.FieldNames.begin(), dest.FieldNames.end(),
                     [&](const std::string& f) { return EqualNoCase(f, key); }))
        return "Please check Update Key: " + key;
    // The structure written from is the one the map names.
    dest.ApplyToTableStruct();
    return {};
}

std::string AutoMapSession(TConvertSession& session) {
    TTableDestOptions& dest = TableDestOf(session);
    // Reading the table first gives AutoMapFields the table's current columns.
    dest.ApplyToTableStruct();
    // By name only: no one sees this map before the rows are written, and a column taken by its
    // position would fill a column of another meaning (Quads rows into a table of six columns).
    return ApplyFieldMap(session, AutoMapFields(session.SourceSet->Source->ColumnNames,
                                                dest.TableStruct->TableFieldNames, false));
}

} // namespace quandrel
