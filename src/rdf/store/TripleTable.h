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
#include <vector>

namespace quandrel {

class TTripleTable {
public:
    static constexpr int ColumnCount = 5;
    enum : int { colSubject = 0, colPredicate, colObject, colGraphName, colObjectDatatype };

    // A table in a store of its own.
    explicit TTripleTable(std::string name = "t_spo");
    // A table registered in a shared store (the data modes run their SQL on the same connection).
    TTripleTable(std::shared_ptr<TSqliteStore> store, std::string name = "t_spo");
    ~TTripleTable();
    TTripleTable(const TTripleTable&) = delete;
    TTripleTable& operator=(const TTripleTable&) = delete;

    // Appends one row; values are copied, kept whole whatever their length.
    void AddRow(std::string_view subject, std::string_view predicate, std::string_view object,
                std::string_view graphName, std::string_view objectDatatype);
    // Empties the table (storage is kept for the next batch).
    void Clear();
    // Exchanges the rows (not the names or stores) of two tables.
    void SwapRows(TTripleTable& other);
    std::int64_t RowCount() const { return static_cast<std::int64_t>(Rows.size()); }
    // Row from 0, column from 0.
    std::string_view Value(std::int64_t row, int col) const;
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
        std::uint32_t HasNul;
    };
    void Register();
    void BuildIndex(int slot);

    std::shared_ptr<TSqliteStore> StorePtr;
    std::string TableName;
    std::string ModuleName;
    std::vector<char> Arena; // values, each followed by a NUL; ArenaUsed bytes of it hold them
    std::size_t ArenaUsed = 0;
    std::uint64_t Gen = 0;
    std::vector<TRow> Rows;
    struct TIndex {
        bool Valid = false;
        std::unordered_map<std::string_view, std::vector<std::int64_t>> Map;
    };
    TIndex Indexes[2]; // subject, object
};

} // namespace quandrel
