/*
 * Serves the arena-held triple rows to SQLite as a virtual table. Each TTripleTable registers a
 * module named after its own address and creates a virtual table of that module under the table's
 * name. SQLite then calls the Vt functions, which read cells from the arena, copying only values
 * that contain a NUL. AddRow appends values to one growing byte arena and records offsets, lengths
 * and flags per row. TakeTail, SwapRows and Clear change the row set and bump Gen; the hash
 * indexes that Lookup rebuilds on demand for subject or object equality filters are invalidated
 * each time.
 */
#include "rdf/store/TripleTable.h"

#include "base/Exception.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace quandrel {

namespace {

// Derived from sqlite3_vtab so the pointer SQLite hands back to each callback can be cast to reach
// the TTripleTable it reads.
struct TVTab : sqlite3_vtab {
    TTripleTable* Table = nullptr;
};

// Pos counts rows in a full scan, or positions in Hits when an equality lookup chose the rows; Row
// maps either case to a row number from 0.
struct TCursor : sqlite3_vtab_cursor {
    std::int64_t Pos = 0;
    bool UseHits = false;
    std::vector<std::int64_t> Hits;
    std::int64_t Row() const { return UseHits ? Hits[static_cast<std::size_t>(Pos)] : Pos; }
};

// SQLite ignores the table name x here. The column order matches colSubject to colObjectDatatype,
// so SQLite's column numbers equal the enum values.
const char* const Schema = "create table x(subject varchar(255), predicate varchar(255), object text, "
                           "graph_name varchar(255), object_datatype varchar(60))";

int VtConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    int rc = sqlite3_declare_vtab(db, Schema);
    if (rc != SQLITE_OK) return rc;
    auto* vt = new TVTab();
    // aux is the pointer Register passed to sqlite3_create_module_v2, the owning TTripleTable.
    vt->Table = static_cast<TTripleTable*>(aux);
    *out = vt;
    return SQLITE_OK;
}

int VtDisconnect(sqlite3_vtab* vt) {
    delete static_cast<TVTab*>(vt);
    return SQLITE_OK;
}

// idxNum 0: full scan in rowid order; 1: subject = ?; 3: object = ?
int VtBestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    auto* t = static_cast<TVTab*>(vtab)->Table;
    // A scan costs the row count plus 10, so it never drops below the fixed cost of 10 given to an
    // indexed lookup; with 1000 rows the planner weighs 1010 against 10.
    const double rows = static_cast<double>(t->RowCount()) + 10;
    info->idxNum = 0;
    info->estimatedCost = rows;
    info->estimatedRows = static_cast<sqlite3_int64>(rows);
    int best = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        if (c.iColumn != TTripleTable::colSubject && c.iColumn != TTripleTable::colObject) continue;
        // When subject and object are both constrained, subject wins, whatever order the
        // constraints come in.
        if (best < 0 || c.iColumn == TTripleTable::colSubject) best = i; // subject is the better filter
    }
    if (best >= 0) {
        // idxNum is column + 1, so subject (0) gives 1 and object (2) gives 3; VtFilter subtracts
        // 1 to get the column back. argvIndex 1 delivers the compared value as argv[0].
        info->idxNum = info->aConstraint[best].iColumn + 1;
        info->aConstraintUsage[best].argvIndex = 1;
        info->aConstraintUsage[best].omit = 0; // SQLite checks again: same result, whatever the types
        info->estimatedCost = 10;
        info->estimatedRows = 10;
    }
    // Column -1 is the rowid. An index lookup also yields rows in ascending order, because
    // BuildIndex appends row numbers in increasing order.
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == -1 && !info->aOrderBy[0].desc)
        info->orderByConsumed = 1; // rowid order is our storage order
    return SQLITE_OK;
}

int VtOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = new TCursor();
    return SQLITE_OK;
}

int VtClose(sqlite3_vtab_cursor* cur) {
    delete static_cast<TCursor*>(cur);
    return SQLITE_OK;
}

