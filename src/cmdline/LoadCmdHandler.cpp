/*
 * A one-command load, from name=value parameters to rows in a table. ReadParams runs before the
 * logon: it turns the parameters into TLoadChoices, with the case of enumerated values normalised,
 * and refuses unsound combinations. Run needs a connected target. It then builds a session from
 * the choices and resolves the schema as the server spells it. Next it either maps the source onto
 * an existing table or proposes and creates a new one. SaveAndRun then saves the session together
 * with the logon, if asked to, and executes it. datamode=Tables goes instead through RunTables,
 * which only resolves the schema before SaveAndRun. Every failure is logged and returned as
 * esFailed.
 */
#include "cmdline/LoadCmdHandler.h"

#include "cmdline/CmdLineParams.h"
#include "cmdline/CmdLineProcessor.h"
#include "session/DBObjectFactory.h"
#include "base/Exception.h"
#include "base/IniFile.h"
#include "base/Log.h"
#include "base/Places.h"
#include "base/StrUtil.h"
#include "engine/LoadType.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/catalog/DBTableStruct.h"
#include "postgres/client/UniSqlExecutor.h"
#include "postgres/logon/DBLogon.h"
#include "postgres/tables/PostgresTableCreator.h"
#include "postgres/writer/ColumnWidener.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionExecutor.h"
#include "session/DestOptions.h"
#include "session/SessionObjectFactory.h"
#include "session/SourceOptions.h"
#include "session/SourceSetOptions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace quandrel {

namespace fs = std::filesystem;

namespace {

// The unsigned char cast keeps std::tolower defined for bytes above 127.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The one spelling the session stores, whatever case the user typed.
std::string Canonical(const std::string& value, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (Lower(value) == Lower(n)) return n;
    return value;
}

// Always returns at least one entry, each trimmed. For example, "a, b," gives "a", "b", "". An
// empty text gives one empty entry.
std::vector<std::string> SplitComma(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = text.find(',', start);
        out.push_back(TrimText(text.substr(start, p == std::string::npos ? std::string::npos : p - start)));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

// The entry of a list equal to name: exact case first, then ignoring case; "" when none.
std::string FindName(const std::vector<std::string>& list, const std::string& name) {
    for (const auto& n : list)
        if (n == name) return n;
    for (const auto& n : list)
        if (Lower(n) == Lower(name)) return n;
    return {};
}

// Date columns of the new table whose sample dates are all ISO 8601 take each value as it is
// written: the server reads it, a zone offset included, where a format would drop the offset, and
// the writer can tell from the text alone whether the column must widen.
void PassIsoDatesAsTheyAre(const TSourceOptions& source, TTableDestOptions& dest,
                           const std::vector<std::string>& fields) {
    bool changed = false;
    for (std::size_t i = 0; i < fields.size() && i < source.ColumnNames.size(); ++i) {
        if (fields[i].empty() || TrimText(dest.DateFormats.Value(fields[i])).empty()) continue;
        bool iso = true;
        for (const auto& row : source.SampleRows) {
            // Blank sample values are skipped. So a column whose sample is all blank still counts
            // as ISO, and its format is cleared.
            if (i >= row.size() || TrimText(row[i]).empty()) continue;
            bool withTime = false, withZone = false;
            // The remaining rows are still read after a failure, but iso stays false. The time and
            // zone flags are not used here.
            if (!TColumnWidener::ReadIsoDate(row[i], withTime, withZone)) iso = false;
        }
        if (!iso) continue;
        dest.DateFormats.Set(fields[i], "");
        changed = true;
    }
    // The table structure is rebuilt only when some format was cleared.
    if (changed) dest.ApplyToTableStruct();
}

} // namespace

// Built once from the Load group of the parameter table, so a new load parameter joins
// CheckParams' list without further change.
const std::vector<std::string>& TLoadCmdHandler::ParamNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& p : CmdLineParamTable())
            if (p.Group == TCmdLineParamGroup::Load) n.push_back(p.Name);
        return n;
    }();
    return names;
}

