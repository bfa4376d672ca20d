#pragma once
// The in-memory SQL store the triple table and the data modes live in: one SQLite connection,
// statements that take bound parameters only, and one function that quotes identifiers.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace quandrel {

class TSqliteStatement {
public:
    TSqliteStatement() = default;
    TSqliteStatement(sqlite3* db, sqlite3_stmt* stmt, std::string sql);
    ~TSqliteStatement();
    TSqliteStatement(TSqliteStatement&& o) noexcept;
    TSqliteStatement& operator=(TSqliteStatement&& o) noexcept;
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    // Parameters are numbered from 1. The text is copied.
    TSqliteStatement& Bind(int index, std::string_view value);
    TSqliteStatement& Bind(int index, std::int64_t value);
    TSqliteStatement& BindNull(int index);
    // Moves to the next row: true while there is one. Raises Exception (with the SQL) on failure.
    bool Step();
    // Back to before the first row; bindings are kept.
    void Reset();
    void ClearBindings();
    int ColumnCount() const;
    std::string ColumnName(int col) const;
    // Columns from 0; NULL reads as empty text. The view lasts until the next Step or Reset.
    std::string_view ColumnText(int col) const;
    std::int64_t ColumnInt64(int col) const;
    bool IsOpen() const { return Stmt != nullptr; }
    void Close();
    const std::string& Sql() const { return SqlText; }

private:
    [[noreturn]] void Fail(int rc) const;
    sqlite3* Db = nullptr;
    sqlite3_stmt* Stmt = nullptr;
    std::string SqlText;
};

class TSqliteStore {
public:
    TSqliteStore(); // a new private in-memory database
    ~TSqliteStore();
    TSqliteStore(const TSqliteStore&) = delete;
    TSqliteStore& operator=(const TSqliteStore&) = delete;

    // One statement only: text after it (other than blanks and ";") is refused, so text built from
    // data can never smuggle in a second statement.
    TSqliteStatement Prepare(std::string_view sql);
    // Runs one statement to its end.
    void Execute(std::string_view sql);
    // First column of the first row as a number; 0 when there is no row.
    std::int64_t QueryInt64(std::string_view sql);
    bool TableExists(std::string_view name);
    sqlite3* Handle() const { return Db; }

private:
    sqlite3* Db = nullptr;
};

// "name" with inner double quotes doubled: the only way identifiers enter SQL text.
std::string QuoteIdentifier(std::string_view name);

} // namespace quandrel
