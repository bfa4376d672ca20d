#pragma once
// A session from the choices a user makes for one load: the source (a file, an address or a
// folder) with its data mode and class, the target table and how rows are loaded. The wizard's
// pages and the command line's one-command load both build their session here, so a session
// made either way is the same and runs the same.
#include "engine/LoadType.h"
#include "postgres/catalog/TableInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TConvertSession;
class TConvertSessionObjectFactory;
class TDBDictionary;
class TSourceOptions;
class TTableCreator;
class TTableDestOptions;

struct TLoadChoices {
    std::string Source;             // a file, an http(s) address or a folder
    std::string DataMode = "S-P-O"; // "S-P-O", "Relational", "Quads" or "Tables"
    std::string ClassType;          // relational mode: the class whose subjects become rows
    std::string ContextsDir;        // Quads mode: local JSON-LD context files
    // Tables mode (a table per class in Schema; Table stays empty): the classes that get a
    // table (all when empty), and foreign keys between the tables.
    std::vector<std::string> Classes;
    bool ForeignKeys = false;
    std::string Filter;             // folder: the file mask(s), ";"-separated; every file when empty
    bool Recursive = false;         // folder: subfolders too
    std::string Schema;             // empty: the target's default schema
    std::string Table;
    std::string LoadType = LoadTypeName(TLoadType::Append); // a TLoadType name
    std::vector<std::string> Keys;   // key column(s): the primary key of a new table, the update key
    std::int64_t ErrorsToAllow = 50; // 0: no limit
    std::string DownloadFolder;      // address sources are fetched into this folder
    // An existing table where fewer than half the source columns map is refused for a Replace,
    // Update or Upsert (most likely a wrong data mode or class) unless this is set.
    bool AllowPartialMap = false;

    bool IsFolder() const;
    bool IsUrl() const;
    bool IsTables() const { return DataMode == "Tables"; }
};

// The choices' own checks, before anything is read or written: an empty text when they are
// sound, else the message naming what is wrong.
std::string CheckLoadChoices(const TLoadChoices& choices);

// The session for the choices with its source read: the structure and sample of the (first)
// file, every column taken, types guessed from the sample; the destination's schema, table, load
// type, update key and the error limit set. The field map is not made yet (the table may not
// exist). Raises with a clear message when the source cannot be read or gives no rows.
// In the Tables mode the source is only named (an address fetched): the load reads it twice
// itself, and the session holds the schema, the classes and the foreign-key choice.
std::unique_ptr<TConvertSession> NewSessionFromChoices(TConvertSessionObjectFactory& factory,
                                                       const TLoadChoices& choices);

// A new table proposed from a session's source: names cleaned by the table creator's rules and
// made unique, a type per column from the sample, the key column(s) as primary key.
struct TNewTableProposal {
    std::vector<TFieldInfo> Columns;       // one per source column, in source order
    std::vector<std::string> SourceNames;  // the source column of each
    std::vector<std::string> CleanedNotes; // one line per name the rules changed
    std::string TableName;                 // cleaned
    std::vector<std::string> KeyColumns;   // cleaned names of the key column(s)
    // Cleaned names of the columns typed by the program (all but those the user's
    // [DBImport] DefaultFieldType typed): a load may widen them.
    std::vector<std::string> WidenableColumns;
    std::string Error;                     // the creator's check message, or empty
    TTableInfo Info;                       // what the creator builds from (valid when Error is empty)
};
TNewTableProposal ProposeNewTable(TSourceOptions& source, const std::string& schema, const std::string& table,
                                  const std::vector<std::string>& keys, TTableCreator& creator);

// The table of a schema's table list that a chosen name means: the name as given, then as the
// creator's naming rules clean it (the table an earlier load created), then ignoring letter case;
// "" when none.
std::string FindExistingTable(const std::vector<std::string>& tables, const std::string& name,
                              TTableCreator& creator);

// The index of the source column a key names: exact name, then ignoring case, then by the
// cleaned name; -1 when none.
int FindSourceColumn(const std::vector<std::string>& columns, const std::string& name,
                     TTableCreator* creator);

// Reads the destination table and makes the field map: source column i goes into fields[i]
// (unmapped when empty), with the date format detected from the sample for date fields and the
// NULLIF text "NULL", as the field map page fills its rows. Returns an error text (nothing maps,
// the update key is not mapped), or empty.
std::string ApplyFieldMap(TConvertSession& session, const std::vector<std::string>& fields);

// The field map of the one-command load onto the destination table's columns: by the automatic
// rules' names only (exact name, then ".", ":", "\", "/" as "_"), never by position.
std::string AutoMapSession(TConvertSession& session);

// The session's table destination options.
TTableDestOptions& TableDestOf(TConvertSession& session);

} // namespace quandrel