// c is filled step by step, so after an error it may be only partly set. Values come from
// GetParamValue, trimmed and taken from the first matching name.
std::string TLoadCmdHandler::ReadParams(const std::vector<std::string>& params, TLoadChoices& c,
                                        std::string& saveSession) {
    auto value = [&](const char* name) { return GetParamValue(params, name); };
    // A yes/no parameter: 1, true, yes or 0, false, no, empty; false for anything else.
    auto flag = [&](const char* name, bool& to) {
        if (!HasParam(params, name)) return true;
        const std::string r = Lower(value(name));
        if (r == "1" || r == "true" || r == "yes")
            to = true;
        else if (r == "0" || r == "false" || r == "no" || r.empty())
            to = false;
        else
            return false;
        return true;
    };
    c.Source = value("source");
    std::string table = value("table");
    // [SCHEMA.]NAME: the first point separates the schema.
    if (auto dot = table.find('.'); dot != std::string::npos) {
        c.Schema = TrimText(table.substr(0, dot));
        c.Table = TrimText(table.substr(dot + 1));
        if (c.Schema.empty()) return "table=" + table + ": the schema before the point is empty.";
    } else {
        c.Table = table;
    }
    // Without datamode= a load keeps every statement as it is: the Quads mode loses nothing.
    c.DataMode = HasParam(params, "datamode")
                     ? Canonical(value("datamode"), {"S-P-O", "Relational", "Quads", "Tables"})
                     : std::string("Quads");
    // For Tables, schema= replaces any schema taken from table=.
    if (HasParam(params, "schema")) {
        if (!c.IsTables())
            return "schema= names the schema of datamode=Tables; a table goes into a schema as "
                   "table=SCHEMA.NAME.";
        c.Schema = TrimText(value("schema"));
        if (c.Schema.empty()) return "schema= is empty: name the schema that receives the tables.";
    }
    // Classes and Keys are cleared first, so choices passed in with earlier content start from
    // nothing.
    c.Classes.clear();
    if (HasParam(params, "classes"))
        for (const auto& iri : SplitComma(value("classes"))) {
            if (iri.empty()) return "An empty IRI in classes=.";
            c.Classes.push_back(iri);
        }
    if (!flag("fk", c.ForeignKeys)) return "fk=" + value("fk") + ": use 1 or 0.";
    c.ClassType = value("class");
    c.ContextsDir = value("contexts");
    if (!c.ContextsDir.empty()) {
        std::error_code ec;
        if (!fs::is_directory(c.ContextsDir, ec))
            return "contexts=" + c.ContextsDir + ": the folder does not exist.";
        // Stored as an absolute, normalised path. For example, "ctx/../ctx" becomes the working
        // folder followed by "/ctx".
        c.ContextsDir = fs::absolute(c.ContextsDir).lexically_normal().string();
    }
    if (HasParam(params, "loadtype")) {
        // letter case ignored; an unknown text stays as typed, so the refusal names it
        const std::optional<TLoadType> type = ParseLoadType(value("loadtype"));
        // A known type is stored in its canonical spelling.
        c.LoadType = type ? LoadTypeName(*type) : value("loadtype");
    }
    c.Keys.clear();
    // An empty key= gives no keys, instead of SplitComma's single empty entry.
    if (HasParam(params, "key") && !value("key").empty()) c.Keys = SplitComma(value("key"));
    c.Filter = value("filter");
    // Fetched files go to the program's own folder, never over a file of the working folder.
    c.DownloadFolder = TPlaces::AppDataFolder() + "/downloads";
    if (!flag("recursive", c.Recursive)) return "recursive=" + value("recursive") + ": use 1 or 0.";
    if (!flag("partial", c.AllowPartialMap)) return "partial=" + value("partial") + ": use 1 or 0.";
    // The value must be a whole number of 0 or more. A sign or text is refused with the message
    // below.
    if (HasParam(params, "errors")) {
        std::int64_t n = 0;
        if (!ParseWholeNumber(value("errors"), n) || n < 0)
            return "errors=" + value("errors") + ": give the number of bad rows allowed (0 for no limit).";
        c.ErrorsToAllow = n;
    }
    // Tested by presence, so even partial=0 is refused for Tables.
    if (c.IsTables() && HasParam(params, "partial"))
        return "partial= maps source columns onto one table; datamode=Tables makes the columns of each table.";
    // Runs after every value is parsed, so CheckLoadChoices sees the full set.
    if (std::string e = CheckLoadChoices(c); !e.empty()) return e;
    if (!c.IsFolder() && (!c.Filter.empty() || c.Recursive))
        return "filter= and recursive= choose the files of a folder; source= names no folder.";

    saveSession = value("save_session");
    if (!saveSession.empty()) {
        // session= recognises a session by its extension: .rif for one source, .rin for a folder.
        const std::string ext = c.IsFolder() ? ".rin" : ".rif";
        const std::string has = fs::path(saveSession).extension().string();
        if (has.empty())
            saveSession += ext;
        else if (has != ext)
            return "save_session=" + saveSession + ": a session " +
                   (c.IsFolder() ? std::string("of a folder") : std::string("of one source")) +
                   " is saved as a " + ext + " file.";
        // Checked now: a table must not be created for a run that then cannot save its session.
        fs::path folder = fs::absolute(saveSession).parent_path();
        std::error_code ec;
        if (!fs::is_directory(folder, ec))
            return "save_session=" + saveSession + ": the folder " + folder.string() + " does not exist.";
    }
    return {};
}

