#pragma once
// The load of the Tables data mode: a whole graph into a schema, one table per class. Two passes
// over the source files: the profile, from which the plan (tables, columns, types) is made, then
// the rows. One connection cannot COPY into several tables at once, so each table's rows are
// spooled to a file of their own in COPY text form (memory stays bounded whatever the source's
// size); then one transaction creates the tables, copies the spools, merges the rows of subjects
// that came back, adds the foreign keys and commits. Any failure or a stop rolls everything back.
#include "rdf/table/TablesPlan.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quandrel {

class TPgConnection;

// What happens to tables of the plan that already exist in the schema.
enum class TTablesLoadMode {
    Create,  // refused, naming them, before anything changes
    Replace, // dropped and created again, in the load's transaction
    Merge,   // rows merged by subject into them (their columns must be the plan's); others created
};

class TTablesLoad {
public:
    explicit TTablesLoad(TPgConnection& conn);
    ~TTablesLoad();
    TTablesLoad(const TTablesLoad&) = delete;
    TTablesLoad& operator=(const TTablesLoad&) = delete;

    // Local files, read in this order as one graph. With several, a blank node is its file's own:
    // _:b0 of the second file is _:f2_b0 (every file's labels get such a prefix).
    std::vector<std::string> Files;
    std::string Schema; // must exist
    TTablesOptions Options;
    TTablesLoadMode Mode = TTablesLoadMode::Create;
    // The spool files go into a folder of their own below it, removed when the load ends;
    // empty: "temp" in the program's data folder.
    std::string TempFolder;
    // Set from another thread (a stop signal, the window's Stop): the load ends at the next
    // statement or chunk and nothing is kept.
    const std::atomic<bool>* StopFlag = nullptr;

    std::function<void(const std::string&)> OnInfo, OnWarn;
    // Statements read in the pass ("profile", "rows"), rows copied ("copy"); a few times a second.
    std::function<void(const std::string& phase, std::int64_t done)> OnProgress;

    // Runs the load. Raises with a message naming the table, row and value, and the server's
    // words, when it fails (nothing is kept). Returns false when it was stopped (nothing kept).
    bool Run();

    // Results.
    TTablesPlan Plan;
    std::int64_t Statements = 0;        // statements of the load pass
    std::int64_t SkippedStatements = 0; // statements the readers could not read
    std::int64_t RejectedValues = 0;    // values that did not fit (rows written without them)
    std::int64_t RowsMade = 0;          // rows of the load pass, merged ones included
    std::int64_t RowsWritten = 0;       // rows in the tables for this load's subjects
    std::vector<std::int64_t> RowsPerTable, MergedPerTable;
    std::vector<bool> Existed; // per table of the plan: it was there before the load
    std::string SpoolFolder;   // the folder used (gone after Run)

    // The plan's column types as the server's format_type names them ("timestamp without time
    // zone", "text[]"), to compare with an existing table.
    static std::string FormatType(const TTablesColumn& column);

private:
    struct TImpl;
    TPgConnection& Conn;
    void Profile(TSourceProfile& profile);
    void Spool(TImpl& m);
    void Write(TImpl& m);
    void CheckExisting();
    std::string BlankPrefixOf(std::size_t file) const;
};

} // namespace quandrel