int VtFilter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* c = static_cast<TCursor*>(cur);
    auto* t = static_cast<TVTab*>(cur->pVtab)->Table;
    c->Pos = 0;
    c->UseHits = false;
    c->Hits.clear();
    // A NULL argument leaves Hits empty with UseHits set, so the cursor yields nothing, as
    // equality with NULL never holds. A number is read as its text, so 5 looks up "5".
    if (idxNum != 0 && argc == 1) {
        c->UseHits = true;
        if (sqlite3_value_type(argv[0]) != SQLITE_NULL) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
            std::size_t n = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
            if (p) {
                // The hit list is copied because the index map is cleared or rebuilt whenever the
                // rows change while this cursor is still open.
                if (const auto* hits = t->Lookup(idxNum - 1, std::string_view(p, n))) c->Hits = *hits;
            }
        }
    }
    return SQLITE_OK;
}

int VtNext(sqlite3_vtab_cursor* cur) {
    ++static_cast<TCursor*>(cur)->Pos;
    return SQLITE_OK;
}

int VtEof(sqlite3_vtab_cursor* cur) {
    auto* c = static_cast<TCursor*>(cur);
    auto* t = static_cast<TVTab*>(cur->pVtab)->Table;
    if (c->UseHits) {
        // Rows may have been emptied while the statement was open.
        while (c->Pos < static_cast<std::int64_t>(c->Hits.size()) && c->Row() >= t->RowCount())
            ++c->Pos;
        return c->Pos >= static_cast<std::int64_t>(c->Hits.size());
    }
    return c->Pos >= t->RowCount();
}

int VtColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
    auto* c = static_cast<TCursor*>(cur);
    auto* t = static_cast<TVTab*>(cur->pVtab)->Table;
    std::int64_t row = c->Row();
    // An out-of-range column or a row no longer present reads as empty text instead of touching
    // Rows.
    if (col < 0 || col >= TTripleTable::ColumnCount || row >= t->RowCount()) {
        sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
        return SQLITE_OK;
    }
    // A NUL-terminated value passed with length -1 is not copied by sqlite3_column_text.
    if (t->CellHasNul(row, col))
        sqlite3_result_text(ctx, t->CellPtr(row, col), static_cast<int>(t->CellLen(row, col)),
                            SQLITE_TRANSIENT);
    else
        sqlite3_result_text(ctx, t->CellPtr(row, col), -1, SQLITE_STATIC);
    return SQLITE_OK;
}

int VtRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid) {
    *rowid = static_cast<TCursor*>(cur)->Row() + 1;
    return SQLITE_OK;
}

sqlite3_module MakeModule() {
    sqlite3_module m{};
    m.iVersion = 1;
    // xCreate and xConnect share one function because the rows live in the object and there is
    // nothing to create; with no xUpdate, SQL cannot write to the table.
    m.xCreate = VtConnect;
    m.xConnect = VtConnect;
    m.xBestIndex = VtBestIndex;
    m.xDisconnect = VtDisconnect;
    m.xDestroy = VtDisconnect;
    m.xOpen = VtOpen;
    m.xClose = VtClose;
    m.xFilter = VtFilter;
    m.xNext = VtNext;
    m.xEof = VtEof;
    m.xColumn = VtColumn;
    m.xRowid = VtRowid;
    return m;
}

// Built once; SQLite keeps a pointer to it for every registration, so it must outlive all stores.
const sqlite3_module TripleModule = MakeModule();

} // namespace

TTripleTable::TTripleTable(std::string name)
    : TTripleTable(std::make_shared<TSqliteStore>(), std::move(name)) {}

TTripleTable::TTripleTable(std::shared_ptr<TSqliteStore> store, std::string name)
    : StorePtr(std::move(store)), TableName(std::move(name)) {
    // The arena starts at 1 MiB. Offset 0 holds a lone NUL, so an empty cell (offset 0, length 0)
    // points at a valid empty C string that VtColumn can pass with length -1.
    Arena.resize(1 << 20);
    Arena[0] = '\0'; // offset 0 is the empty value
    ArenaUsed = 1;
    Register();
}