// Needs a connected target, which Run has already checked. No table is looked up or created here.
int TLoadCmdHandler::RunTables(const TLoadChoices& choices, const std::string& saveSession,
                               const std::string& logFile) {
    TFileSourceOptions::CommandLineMode = true;
    // own lives until this method returns, so the factory outlives SaveAndRun and the run of the
    // session.
    std::unique_ptr<TBrisktalSessionObjectFactory> own;
    if (!Factory) own = std::make_unique<TBrisktalSessionObjectFactory>();
    TConvertSessionObjectFactory& factory = Factory ? *Factory : *own;
    TDBDictionary& dict = *Target->GetDictionary();
    std::unique_ptr<TConvertSession> session;
    try {
        Log.Info("Load " + MaskSecrets(choices.Source) + " (Tables" +
                 (choices.Classes.empty() ? std::string() : " " + JoinList(choices.Classes, ',')) +
                 (choices.ForeignKeys ? ", foreign keys" : "") + ") into schema " + choices.Schema + ", " +
                 choices.LoadType);
        // Refused before anything is fetched or read, as the other modes refuse a missing schema.
        const std::string schema = FindName(dict.GetSchemas(), choices.Schema);
        if (schema.empty()) {
            Log.Error("Schema " + choices.Schema + " does not exist in database " + dict.GetDatabaseName() + ".");
            return esFailed;
        }
        // A copy carries the server's spelling of the schema. For example, a schema typed "Sales"
        // becomes "sales" when only that exists.
        TLoadChoices found = choices;
        found.Schema = schema;
        session = NewSessionFromChoices(factory, found);
        TableDestOf(*session).SetDictionary(&dict);
    } catch (const std::exception& e) {
        Log.Error(e.what());
        return esFailed;
    }
    return SaveAndRun(*session, saveSession, logFile);
}

