#pragma once
// A thin RAII layer over libpq: connection, result, prepared statement, COPY in.
// Every statement the program builds itself goes through PQexecParams/PQprepare, which refuse
// several statements in one string; only ExecScript runs multi-statement text (user scripts).
#include "base/Exception.h"
#include "base/SqlQuote.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace quandrel {

// A database error: the message is the statement text, CR LF and the server's message.
class EPgError : public Exception {
public:
    EPgError(const std::string& serverMessage, std::string sqlState, std::string statement);
    const std::string& SqlState() const { return State; }
    const std::string& Statement() const { return Sql; }
    const std::string& ServerMessage() const { return ServerText; }

private:
    std::string State;
    std::string Sql;
    std::string ServerText;
};

// A text parameter; nullopt is SQL NULL.
using TPgParam = std::optional<std::string>;
using TPgParams = std::vector<TPgParam>;

class TPgResult {
public:
    TPgResult() = default;
    explicit TPgResult(pg_result* res) : Res(res) {}
    ~TPgResult();
    TPgResult(TPgResult&& other) noexcept : Res(other.Res) { other.Res = nullptr; }
    TPgResult& operator=(TPgResult&& other) noexcept;
    TPgResult(const TPgResult&) = delete;
    TPgResult& operator=(const TPgResult&) = delete;

    std::int64_t RowCount() const;
    int ColumnCount() const;
    std::string ColumnName(int col) const;
    // -1 when there is no column of that name.
    int ColumnIndex(const std::string& name) const;
    unsigned ColumnTypeOid(int col) const;
    // The table a column was read from (0 when it is not a plain table column) and its attribute
    // number in that table (0 when unknown).
    unsigned ColumnTableOid(int col) const;
    int ColumnTableColumn(int col) const;
    // True when the statement returned rows (a SELECT, FETCH, SHOW, ... RETURNING), even none.
    bool HasRows() const;
    bool IsNull(std::int64_t row, int col) const;
    // Empty text for NULL.
    std::string Value(std::int64_t row, int col) const;
    std::string Value(std::int64_t row, const std::string& column) const;
    // Rows touched by INSERT/UPDATE/DELETE/COPY (0 when the server reports none).
    std::int64_t AffectedRows() const;
    pg_result* Handle() const { return Res; }

private:
    pg_result* Res = nullptr;
};

// Connection settings handed to libpq as keyword/value pairs. Empty values are left out so
// libpq's own sources (PGPASSWORD, the password file, PGHOST...) still apply.
struct TPgConnectParams {
    std::string Host;
    std::string Port;
    std::string User;
    std::string Password;
    std::string Database;
    std::string ApplicationName = "Quandrel";
    int ConnectTimeoutSeconds = 15;
    // The logon's Unicode switch, kept for the settings; text is always exchanged as UTF-8.
    bool Unicode = true;
};

class TPgPrepared;
class TPgConnection;

// Asks the server to stop the statement that is running on a connection. Made for an open
// connection; Cancel may be called from any thread while another thread waits for the statement.
class TPgCancelHandle {
public:
    explicit TPgCancelHandle(const TPgConnection& conn);
    ~TPgCancelHandle();
    TPgCancelHandle(const TPgCancelHandle&) = delete;
    TPgCancelHandle& operator=(const TPgCancelHandle&) = delete;
    // True when the request reached the server (the statement may have ended already).
    bool Cancel(std::string* error = nullptr);

private:
    pg_cancel* Handle = nullptr;
};

class TPgConnection {
public:
    TPgConnection() = default;
    ~TPgConnection();
    TPgConnection(const TPgConnection&) = delete;
    TPgConnection& operator=(const TPgConnection&) = delete;

    // Opens with client_encoding UTF8; raises EPgError (statement empty) on failure.
    void Open(const TPgConnectParams& params);
    // Opens with the settings held (Params()).
    void Open();
    void Close();
    bool IsOpen() const;
    const TPgConnectParams& Params() const { return Settings; }
    // Settings for the next opening; an open connection keeps its own until reopened.
    TPgConnectParams& Params() { return Settings; }
    int ServerVersion() const;
    std::string ParameterStatus(const std::string& name) const;

    // One statement, optionally with $n parameters. Raises EPgError on failure.
    TPgResult Exec(const std::string& sql, const TPgParams& params = {});
    // Statements with ":name" parameters; the value of each name is looked up by the callback.
    TPgResult ExecNamed(const std::string& sql, const std::function<TPgParam(const std::string&)>& value);
    // Several statements in one text (user scripts only). Returns the last result.
    TPgResult ExecScript(const std::string& sql);
    TPgPrepared Prepare(const std::string& sql, int paramCount = 0);