TTripleTable::~TTripleTable() {
    try {
        // Dropping the table first makes SQLite disconnect it (freeing the TVTab) while the module
        // is still registered. Errors are swallowed because a destructor must not throw.
        StorePtr->Execute("drop table if exists " + QuoteIdentifier(TableName));
    } catch (...) {
    }
    // The name is registered again with no module and no client data, so the store keeps no
    // pointer to this object.
    sqlite3_create_module_v2(StorePtr->Handle(), ModuleName.c_str(), nullptr, nullptr, nullptr);
}

void TTripleTable::Register() {
    // The address keeps module names distinct among tables alive in one shared store at the same
    // time.
    ModuleName = "quandrel_rows_" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    int rc = sqlite3_create_module_v2(StorePtr->Handle(), ModuleName.c_str(), &TripleModule, this, nullptr);
    if (rc != SQLITE_OK) throw Exception("Cannot register the table " + TableName);
    // SQLite calls VtConnect while running this statement, so the module must already be
    // registered.
    StorePtr->Execute("create virtual table " + QuoteIdentifier(TableName) + " using " + ModuleName);
}

const char* TTripleTable::ColumnName(int col) {
    static const char* const names[ColumnCount] = {"subject", "predicate", "object", "graph_name",
                                                   "object_datatype"};
    return col >= 0 && col < ColumnCount ? names[col] : "";
}

void TTripleTable::AddRow(std::string_view subject, std::string_view predicate, std::string_view object,
                          std::string_view graphName, std::string_view objectDatatype, std::uint32_t flags,
                          std::string_view classIri) {
    const std::string_view values[ColumnCount] = {subject, predicate, object, graphName, objectDatatype};
    TRow row;
    row.HasNul = 0;
    row.Flags = flags;
    // Each value and the class IRI count one terminating NUL, empty ones included: "s", "p", "o",
    // "", "" with no class gives 2+2+2+1+1+1 = 9 bytes reserved, though Put writes only 6.
    std::size_t need = classIri.size() + 1;
    for (const auto& v : values)
        need += v.size() + 1;
    std::size_t at = ArenaUsed;
    // Grown by doubling and never zero-filled again: every byte used is written below.
    if (Arena.size() < at + need) Arena.resize(std::max(Arena.size() * 2, at + need));
    for (int i = 0; i < ColumnCount; ++i) {
        const TCell c = Put(values[i], at);
        row.Off[i] = c.Off;
        row.Len[i] = c.Len;
        // HasNul marks values with an embedded NUL, which VtColumn must pass with their length
        // because length -1 would stop at the first NUL.
        if (c.Len && std::memchr(values[i].data(), '\0', values[i].size())) row.HasNul |= 1u << i;
    }
    // RowCount() is read before push_back, so it is the new row's number; entries are therefore
    // appended in row order, which ClassIri's binary search needs.
    if (!classIri.empty()) ClassIris.emplace_back(RowCount(), Put(classIri, at));
    ArenaUsed = at;
    Rows.push_back(row);
    ++Gen;
    // Only validity is dropped here; BuildIndex clears the stale map before refilling it on the
    // next Lookup.
    Indexes[0].Valid = Indexes[1].Valid = false;
}

TTripleTable::TCell TTripleTable::Put(std::string_view v, std::size_t& at) {
    // Empty values get offset 0 and length 0, the shared empty string at the arena's start.
    if (v.empty()) return {};
    // The base pointer is read here, after AddRow may have grown and moved the arena; cells keep
    // offsets, so they survive such moves.
    char* base = Arena.data();
    std::memcpy(base + at, v.data(), v.size());
    base[at + v.size()] = '\0';
    const TCell c{at, static_cast<std::uint32_t>(v.size())};
    at += v.size() + 1;
    return c;
}