// The session is saved before it runs. So a session that cannot be saved ends the run as esFailed
// with no rows written, though a table created by Run is already there.
int TLoadCmdHandler::SaveAndRun(TConvertSession& session, const std::string& saveSession,
                                const std::string& logFile) {
    if (!saveSession.empty()) {
        try {
            session.SaveToFile(saveSession);
            // The logon travels with the session, so session= alone runs it again: server, port,
            // database and user always; a password given as a parameter too (scrambled, the file
            // owner-only). Without one the run finds it where this one did (PGPASSWORD, ~/.pgpass).
            auto& option = Target->GetLogon()->GetLogonOption();
            // The password is written only when the logon holds one, which is the case when it was
            // given as a parameter.
            option.SaveToIni(saveSession, "TargetDB", !option.Password.empty());
            Log.Info("Session saved to " + saveSession);
        } catch (const std::exception& e) {
            Log.Error("Can not save session " + saveSession + ": " + e.what());
            return esFailed;
        }
    }
    try {
        // The run's status is passed on: esOk, esPartly or esFailed. An exception becomes
        // esFailed.
        return RunConvertSession(session, logFile);
    } catch (const std::exception& e) {
        Log.Error(e.what());
        return esFailed;
    }
}

// Unmapped columns are source columns not among SelectedNames. For example, 4 of 10 mapped with
// Replace gives 8 < 10, so the load is refused unless partial=1. With 5 of 10, or with Append,
// only a warning is logged.
bool TLoadCmdHandler::CheckPartialMap(const TSourceOptions& source, const TLoadChoices& choices,
                                      const std::string& table) {
    std::vector<std::string> unmapped;
    for (const auto& name : source.ColumnNames)
        if (std::find(source.SelectedNames.begin(), source.SelectedNames.end(), name) ==
            source.SelectedNames.end())
            unmapped.push_back(name);
    if (unmapped.empty()) return true;
    const std::size_t total = source.ColumnNames.size(), mapped = total - unmapped.size();
    const std::string counted = std::to_string(mapped) + " of " + std::to_string(total);
    std::string names;
    for (const auto& name : unmapped)
        names += (names.empty() ? "" : ", ") + name;
    // Rows of a table that already holds data: a load that fills a few columns of each is most
    // likely a wrong data mode or class, and Replace, Update and Upsert overwrite what is there.
    const bool overwrites = LoadTypeOfName(choices.LoadType) != TLoadType::Append;
    // Append is never refused here: adding rows overwrites nothing.
    if (overwrites && mapped * 2 < total && !choices.AllowPartialMap) {
        Log.Error(choices.LoadType + " refused: only " + counted +
                  " source columns map to a column of table " + table + "; no table column for: " + names +
                  ". Check datamode= and class=, or give partial=1 to load the mapped columns only.");
        return false;
    }
    Log.Warn(counted + " source columns map to a column of table " + table +
             "; not loaded (no table column): " + names);
    return true;
}

