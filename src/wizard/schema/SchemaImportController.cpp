/*
 * Keeps the wizard's choices and derives everything shown from them. A profile is read on any
 * thread by ReadProfile, through a sink that throws once the stop flag is set. SetProfile, on the
 * window thread, then fills the class model, applies any ticks from a loaded session, selects the
 * first class and rebuilds the plan. After that, every tick change reaches RefreshPlan through the
 * dataChanged connection made in the constructor. LoadSession stores its choices at once but
 * defers the class ticks until the next SetProfile; SaveSession writes the same choices back
 * through a session object.
 */
#include "wizard/schema/SchemaImportController.h"

#include "base/SqlQuote.h"
#include "engine/LoadType.h"
#include "postgres/logon/DBLogonOption.h"
#include "session/ConvertSession.h"
#include "session/DestOptions.h"
#include "session/RdfSourceOptions.h"
#include "session/SessionIni.h"
#include "session/SourceSetOptions.h"

#include <QObject>
#include <algorithm>
#include <filesystem>

namespace quandrel {

namespace fs = std::filesystem;

namespace {

// Passes statements on to the profile until asked to stop. A check per statement costs one atomic
// load; readers emit statements often enough for a stop to land well within a second.
class TStoppableSink : public TRdfSink {
public:
    // Stop is held by reference, so the caller's flag must outlive the read; Count may be null.
    TStoppableSink(TSourceProfile& profile, const std::atomic<bool>& stop, std::atomic<std::int64_t>* count)
        : Profile(profile), Stop(stop), Count(count) {}
    void Statement(const TRdfStatement& st) override {
        // Checked before the statement is passed on, so nothing reaches the profile after a stop.
        // The throw unwinds out of ReadRdfFile.
        if (Stop.load(std::memory_order_relaxed)) throw TProfileStopped();
        Profile.Statement(st);
        // Relaxed ordering is enough here, because the count is only read for a progress line.
        if (Count) Count->fetch_add(1, std::memory_order_relaxed);
    }
    void Diagnostic(const TRdfDiagnostic& d) override {
        // Diagnostics check the flag as well, so a file that yields only errors can still be
        // stopped.
        if (Stop.load(std::memory_order_relaxed)) throw TProfileStopped();
        Profile.Diagnostic(d);
    }

private:
    TSourceProfile& Profile;
    const std::atomic<bool>& Stop;
    std::atomic<std::int64_t>* Count;
};

std::string Plural(std::int64_t n, const char* one, const char* many) {
    // Plural(1, "class", "classes") gives "1 class"; 0 gives "0 classes".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

TSchemaImportController::TSchemaImportController() {
    // A tick changes the tables proposed.
    QObject::connect(&ClassModel, &QAbstractItemModel::dataChanged, &ClassModel, [this] { RefreshPlan(); });
}

TSchemaImportController::~TSchemaImportController() = default;

std::string TSchemaImportController::CheckSource() const {
    // An empty name is reported before the file system is asked.
    if (SourceFile.empty()) return "Choose the file to import.";
    std::error_code ec;
    // The error_code form reports a failing check as "not found" instead of throwing; directories
    // are refused as well.
    if (!fs::is_regular_file(SourceFile, ec)) return "File not found: " + SourceFile;
    return {};
}

std::unique_ptr<TSourceProfile> TSchemaImportController::ReadProfile(const std::string& path,
                                                                     const std::atomic<bool>& stop,
                                                                     std::atomic<std::int64_t>* statements) {
    auto profile = std::make_unique<TSourceProfile>();
    TStoppableSink sink(*profile, stop, statements);
    ReadRdfFile(path, sink);
    // Checked again after the read, so a stop that comes after the last statement still ends in
    // TProfileStopped and never returns a half-wanted profile.
    if (stop.load()) throw TProfileStopped();
    // Finish runs only on a read that was neither stopped nor failed.
    profile->Finish();
    return profile;
}

void TSchemaImportController::SetProfile(std::unique_ptr<TSourceProfile> profile) {
    FProfile = std::move(profile);
    // A static empty vector, so SetClasses gets a valid reference when there is no profile.
    static const std::vector<TClassProfile> none;
    ClassModel.SetClasses(FProfile ? FProfile->Classes() : none);
    // Session ticks apply once, to the first profile after LoadSession. Clearing the flag means a
    // later profile starts with every class ticked.
    if (FProfile && HasSessionClasses) {
        // The session's choice; a class it names that the file no longer has is simply not there.
        HasSessionClasses = false;
        // An empty session list keeps every class ticked, as SetClasses left them.
        if (!SessionClasses.empty())
            for (int r = 0; r < ClassModel.rowCount(); ++r) {
                const std::string c = ClassModel.ClassAt(r);
                const bool chosen =
                    std::find(SessionClasses.begin(), SessionClasses.end(), c) != SessionClasses.end();
                ClassModel.SetChecked(c, chosen);
            }
    }
    // Selects the first class, or clears the predicates when there is none.
    SelectClass(ClassModel.rowCount() > 0 ? 0 : -1);
    // Also needed when no tick changed (then no dataChanged fires) and when the profile is null.
    RefreshPlan();
}

void TSchemaImportController::SelectClass(int row) {
    // Rows of ClassModel match the profile's class order, because SetClasses was built from the
    // same vector.
    Selected = FProfile && row >= 0 && row < static_cast<int>(FProfile->Classes().size()) ? row : -1;
    PredicateModel.SetClass(Selected >= 0 ? &FProfile->Classes()[static_cast<std::size_t>(Selected)]
                                          : nullptr);
}

std::string TSchemaImportController::ProfileSummary() const {
    if (!FProfile) return {};
    // Example: "3 classes, 12 subjects, 40 statements".
    std::string s = Plural(static_cast<std::int64_t>(FProfile->Classes().size()), "class", "classes") + ", " +
                    Plural(FProfile->SubjectCount, "subject", "subjects") + ", " +
                    Plural(FProfile->StatementCount, "statement", "statements");
    if (FProfile->DiagnosticCount > 0)
        s += ", " + Plural(FProfile->DiagnosticCount, "statement not read", "statements not read");
    if (FProfile->Overflowed()) s += " (counts approximate: too many subjects to track)";
    return s;
}

std::vector<std::pair<std::string, std::string>> TSchemaImportController::LoadTypes() {
    // Append comes first and is the default in the header.
    return {{LoadTypeName(TLoadType::Append), "Create the tables (an existing one is refused)"},
            {LoadTypeName(TLoadType::Replace), "Replace existing tables"},
            {LoadTypeName(TLoadType::Upsert), "Merge rows into existing tables by subject"}};
}

void TSchemaImportController::RefreshPlan() {
    if (!FProfile) {
        FPlan = {};
    } else {
        TTablesOptions options;
        options.Classes = ClassModel.CheckedClasses();
        options.ForeignKeys = ForeignKeys;
        // No class ticked is no table, not "every class" as an empty list means to the plan.
        if (options.Classes.empty()) {
            FPlan = {};
        } else {
            FPlan = TTablesPlan::FromProfile(*FProfile, options);
        }
    }
    // Always reset, so the table list matches FPlan after every path above.
    TablesModel.SetPlan(FPlan);
}

std::string TSchemaImportController::CreateSqlText(int table) const {
    if (table < 0 || table >= static_cast<int>(FPlan.Tables.size())) return {};
    // An empty schema is previewed as "public"; CheckTarget still asks for one before a run.
    const std::string schema = Schema.empty() ? "public" : Schema;
    std::string out;
    for (const auto& statement : FPlan.CreateSql(schema, static_cast<std::size_t>(table)))
        out += statement + ";\n";
    // The foreign keys of this table, added after the rows.
    const std::string prefix = "ALTER TABLE " + PgQuoteIdent(schema) + "." +
                               PgQuoteIdent(FPlan.Tables[static_cast<std::size_t>(table)].Name) + " ";
    bool first = true;
    for (const auto& statement : FPlan.ForeignKeySql(schema)) {
        // Keeps only this table's ALTER statements. The trailing space in the prefix makes the
        // match end at this table's name.
        if (statement.compare(0, prefix.size(), prefix) != 0) continue;
        // The header line is written once, before the first matching statement, and not at all
        // when there are none.
        if (first) out += "\n-- after the rows:\n";
        first = false;
        out += statement + ";\n";
    }
    return out;
}

std::string TSchemaImportController::CheckTarget() const {
    // Checked in this order, so the first missing step is the one the user sees.
    if (!FProfile) return "The source has not been profiled yet.";
    if (ClassModel.CheckedClasses().empty()) return "Choose at least one class to load.";
    if (Schema.empty()) return "Choose the target schema.";
    if (!LoadTypeOfName(LoadType)) return "Unknown load type: " + LoadType;
    return {};
}

std::string TSchemaImportController::Describe() const {
    // A downloaded source shows its address with the local copy in parentheses.
    std::string s = "From : " + (SourceUrl.empty() ? SourceFile : SourceUrl + " (" + SourceFile + ")") + "\n";
    s += "To : schema " + Schema + " (" + LoadType + (ForeignKeys ? ", with foreign keys" : "") + ")\n";
    for (const auto& t : FPlan.Tables)
        s += "  " + t.Name + ": " + Plural(t.Subjects, "row", "rows") + ", " +
             Plural(static_cast<std::int64_t>(t.Columns.size()), "column", "columns") + " <" + t.Class +
             ">\n";
    // Class rows minus planned tables; the line is written only when the result is positive.
    const auto left = FProfile ? ClassModel.rowCount() - static_cast<int>(FPlan.Tables.size()) : 0;
    if (left > 0) s += "Left out: " + Plural(left, "class", "classes") + "\n";
    return s;
}

void TSchemaImportController::SaveSession(TConvertSessionObjectFactory& factory, const std::string& path,
                                          TDBLogonOption* logon) const {
    auto session = NewSession(factory, TConvertTypeOptions::CreateForType("RdfToTable"));
    // Source and destination fields are filled only when the new session has the expected option
    // types; otherwise they stay as created.
    if (auto* source = dynamic_cast<TRdfSourceOptions*>(session->SourceSet->Source.get())) {
        source->SourceFile = SourceFile;
        source->SourceUrl = SourceUrl;
        source->DataMode = "Tables";
        source->TablesClasses = ClassModel.CheckedClasses();
        source->TablesForeignKeys = ForeignKeys;
    }
    if (auto* dest = dynamic_cast<TTableDestOptions*>(session->DestSet->Dest.get())) {
        // The same schema is set for the schema options and for the table options.
        dest->Schema.SchemaName = Schema;
        dest->Table.SchemaName = Schema;
        dest->Table.LoadType = LoadType;
    }
    session->SaveToFile(path);
    // The logon is written after the session, into the same file, under [TargetDB].
    if (logon) logon->SaveToIni(path, "TargetDB");
}

bool TSchemaImportController::IsTablesSession(const std::string& path) {
    return TSessionIni(path).ReadString("Load", "RdfDataMode") == "Tables";
}

void TSchemaImportController::LoadSession(const std::string& path) {
    const TSessionIni ini(path);
    const std::string section = "Load";
    if (ini.ReadString(section, "RdfDataMode") != "Tables")
        throw std::runtime_error(path +
                                 " is not a session that loads a file into a schema (RdfDataMode=Tables).");
    SourceFile = ini.ReadString(section, "SourceFile");
    SourceUrl = ini.ReadString(section, "SourceUrl");
    Schema = ini.ReadString(section, "DestSchema");
    // An unknown code keeps the default, which changes no existing table.
    const auto type = LoadTypeOfCode(ini.ReadInteger(section, "LoadType", -1));
    bool known = false;
    for (const auto& [name, text] : LoadTypes())
        known = known || (type && name == LoadTypeName(*type));
    LoadType = known ? LoadTypeName(*type) : LoadTypeName(TLoadType::Append);
    ForeignKeys = ini.ReadBool(section, "TablesForeignKeys", false);
    SessionClasses.clear();
    const std::string classes = ini.ReadString(section, "TablesClasses");
    for (std::size_t start = 0; start < classes.size();) {
        // Splits on blanks and tabs. When no separator is left, npos is clamped to the end;
        // repeated separators add no empty names, so "a  b" gives {"a", "b"}.
        const std::size_t end = std::min(classes.find_first_of(" \t", start), classes.size());
        if (end > start) SessionClasses.push_back(classes.substr(start, end - start));
        start = end + 1;
    }
    // Set even when the list is empty, so the next SetProfile still consumes it and leaves every
    // class ticked.
    HasSessionClasses = true;
}

std::string TSchemaImportController::ProposedSessionName() const {
    std::string stem = fs::path(SourceFile).stem().string();
    // Example: "data/books.ttl" gives "books.rif"; no source file gives "schema.rif".
    if (stem.empty()) stem = "schema";
    return stem + ".rif";
}

} // namespace quandrel