std::string_view TTripleTable::ClassIri(std::int64_t row) const {
    // Binary search over the entries sorted by row number; a row without an entry reads as empty.
    auto it = std::lower_bound(ClassIris.begin(), ClassIris.end(), row,
                               [](const auto& e, std::int64_t r) { return e.first < r; });
    if (it == ClassIris.end() || it->first != row) return {};
    return std::string_view(Arena.data() + it->second.Off, it->second.Len);
}

void TTripleTable::TakeTail(std::int64_t from, THeldRows& out) {
    // A start beyond the row count takes nothing, and a negative one takes every row.
    from = std::clamp<std::int64_t>(from, 0, RowCount());
    for (std::int64_t r = from; r < RowCount(); ++r) {
        for (int c = 0; c < ColumnCount; ++c)
            out.Values.emplace_back(Value(r, c));
        out.Flags.push_back(Rows[r].Flags);
        out.ClassIris.emplace_back(ClassIri(r));
    }
    Rows.resize(static_cast<std::size_t>(from));
    // Entries are in row order, so those of the removed rows are all at the back.
    while (!ClassIris.empty() && ClassIris.back().first >= from)
        ClassIris.pop_back();
    ++Gen;
    // Maps are cleared, not just invalidated, because their keys view bytes of rows now gone.
    for (auto& ix : Indexes) {
        ix.Valid = false;
        ix.Map.clear();
    }
}

void TTripleTable::AddHeld(const THeldRows& rows) {
    for (std::size_t i = 0; i < rows.Count(); ++i) {
        // Values holds ColumnCount strings per row, so row i starts at i * 5.
        const std::string* v = &rows.Values[i * ColumnCount];
        AddRow(v[0], v[1], v[2], v[3], v[4], rows.Flags[i], rows.ClassIris[i]);
    }
}

void TTripleTable::SwapRows(TTripleTable& other) {
    // Arena and offsets move together, so each table's offsets still point into its own bytes.
    // Names, stores and module registrations stay, so each SQL table now shows the other's rows.
    Arena.swap(other.Arena);
    std::swap(ArenaUsed, other.ArenaUsed);
    Rows.swap(other.Rows);
    ClassIris.swap(other.ClassIris);
    ++Gen;
    ++other.Gen;
    for (TTripleTable* t : {this, &other})
        for (auto& ix : t->Indexes) {
            ix.Valid = false;
            ix.Map.clear();
        }
}

void TTripleTable::Clear() {
    ++Gen;
    Rows.clear();
    ClassIris.clear();
    // Resetting to 1 keeps the empty value at offset 0 and reuses the same bytes for the next
    // batch.
    ArenaUsed = 1;
    for (auto& ix : Indexes) {
        ix.Valid = false;
        ix.Map.clear();
    }
}

std::string_view TTripleTable::Value(std::int64_t row, int col) const {
    // Out-of-range rows or columns read as empty.
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColumnCount) return {};
    return std::string_view(CellPtr(row, col), CellLen(row, col));
}

void TTripleTable::BuildIndex(int slot) {
    auto& ix = Indexes[slot];
    ix.Map.clear();
    const int col = slot == 0 ? colSubject : colObject;
    for (std::int64_t r = 0; r < RowCount(); ++r)
        ix.Map[Value(r, col)].push_back(r);
    ix.Valid = true;
}

const std::vector<std::int64_t>* TTripleTable::Lookup(int col, std::string_view value) {
    // Any column other than subject is looked up in the object index.
    int slot = col == colSubject ? 0 : 1;
    if (!Indexes[slot].Valid) BuildIndex(slot);
    auto it = Indexes[slot].Map.find(value);
    // Null when no row matches; the list belongs to the index and changes when rows are added or
    // removed.
    return it == Indexes[slot].Map.end() ? nullptr : &it->second;
}

} // namespace quandrel
