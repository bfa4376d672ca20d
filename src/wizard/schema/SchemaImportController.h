#pragma once
// What the "Import 1 File to a Schema" wizard decides, without a window: the source, its profile
// (read off the window's thread, stoppable), the classes ticked, the target schema, load type and
// foreign keys, the plan of the tables and their CREATE statements, and the session file that
// runs it ([Load] RdfDataMode=Tables with DestSchema, LoadType, TablesClasses, TablesForeignKeys,
// as the command line's save_session= writes it).
// The pages only show the models and pass the user's choices on.
#include "rdf/table/SourceProfile.h"
#include "rdf/table/TablesPlan.h"
#include "wizard/schema/ProfileModels.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quandrel {

class TConvertSession;
class TConvertSessionObjectFactory;
class TDBLogonOption;

// Raised out of a profile read that was asked to stop.
struct TProfileStopped : std::runtime_error {
    TProfileStopped() : std::runtime_error("Stopped.") {}
};

class TSchemaImportController {
public:
    TSchemaImportController();
    ~TSchemaImportController();
    TSchemaImportController(const TSchemaImportController&) = delete;
    TSchemaImportController& operator=(const TSchemaImportController&) = delete;

    // ---- source ----
    std::string SourceFile; // the file read (a downloaded address's local copy too)
    std::string SourceUrl;  // the address it came from, empty for a file
    // Empty when the source can be read, else the message to show.
    std::string CheckSource() const;

    // ---- profile ----
    // Reads a whole file into a profile; callable on any thread. Once stop is set the read ends
    // at the next statement with TProfileStopped; a file that cannot be read raises its error.
    // statements, when given, counts the statements read so far (for a progress line).
    static std::unique_ptr<TSourceProfile> ReadProfile(const std::string& path, const std::atomic<bool>& stop,
                                                       std::atomic<std::int64_t>* statements = nullptr);
    // Takes a finished profile (window thread): every class ticked, the first one selected.
    void SetProfile(std::unique_ptr<TSourceProfile> profile);
    const TSourceProfile* Profile() const { return FProfile.get(); }
    // The class whose predicates PredicateModel shows (a row of ClassModel; -1 for none).
    void SelectClass(int row);
    int SelectedClass() const { return Selected; }
    // "3 classes, 12 subjects, 40 statements" of the profile.
    std::string ProfileSummary() const;

    TProfileClassModel ClassModel;
    TProfilePredicateModel PredicateModel;
    TTablesListModel TablesModel;

    // ---- target ----
    std::string Schema;
    // A TLoadType name, one of LoadTypes(). Append, the default, creates the tables and changes
    // nothing when one of them exists already.
    std::string LoadType = "Append";
    bool ForeignKeys = false;
    // The load types a schema load takes (name, what it does to the tables): Append creates them
    // and refuses existing ones, Replace drops and creates them again, Upsert merges rows into
    // them by subject.
    static std::vector<std::pair<std::string, std::string>> LoadTypes();

    // The plan of the ticked classes (made again whenever a tick or ForeignKeys changes).
    void RefreshPlan();
    const TTablesPlan& Plan() const { return FPlan; }
    // The CREATE TABLE and COMMENT statements of a planned table, each ending in ";", then the
    // foreign keys that table will get; empty for a row that is no table.
    std::string CreateSqlText(int table) const;
    // Empty when the target can be loaded, else the message to show.
    std::string CheckTarget() const;
    // What the run will do, for the last page.
    std::string Describe() const;

    // ---- session ----
    // Writes the session file (the target's logon as its [TargetDB] section when given). Raises
    // with the file's name when it cannot be written.
    void SaveSession(TConvertSessionObjectFactory& factory, const std::string& path,
                     TDBLogonOption* logon) const;
    // Whether a session file is a schema load (RdfDataMode=Tables): the wizard that opens it.
    static bool IsTablesSession(const std::string& path);
    // Takes a saved schema load's choices: source, schema, load type and foreign keys now, the
    // classes ticked once the profile is read. Raises naming the file when it is not one.
    void LoadSession(const std::string& path);
    // "<source file's stem>.rif": the name the save dialog proposes.
    std::string ProposedSessionName() const;

private:
    std::unique_ptr<TSourceProfile> FProfile;
    TTablesPlan FPlan;
    // The classes a loaded session ticks, applied to the next profile (empty list: every class).
    bool HasSessionClasses = false;
    std::vector<std::string> SessionClasses;
    int Selected = -1;
};

} // namespace quandrel
