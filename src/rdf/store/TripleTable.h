#pragma once
// The triple table t_spo: subject, predicate, object, graph_name, object_datatype, in insertion
// order, no key, duplicates kept. Rows live in our own storage (one arena per batch, no SQL
// INSERT per row) and SQLite reads them through a virtual table registered under the table's name,
// so every SELECT of the data modes runs on them unchanged. Equality filters on subject and object
// are answered from hash indexes built on first use.
#include "rdf/store/SqliteStore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quandrel {

class TTripleTable {
public:
    static constexpr int ColumnCount = 5;
    enum : int { colSubject = 0, colPredicate, colObject, colGraphName, colObjectDatatype };
    // What a row says beyond its five values, set by the projection that adds it.
    enum : std::uint32_t {
        // An rdf:type (JSON-LD @type) statement of the row's own subject: its object is a class of
        // that subject. A type folded into another subject's row is not one.
        rowType = 1,
        // object_datatype holds the object's language tag, which the predicate does not carry yet.
        rowLanguage = 2,
    };
    // Rows taken out of a table to be added to one again, flags and class IRIs kept.
    struct THeldRows {
        std::vector<std::string> Values; // ColumnCount per row
        std::vector<std::uint32_t> Flags;
        std::vector<std::string> ClassIris;
        std::size_t Count() const { return Flags.size(); }
        void Clear() {
            Values.clear();
            Flags.clear();
            ClassIris.clear();
        }
    };

    // A table in a store of its own.
    explicit TTripleTable(std::string name = "t_spo");
    // A table registered in a shared store (the data modes run their SQL on the same connection).
    TTripleTable(std::shared_ptr<TSqliteStore> store, std::string name = "t_spo");
    ~TTripleTable();
    TTripleTable(const TTripleTable&) = delete;
    TTripleTable& operator=(const TTripleTable&) = delete;

    // Appends one row; values are copied, kept whole whatever their length. A type row may name
    // its class by one more IRI than its object (a JSON-LD type written as a short name).
    void AddRow(std::string_view subject, std::string_view predicate, std::string_view object,
                std::string_view graphName, std::string_view objectDatatype, std::uint32_t flags = 0,
                std::string_view classIri = {});
    // Moves the rows from `from` on into `out` (appended), leaving the first `from` rows.
    void TakeTail(std::int64_t from, THeldRows& out);
    // Appends held rows as they were.
    void AddHeld(const THeldRows& rows);
    // Empties the table (storage is kept for the next batch).
    void Clear();
    // Exchanges the rows (not the names or stores) of two tables.
    void SwapRows(TTripleTable& other);
    std::int64_t RowCount() const { return static_cast<std::int64_t>(Rows.size()); }
    // Row from 0, column from 0.
    std::string_view Value(std::int64_t row, int col) const;
    std::uint32_t Flags(std::int64_t row) const { return Rows[row].Flags; }
    // The class IRI a type row was added with besides its object; empty when none.
    std::string_view ClassIri(std::int64_t row) const;
    // Changes whenever rows are added or cleared: a view from Value stays valid while it holds.
    std::uint64_t Generation() const { return Gen; }

    TSqliteStore& Store() const { return *StorePtr; }
    const std::shared_ptr<TSqliteStore>& SharedStore() const { return StorePtr; }
    const std::string& Name() const { return TableName; }
    static const char* ColumnName(int col);

    // Used by the virtual table.
    const char* CellPtr(std::int64_t row, int col) const { return Arena.data() + Rows[row].Off[col]; }
    std::uint32_t CellLen(std::int64_t row, int col) const { return Rows[row].Len[col]; }
    bool CellHasNul(std::int64_t row, int col) const { return Rows[row].HasNul & (1u << col); }
    // Rows (from 0) whose column equals the value; col is colSubject or colObject.
    const std::vector<std::int64_t>* Lookup(int col, std::string_view value);

private:
    struct TRow {
        std::uint64_t Off[ColumnCount];
        std::uint32_t Len[ColumnCount];
        std::uint32_t HasNul : 8; // per column
        std::uint32_t Flags : 24;
    };
    // Where a value was put in the arena.
    struct TCell {
        std::uint64_t Off = 0;
        std::uint32_t Len = 0;
    };
    TCell Put(std::string_view v, std::size_t& at);
    void Register();
    void BuildIndex(int slot);

    std::shared_ptr<TSqliteStore> StorePtr;
    std::string TableName;
    std::string ModuleName;
    std::vector<char> Arena; // values, each followed by a NUL; ArenaUsed bytes of it hold them
    std::size_t ArenaUsed = 0;
    std::uint64_t Gen = 0;
    std::vector<TRow> Rows;
    // Class IRIs of the few type rows that have one, in row order.
    std::vector<std::pair<std::int64_t, TCell>> ClassIris;
    struct TIndex {
        bool Valid = false;
        std::unordered_map<std::string_view, std::vector<std::int64_t>> Map;
    };
    TIndex Indexes[2]; // subject, object
};

} // namespace quandrel