int TLoadCmdHandler::Run(const TLoadChoices& choices, const std::string& saveSession,
                         const std::string& logFile) {
    // Checked before Tables mode too, so both paths assume a live dictionary.
    if (!Target || !Target->IsConnected()) {
        Log.Error("Not connected to the target database.");
        return esFailed;
    }
    if (choices.IsTables()) return RunTables(choices, saveSession, logFile);
    TFileSourceOptions::CommandLineMode = true;
    std::unique_ptr<TBrisktalSessionObjectFactory> own;
    if (!Factory) own = std::make_unique<TBrisktalSessionObjectFactory>();
    TConvertSessionObjectFactory& factory = Factory ? *Factory : *own;
    TDBDictionary& dict = *Target->GetDictionary();

    std::unique_ptr<TConvertSession> session;
    try {
        Log.Info("Load " + MaskSecrets(choices.Source) + " (" + choices.DataMode +
                 (choices.ClassType.empty() ? std::string() : " " + choices.ClassType) + ") into " +
                 (choices.Schema.empty() ? "" : choices.Schema + ".") + choices.Table + ", " +
                 choices.LoadType);
        session = NewSessionFromChoices(factory, choices);
        TTableDestOptions& dest = TableDestOf(*session);
        dest.SetDictionary(&dict);
        // Without a schema in table=, the server's default schema is used. The name must still be
        // found in the schema list.
        std::string schema = choices.Schema.empty() ? dict.GetDefaultSchema() : choices.Schema;
        std::vector<std::string> schemas = dict.GetSchemas();
        std::string foundSchema = FindName(schemas, schema);
        if (foundSchema.empty()) {
            Log.Error("Schema " + schema + " does not exist in database " + dict.GetDatabaseName() + ".");
            return esFailed;
        }
        schema = foundSchema;
        dest.Schema.SchemaName = schema;
        dest.Table.SchemaName = schema;

        // Falls back to the PostgreSQL creator when the factory gives none for this kind, or an
        // object of another type.
        auto creatorObject = TDBObjectFactory::CreateTableCreator(Target->KindName());
        auto* creator = dynamic_cast<TTableCreator*>(creatorObject.get());
        TPostgresTableCreator fallback;
        if (!creator) creator = &fallback;

        const std::string table = FindExistingTable(dict.GetTables(schema), choices.Table, *creator);

        TSourceOptions& source = *session->SourceSet->Source;
        std::string mapError;
        // Existing table: a key column is looked up, ignoring case, among the table's columns.
        // Only the first key becomes UpdateKey.
        if (!table.empty()) {
            dest.Table.TableName = table;
            dest.ApplyToTableStruct();
            const auto& fields = dest.TableStruct->TableFieldNames;
            if (!choices.Keys.empty()) {
                std::string key = FindName(fields, choices.Keys.front());
                if (key.empty()) {
                    Log.Error("The key column " + choices.Keys.front() + " is not a column of table " +
                              schema + "." + table + " (its columns: " + JoinList(fields, ',') + ")");
                    return esFailed;
                }
                dest.Table.UpdateKey = key;
            }
            mapError = AutoMapSession(*session);
            if (mapError.empty()) {
                Log.Info("Table " + schema + "." + table +
                         " exists: " + std::to_string(dest.FieldNames.size()) + " of " +
                         std::to_string(source.ColumnNames.size()) + " source columns map to its columns");
                // The partial-map check runs only after the mapping has succeeded, since the
                // mapping's own error is reported below.
                if (!CheckPartialMap(source, choices, schema + "." + table)) return esFailed;
            }
        } else {
            // New table: the proposal gives the cleaned names, the types taken from a sample, and
            // the key. Its notes are logged before the table is created.
            TNewTableProposal proposal =
                ProposeNewTable(source, schema, choices.Table, choices.Keys, *creator);
            if (!proposal.Error.empty()) {
                Log.Error("Can not create table " + schema + "." + proposal.TableName + ": " +
                          proposal.Error);
                return esFailed;
            }
            for (const auto& note : proposal.CleanedNotes)
                Log.Info(note);
            creator->SetExecutor(Target->GetSqlExecutor());
            creator->SetTableInfo(&proposal.Info);
            try {
                // A false result becomes an exception, so both kinds of failure share one message.
                if (!creator->Execute()) throw Exception("the server did not create it");
            } catch (const std::exception& e) {
                Log.Error("Can not create table " + schema + "." + proposal.TableName + ": " + e.what());
                return esFailed;
            }
            Log.Info("Table created.");
            Log.Info(TrimText(creator->GetScriptText()));
            dest.Table.TableName = proposal.TableName;
            if (!proposal.KeyColumns.empty()) dest.Table.UpdateKey = proposal.KeyColumns.front();
            std::vector<std::string> fields;
            for (const auto& c : proposal.Columns)
                fields.push_back(c.Name);
            dest.WidenableColumns = proposal.WidenableColumns;
            // Maps the source onto the proposed column names in their order. ISO dates are passed
            // through only once that map has succeeded.
            mapError = ApplyFieldMap(*session, fields);
            if (mapError.empty()) PassIsoDatesAsTheyAre(source, dest, fields);
        }
        if (!mapError.empty()) {
            Log.Error(mapError);
            return esFailed;
        }
    } catch (const std::exception& e) {
        Log.Error(e.what());
        return esFailed;
    }

    // Both branches end here with a fully mapped session.
    return SaveAndRun(*session, saveSession, logFile);
}

} // namespace quandrel
