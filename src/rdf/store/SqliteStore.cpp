/*
 * Wraps one private in-memory SQLite connection and the statements prepared on it. TSqliteStore
 * configures SQLite once per process and opens the connection with journaling and syncing off. Its
 * Prepare hands out TSqliteStatement objects and refuses any text after the first statement. A
 * statement owns its sqlite3_stmt handle and finalizes it on Close or destruction; it is
 * move-only, so one owner finalizes each handle. Bind, Step and Execute turn SQLite errors into an
 * Exception carrying the SQL text and the connection's error message.
 */
#include "rdf/store/SqliteStore.h"

#include "base/Exception.h"

#include <mutex>
#include <sqlite3.h>

namespace quandrel {

namespace {

// Connections are never shared between threads, so SQLite's own mutexes and memory statistics
// are pure cost. This must happen before SQLite initialises; if another part of the process got
// there first, the defaults stay and everything still works.
void ConfigureSqliteOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // SQLITE_CONFIG_MULTITHREAD drops the per-connection mutexes, which matches the
        // SQLITE_OPEN_NOMUTEX flag the store opens its connection with.
        sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_initialize();
    });
}

} // namespace

TSqliteStatement::TSqliteStatement(sqlite3* db, sqlite3_stmt* stmt, std::string sql)
    : Db(db), Stmt(stmt), SqlText(std::move(sql)) {}

TSqliteStatement::~TSqliteStatement() {
    Close();
}

TSqliteStatement::TSqliteStatement(TSqliteStatement&& o) noexcept
    : Db(o.Db), Stmt(o.Stmt), SqlText(std::move(o.SqlText)) {
    // The moved-from statement keeps Db but loses Stmt, so its Close and destructor do nothing and
    // the handle is finalized exactly once.
    o.Stmt = nullptr;
}

TSqliteStatement& TSqliteStatement::operator=(TSqliteStatement&& o) noexcept {
    // Without the self-check, Close would finalize the very handle that is then kept.
    if (this != &o) {
        Close();
        Db = o.Db;
        Stmt = o.Stmt;
        SqlText = std::move(o.SqlText);
        o.Stmt = nullptr;
    }
    return *this;
}

void TSqliteStatement::Close() {
    if (Stmt) sqlite3_finalize(Stmt);
    Stmt = nullptr;
}

void TSqliteStatement::Fail(int rc) const {
    // The connection's message describes its latest failure and is more specific than the generic
    // text for the code; Db is null only in a default-constructed statement.
    throw Exception(SqlText + "\r\n" + (Db ? sqlite3_errmsg(Db) : sqlite3_errstr(rc)));
}

TSqliteStatement& TSqliteStatement::Bind(int index, std::string_view value) {
    // A default string_view has a null data(); passing "" instead makes SQLite bind empty text
    // rather than NULL. SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may die
    // right after Bind.
    int rc = sqlite3_bind_text64(Stmt, index, value.data() ? value.data() : "", value.size(),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) Fail(rc);
    return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int index, std::int64_t value) {
    int rc = sqlite3_bind_int64(Stmt, index, value);
    if (rc != SQLITE_OK) Fail(rc);
    return *this;
}

TSqliteStatement& TSqliteStatement::BindNull(int index) {
    int rc = sqlite3_bind_null(Stmt, index);
    if (rc != SQLITE_OK) Fail(rc);
    return *this;
}

bool TSqliteStatement::Step() {
    if (!Stmt) return false;
    int rc = sqlite3_step(Stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Fail is [[noreturn]], so no value has to follow it.
    Fail(rc);
}

void TSqliteStatement::Reset() {
    if (Stmt) sqlite3_reset(Stmt);
}

void TSqliteStatement::ClearBindings() {
    if (Stmt) sqlite3_clear_bindings(Stmt);
}

int TSqliteStatement::ColumnCount() const {
    return Stmt ? sqlite3_column_count(Stmt) : 0;
}

std::string TSqliteStatement::ColumnName(int col) const {
    const char* n = Stmt ? sqlite3_column_name(Stmt, col) : nullptr;
    return n ? n : "";
}

std::string_view TSqliteStatement::ColumnText(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, col));
    if (!p) return {};
    // The byte count is read after sqlite3_column_text, because converting a number to text can
    // change the value's size.
    return std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(Stmt, col)));
}

std::int64_t TSqliteStatement::ColumnInt64(int col) const {
    return sqlite3_column_int64(Stmt, col);
}

TSqliteStore::TSqliteStore() {
    ConfigureSqliteOnce();
    // ":memory:" gives a database that exists only for this connection and disappears when it
    // closes.
    int rc = sqlite3_open_v2(":memory:", &Db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still return a handle that carries the error message and must be
        // closed; when no handle came back, the generic text for the code is used.
        std::string msg = Db ? sqlite3_errmsg(Db) : sqlite3_errstr(rc);
        sqlite3_close(Db);
        throw Exception("Cannot open the in-memory SQL store: " + msg);
    }
    // Nothing here outlives the process: no journal makes emptying large tables cheap.
    Execute("pragma journal_mode=off");
    Execute("pragma synchronous=off");
    Execute("pragma temp_store=memory");
}

TSqliteStore::~TSqliteStore() {
    // sqlite3_close_v2 defers the close until any statements still open are finalized, instead of
    // failing.
    if (Db) sqlite3_close_v2(Db);
}

TSqliteStatement TSqliteStore::Prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // The explicit size lets SQLite parse a view without a terminating NUL; tail is set to just
    // past the first statement.
    int rc = sqlite3_prepare_v2(Db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) throw Exception(std::string(sql) + "\r\n" + sqlite3_errmsg(Db));
    if (tail) {
        // Only ';' and bytes up to 32 may follow: "select 1; " passes, "select 1; select 2" is
        // refused, and the prepared statement is finalized before throwing.
        for (const char* p = tail; p < sql.data() + sql.size(); ++p) {
            if (*p != ';' && static_cast<unsigned char>(*p) > 32) {
                sqlite3_finalize(stmt);
                throw Exception(std::string(sql) + "\r\nonly one statement can be run at a time");
            }
        }
    }
    // stmt stays null when the text holds no statement, such as an empty or all-blank string.
    if (!stmt) throw Exception(std::string(sql) + "\r\nno statement");
    return TSqliteStatement(Db, stmt, std::string(sql));
}

void TSqliteStore::Execute(std::string_view sql) {
    TSqliteStatement st = Prepare(sql);
    while (st.Step()) {
    }
}

std::int64_t TSqliteStore::QueryInt64(std::string_view sql) {
    TSqliteStatement st = Prepare(sql);
    // A NULL value reads as 0 too, so 0 does not tell "no row" apart from a NULL or a real zero.
    return st.Step() ? st.ColumnInt64(0) : 0;
}

bool TSqliteStore::TableExists(std::string_view name) {
    // The name is bound as ?1 rather than pasted, so it never becomes SQL text.
    TSqliteStatement st = Prepare("select count(1) from sqlite_schema where name=?1");
    st.Bind(1, name);
    return st.Step() && st.ColumnInt64(0) > 0;
}

std::string QuoteIdentifier(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back('"');
    for (char c : name) {
        // Only '"' is doubled: a"b becomes "a""b", so any name stays one quoted identifier.
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

} // namespace quandrel