    // True inside an explicit transaction (also a failed one, until it is rolled back).
    bool InTransaction() const;
    // True once the link to the server broke (the backend was terminated, the network went away).
    // Nothing reconnects by itself: rows of an open transaction are gone, committed ones must not
    // be sent twice.
    bool IsLost() const;
    // The first error met after the link broke: the server's own words (e.g. "terminating
    // connection due to administrator command") rather than the "no connection" of later calls.
    std::string LostReason() const;
    // Records an error of a call on this connection (kept when it is the one that found it lost).
    void NoteError(const std::string& message) const;
    pg_conn* Handle() const { return Conn; }
    // Receives server notices (NOTICE, WARNING); defaults to the Global logger at debug level.
    std::function<void(const std::string&)> OnNotice;

private:
    pg_conn* Conn = nullptr;
    TPgConnectParams Settings;
    mutable std::string LostText;
    // A FATAL error of the server arrives before the connection is seen to close.
    mutable std::string FatalText;
    std::int64_t PreparedCounter = 0;
    friend class TPgPrepared;
    void RequireOpen(const std::string& sql) const;
    TPgResult Check(pg_result* res, const std::string& sql) const;
    friend class TPgCopyIn;
};

// A server-side prepared statement, deallocated with the object.
class TPgPrepared {
public:
    TPgPrepared() = default;
    TPgPrepared(TPgConnection* conn, std::string name, std::string sql, int paramCount);
    ~TPgPrepared();
    TPgPrepared(TPgPrepared&& other) noexcept;
    TPgPrepared& operator=(TPgPrepared&& other) noexcept;
    TPgPrepared(const TPgPrepared&) = delete;
    TPgPrepared& operator=(const TPgPrepared&) = delete;

    TPgResult Exec(const TPgParams& params);
    const std::string& Sql() const { return Statement; }
    int ParamCount() const { return Count; }

private:
    TPgConnection* Conn = nullptr;
    std::string Name;
    std::string Statement;
    int Count = 0;
    void Release() noexcept;
};

// BEGIN when made, ROLLBACK when destroyed without Commit(). The savepoint calls let a row that
// fails be undone alone while the rows before it stay in the transaction.
class TPgTransaction {
public:
    explicit TPgTransaction(TPgConnection& conn);
    ~TPgTransaction();
    TPgTransaction(const TPgTransaction&) = delete;
    TPgTransaction& operator=(const TPgTransaction&) = delete;

    void Commit();
    void Rollback();
    bool Active() const { return Open; }
    void Savepoint(const std::string& name = "q_row");
    void ReleaseSavepoint(const std::string& name = "q_row");
    void RollbackToSavepoint(const std::string& name = "q_row");

private:
    TPgConnection& Conn;
    bool Open = false;
};

// COPY ... FROM STDIN in text format. Rows are buffered and sent in large chunks; Finish() ends
// the copy and reports the row count. Destroying an unfinished copy aborts it, so a failure in the
// middle never commits half a load.
class TPgCopyIn {
public:
    TPgCopyIn(TPgConnection& conn, const std::string& copySql);
    ~TPgCopyIn();
    TPgCopyIn(const TPgCopyIn&) = delete;
    TPgCopyIn& operator=(const TPgCopyIn&) = delete;

    void AddRow(const TPgParams& fields);
    // Raw COPY text data, already escaped.
    void PutData(const std::string& data);
    std::int64_t Finish();
    void Abort(const std::string& reason = "aborted by client");
    bool Finished() const { return Done; }

    // Appends one field in COPY text format (\N for NULL, backslash escapes).
    static void AppendField(std::string& buffer, const TPgParam& value);

private:
    TPgConnection& Conn;
    std::string Sql;
    std::string Buffer;
    bool Done = false;
    void Flush();
};

// A statement with ":name" parameters rewritten to "$n". Repeated names share one number.
// Quoted literals, quoted identifiers, dollar-quoted strings, comments and "::" casts are skipped.
struct TNamedSql {
    std::string Sql;
    std::vector<std::string> Names; // Names[n-1] is the name bound to $n
};
TNamedSql ConvertNamedParams(const std::string& sql);


// user + "@" + server + ":" + port + ":" + database; empty parts are left out and a trailing
// colon dropped.
std::string MakeConnectionName(const std::string& user, const std::string& server, int port,
                               const std::string& database);

} // namespace quandrel
