/*
 * Wraps libpq. TPgConnection opens a session from keyword parameters and runs plain,
 * named-parameter, multi-statement and prepared SQL. Check turns a failed result into an EPgError
 * carrying SQLSTATE and the statement, and records FATAL texts and a lost-connection reason that
 * RequireOpen reports on later calls. TPgResult, TPgCancelHandle and TPgPrepared free their libpq
 * object on destruction, while TPgTransaction and TPgCopyIn roll back or abort when left
 * unfinished. ConvertNamedParams rewrites :name placeholders into $n positions for ExecNamed.
 */
#include "postgres/client/PgConnection.h"

#include "base/Log.h"

#include <cctype>
#include <cstring>
#include <libpq-fe.h>
#include <unordered_map>

namespace quandrel {

namespace {

// libpq messages end in a newline, which would otherwise show up inside exception and log text.
std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Registered in Open with the connection as argument. Notices go to OnNotice when one is set,
// otherwise to the debug log.
void NoticeReceiver(void* arg, const PGresult* res) {
    auto* conn = static_cast<TPgConnection*>(arg);
    std::string text = TrimRight(PQresultErrorMessage(res));
    if (conn && conn->OnNotice)
        conn->OnNotice(text);
    else
        TLog::GetLogger().Debug(text);
}

// Bytes from 0x80 up count as identifier characters, so UTF-8 letters can appear in placeholder
// names. A digit may continue a name but not start one.
bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

} // namespace

// The exception text puts the statement first and the server message after a CRLF. State, Sql and
// ServerText keep the parts separately, with the server text trimmed.
EPgError::EPgError(const std::string& serverMessage, std::string sqlState, std::string statement)
    : Exception(statement.empty() ? TrimRight(serverMessage) : statement + "\r\n" + TrimRight(serverMessage)),
      State(std::move(sqlState)), Sql(std::move(statement)), ServerText(TrimRight(serverMessage)) {}

// ---- TPgResult ----

TPgResult::~TPgResult() {
    if (Res) PQclear(Res);
}

// Frees the current result before taking the other's and leaves the source empty, so only one
// object clears it.
TPgResult& TPgResult::operator=(TPgResult&& other) noexcept {
    if (this != &other) {
        if (Res) PQclear(Res);
        Res = other.Res;
        other.Res = nullptr;
    }
    return *this;
}

// A null result reads as zero rows and zero columns, so callers need no separate check.
std::int64_t TPgResult::RowCount() const {
    return Res ? PQntuples(Res) : 0;
}
int TPgResult::ColumnCount() const {
    return Res ? PQnfields(Res) : 0;
}
std::string TPgResult::ColumnName(int col) const {
    const char* n = Res ? PQfname(Res, col) : nullptr;
    return n ? n : "";
}
// The first exact match wins and -1 means no match. With duplicate names, the later columns are
// reachable only by index.
int TPgResult::ColumnIndex(const std::string& name) const {
    // PQfnumber folds unquoted names to lower case; compare exactly instead.
    for (int i = 0; i < ColumnCount(); ++i)
        if (ColumnName(i) == name) return i;
    return -1;
}
// Gives 0 with no result. ColumnTableOid and ColumnTableColumn also give 0 then, which is also
// what libpq reports for a column not taken straight from a table column.
unsigned TPgResult::ColumnTypeOid(int col) const {
    return Res ? PQftype(Res, col) : 0;
}
unsigned TPgResult::ColumnTableOid(int col) const {
    return Res ? PQftable(Res, col) : 0;
}
int TPgResult::ColumnTableColumn(int col) const {
    return Res ? PQftablecol(Res, col) : 0;
}
// Only a row-returning status counts, so a successful INSERT without RETURNING gives false.
bool TPgResult::HasRows() const {
    if (!Res) return false;
    auto st = PQresultStatus(Res);
    return st == PGRES_TUPLES_OK || st == PGRES_SINGLE_TUPLE;
}

// Takes libpq's cancel object at construction, so a later Cancel needs no access to the busy
// connection object.
TPgCancelHandle::TPgCancelHandle(const TPgConnection& conn) {
    if (conn.Handle()) Handle = PQgetCancel(conn.Handle());
}
TPgCancelHandle::~TPgCancelHandle() {
    if (Handle) PQfreeCancel(Handle);
}
// True only means the cancel request reached the server, not that the query stopped. On failure
// libpq writes its reason into the 256-byte buffer.
bool TPgCancelHandle::Cancel(std::string* error) {
    if (!Handle) {
        if (error) *error = "not connected";
        return false;
    }
    char buf[256] = {0};
    const bool ok = PQcancel(Handle, buf, sizeof buf) == 1;
    if (!ok && error) *error = buf;
    return ok;
}
// No result counts as null. The row is narrowed to int because libpq indexes rows by int.
bool TPgResult::IsNull(std::int64_t row, int col) const {
    return !Res || PQgetisnull(Res, static_cast<int>(row), col);
}
// Bounds are checked here, unlike in IsNull. The length comes from PQgetlength, so the whole value
// is kept even past a zero byte. SQL NULL gives empty text, which only IsNull tells apart from an
// empty string.
std::string TPgResult::Value(std::int64_t row, int col) const {
    if (!Res || row < 0 || row >= RowCount() || col < 0 || col >= ColumnCount())
        throw Exception("Result has no row " + std::to_string(row) + ", column " + std::to_string(col));
    if (PQgetisnull(Res, static_cast<int>(row), col)) return {};
    return std::string(PQgetvalue(Res, static_cast<int>(row), col),
                       static_cast<size_t>(PQgetlength(Res, static_cast<int>(row), col)));
}
std::string TPgResult::Value(std::int64_t row, const std::string& column) const {
    int col = ColumnIndex(column);
    if (col < 0) throw Exception("Result has no column " + column);
    return Value(row, col);
}
// Commands without a count give empty text, read as 0. "INSERT 0 5" yields 5.
std::int64_t TPgResult::AffectedRows() const {
    const char* n = Res ? PQcmdTuples(Res) : nullptr;
    return (n && *n) ? std::stoll(n) : 0;
}

// ---- TPgConnection ----

TPgConnection::~TPgConnection() {
    Close();
}

// Closes any earlier session and clears the lost and fatal texts before connecting. It keeps the
// parameters so Open() can reconnect. Empty values are left out so libpq falls back to its own
// defaults.
void TPgConnection::Open(const TPgConnectParams& params) {
    Close();
    LostText.clear();
    FatalText.clear();
    Settings = params;
    std::vector<std::pair<std::string, std::string>> kv;
    auto add = [&](const char* k, const std::string& v) {
        if (!v.empty()) kv.emplace_back(k, v);
    };
    add("host", params.Host);
    add("port", params.Port);
    add("user", params.User);
    add("password", params.Password);
    add("dbname", params.Database);
    add("application_name", params.ApplicationName);
    if (params.ConnectTimeoutSeconds > 0)
        add("connect_timeout", std::to_string(params.ConnectTimeoutSeconds));
    // Our text is UTF-8 always; fixing it at connect time keeps it across every reconnect.
    kv.emplace_back("client_encoding", "UTF8");
    std::vector<const char*> keys, values;
    for (auto& p : kv) {
        keys.push_back(p.first.c_str());
        values.push_back(p.second.c_str());
    }
    // Both arrays end in a null entry, which marks the end of the list. The strings stay alive in
    // kv for the whole call.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The final 0 keeps dbname from being parsed as a connection string.
    PGconn* c = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!c) throw EPgError("out of memory", "", "");
    // A failed connection object must still be finished. Its message is copied first because
    // PQfinish frees it.
    if (PQstatus(c) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(c);
        PQfinish(c);
        throw EPgError(msg, "08001", "");
    }
    Conn = c;
    // The receiver gets this object as its argument so it can reach OnNotice.
    PQsetNoticeReceiver(Conn, NoticeReceiver, this);
}

// Copied first because Open(params) assigns Settings from its argument, which here would be
// Settings itself.
void TPgConnection::Open() {
    TPgConnectParams p = Settings;
    Open(p);
}

void TPgConnection::Close() {
    if (Conn) {
        PQfinish(Conn);
        Conn = nullptr;
    }
}

// A handle can exist while its socket is dead, so the status is checked as well. IsLost covers
// that case of a handle in bad state.
bool TPgConnection::IsOpen() const {
    return Conn && PQstatus(Conn) == CONNECTION_OK;
}

int TPgConnection::ServerVersion() const {
    return Conn ? PQserverVersion(Conn) : 0;
}

std::string TPgConnection::ParameterStatus(const std::string& name) const {
    const char* v = Conn ? PQparameterStatus(Conn, name.c_str()) : nullptr;
    return v ? v : "";
}

// Each execution path calls this first. No handle gives 08003, and a broken one gives 08006 with
// the recorded reason.
void TPgConnection::RequireOpen(const std::string& sql) const {
    if (!Conn) throw EPgError("connection is not open", "08003", sql);
    if (IsLost()) throw EPgError(LostReason(), "08006", sql);
}

bool TPgConnection::IsLost() const {
    return Conn && PQstatus(Conn) == CONNECTION_BAD;
}

// Prefers the text NoteError assembled, otherwise the connection's latest libpq message.
std::string TPgConnection::LostReason() const {
    if (!LostText.empty()) return LostText;
    return Conn ? TrimRight(PQerrorMessage(Conn)) : std::string("connection is not open");
}

void TPgConnection::NoteError(const std::string& message) const {
    // Runs once per loss: after LostText is set, or while the connection is still good, it does
    // nothing.
    if (!LostText.empty() || !IsLost()) return;
    // The server's last words (a FATAL error such as "terminating connection due to administrator
    // command") may still wait unread behind the failed call.
    std::string server;
    // Reads what the socket still holds and drains at most eight pending results. The first one
    // with a primary message becomes the server's text.
    PQconsumeInput(Conn);
    for (int i = 0; i < 8; ++i) {
        PGresult* r = PQgetResult(Conn);
        if (!r) break;
        const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        if (server.empty() && primary && *primary) server = TrimRight(PQresultErrorMessage(r));
        PQclear(r);
    }
    std::string text = TrimRight(message);
    // The connection's own text holds every message of the failed call, the server's FATAL first.
    const std::string all = TrimRight(PQerrorMessage(Conn));
    // The connection's message replaces the given one when it is longer and contains it. A FATAL
    // noted by Check is then put in front unless it is already there.
    if (all.size() > text.size() && all.find(text) != std::string::npos) text = all;
    if (!FatalText.empty() && text.find(FatalText) == std::string::npos) text = FatalText + "\n" + text;
    // A later call on the dead socket only adds this.
    const std::string tail = "\nconnection not open";
    if (text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
        text.erase(text.size() - tail.size());
    // The server's last words lead unless the text already holds them. If everything came out
    // empty, the raw connection message is used.
    if (!server.empty() && text.find(server) == std::string::npos)
        text = server + (text.empty() ? "" : "\n" + text);
    LostText = text.empty() ? TrimRight(PQerrorMessage(Conn)) : text;
}

TPgResult TPgConnection::Check(pg_result* res, const std::string& sql) const {
    // Wrapped before any check so the result is cleared even when an exception leaves. A null
    // result means libpq itself failed, for example on a dead socket.
    TPgResult r(res);
    if (!res) {
        NoteError(PQerrorMessage(Conn));
        throw EPgError(PQerrorMessage(Conn), "", sql);
    }
    auto st = PQresultStatus(res);
    // A nonfatal error status also fails. The non-localized severity is compared, so a FATAL or
    // PANIC is found whatever the server's language, and is remembered for the loss report.
    if (st == PGRES_BAD_RESPONSE || st == PGRES_FATAL_ERROR || st == PGRES_NONFATAL_ERROR) {
        const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        const char* severity = PQresultErrorField(res, PG_DIAG_SEVERITY_NONLOCALIZED);
        if (severity && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0))
            FatalText = TrimRight(PQresultErrorMessage(res));
        NoteError(PQresultErrorMessage(res));
        throw EPgError(PQresultErrorMessage(res), state ? state : "", sql);
    }
    return r;
}

namespace {
// Builds the C array of parameter pointers, with an unset parameter as a null pointer, which libpq
// sends as SQL NULL. The pointers point into params, which must outlive the call.
struct TParamArrays {
    std::vector<const char*> Values;
    explicit TParamArrays(const TPgParams& params) {
        Values.reserve(params.size());
        for (auto& p : params)
            Values.push_back(p ? p->c_str() : nullptr);
    }
};
} // namespace

// Parameters go as text with their types left to the server, and results come back in text format.
TPgResult TPgConnection::Exec(const std::string& sql, const TPgParams& params) {
    RequireOpen(sql);
    TParamArrays a(params);
    return Check(PQexecParams(Conn, sql.c_str(), static_cast<int>(params.size()), nullptr, a.Values.data(),
                              nullptr, nullptr, 0),
                 sql);
}

// Asks value once per distinct name, in order of first appearance, and does so before the open
// check. Errors report the SQL as the caller wrote it, not the rewritten text.
TPgResult TPgConnection::ExecNamed(const std::string& sql,
                                   const std::function<TPgParam(const std::string&)>& value) {
    TNamedSql n = ConvertNamedParams(sql);
    TPgParams params;
    for (auto& name : n.Names)
        params.push_back(value(name));
    RequireOpen(sql);
    TParamArrays a(params);
    return Check(PQexecParams(Conn, n.Sql.c_str(), static_cast<int>(params.size()), nullptr, a.Values.data(),
                              nullptr, nullptr, 0),
                 sql);
}

// PQsendQuery accepts several semicolon-separated statements in one text. Every result is read off
// so the connection is ready again. The first error is kept and thrown after the drain; otherwise
// the last result is returned.
TPgResult TPgConnection::ExecScript(const std::string& sql) {
    RequireOpen(sql);
    if (!PQsendQuery(Conn, sql.c_str())) {
        NoteError(PQerrorMessage(Conn));
        throw EPgError(PQerrorMessage(Conn), "", sql);
    }
    TPgResult last;
    std::unique_ptr<EPgError> error;
    while (PGresult* res = PQgetResult(Conn)) {
        try {
            last = Check(res, sql);
        } catch (const EPgError& e) {
            if (!error) error = std::make_unique<EPgError>(e);
        }
    }
    if (error) throw *error;
    return last;
}

TPgPrepared TPgConnection::Prepare(const std::string& sql, int paramCount) {
    RequireOpen(sql);
    // An increasing per-connection counter keeps names apart: q_stmt_1, q_stmt_2 and so on.
    // Parameter types are left to the server.
    std::string name = "q_stmt_" + std::to_string(++PreparedCounter);
    Check(PQprepare(Conn, name.c_str(), sql.c_str(), paramCount, nullptr), sql);
    return TPgPrepared(this, name, sql, paramCount);
}

bool TPgConnection::InTransaction() const {
    if (!Conn) return false;
    auto st = PQtransactionStatus(Conn);
    // A running command, an open block and a failed block all count. Idle outside a block and an
    // unknown status do not.
    return st == PQTRANS_INTRANS || st == PQTRANS_INERROR || st == PQTRANS_ACTIVE;
}

// ---- TPgTransaction ----

TPgTransaction::TPgTransaction(TPgConnection& conn) : Conn(conn) {
    // BEGIN runs in the constructor, so if it throws no object exists and nothing is rolled back.
    Conn.Exec("BEGIN");
    Open = true;
}

// A transaction still open at destruction is rolled back. Errors are swallowed because a
// destructor must not throw, for example when the connection has died.
TPgTransaction::~TPgTransaction() {
    if (Open) {
        try {
            Rollback();
        } catch (...) {
        }
    }
}

void TPgTransaction::Commit() {
    if (!Open) throw EPgError("no transaction is open", "25P01", "COMMIT");
    // Open is cleared first so the destructor does not roll back again after a failed COMMIT. The
    // failed state is read before COMMIT because COMMIT ends it.
    Open = false;
    // COMMIT of a failed transaction reports ROLLBACK instead of an error; make that an error.
    bool failed = PQtransactionStatus(Conn.Handle()) == PQTRANS_INERROR;
    Conn.Exec("COMMIT");
    if (failed) throw EPgError("the transaction failed and was rolled back", "25P02", "COMMIT");
}

// A second call does nothing. On a connection that is no longer open, only the flag is cleared.
void TPgTransaction::Rollback() {
    if (!Open) return;
    Open = false;
    if (Conn.IsOpen()) Conn.Exec("ROLLBACK");
}

void TPgTransaction::Savepoint(const std::string& name) {
    // The name is quoted as an identifier, so it keeps its case and may hold any characters.
    Conn.Exec("SAVEPOINT " + PgQuoteIdent(name));
}
void TPgTransaction::ReleaseSavepoint(const std::string& name) {
    Conn.Exec("RELEASE SAVEPOINT " + PgQuoteIdent(name));
}
void TPgTransaction::RollbackToSavepoint(const std::string& name) {
    Conn.Exec("ROLLBACK TO SAVEPOINT " + PgQuoteIdent(name));
}

// ---- TPgPrepared ----

TPgPrepared::TPgPrepared(TPgConnection* conn, std::string name, std::string sql, int paramCount)
    : Conn(conn), Name(std::move(name)), Statement(std::move(sql)), Count(paramCount) {}

TPgPrepared::~TPgPrepared() {
    Release();
}

TPgPrepared::TPgPrepared(TPgPrepared&& other) noexcept
    : Conn(other.Conn), Name(std::move(other.Name)), Statement(std::move(other.Statement)),
      Count(other.Count) {
    // The moved-from object has no connection, so its destructor sends no DEALLOCATE.
    other.Conn = nullptr;
}

TPgPrepared& TPgPrepared::operator=(TPgPrepared&& other) noexcept {
    if (this != &other) {
        // Deallocates this object's own statement before taking the other's.
        Release();
        Conn = other.Conn;
        Name = std::move(other.Name);
        Statement = std::move(other.Statement);
        Count = other.Count;
        other.Conn = nullptr;
    }
    return *this;
}

void TPgPrepared::Release() noexcept {
    // Deallocates on the server only while the connection is open, and the result is cleared
    // unread. The pointer is dropped either way, so a second call does nothing.
    if (Conn && Conn->IsOpen() && !Name.empty()) {
        // Inside a failed transaction DEALLOCATE fails too; the statement then dies with the session.
        std::string sql = "DEALLOCATE " + PgQuoteIdent(Name);
        PQclear(PQexec(Conn->Handle(), sql.c_str()));
    }
    Conn = nullptr;
}

TPgResult TPgPrepared::Exec(const TPgParams& params) {
    // A released or moved-from statement fails here. The parameter count is passed as given, not
    // checked against Count.
    if (!Conn) throw EPgError("statement is not prepared", "", Statement);
    Conn->RequireOpen(Statement);
    TParamArrays a(params);
    return Conn->Check(PQexecPrepared(Conn->Handle(), Name.c_str(), static_cast<int>(params.size()),
                                      a.Values.data(), nullptr, nullptr, 0),
                       Statement);
}

// ---- TPgCopyIn ----

TPgCopyIn::TPgCopyIn(TPgConnection& conn, const std::string& copySql) : Conn(conn), Sql(copySql) {
    // Starts the copy with a plain exec. Success leaves the connection in copy-in state and
    // returns; any other outcome throws.
    conn.RequireOpen(copySql);
    PGresult* res = PQexec(conn.Handle(), copySql.c_str());
    if (res && PQresultStatus(res) == PGRES_COPY_IN) {
        PQclear(res);
        return;
    }
    if (res && PQresultStatus(res) == PGRES_COPY_OUT) {
        // Not ours to read: drain it so the connection stays usable.
        char* buf = nullptr;
        while (PQgetCopyData(conn.Handle(), &buf, 0) > 0)
            PQfreemem(buf);
        PQclear(res);
        while (PGresult* rest = PQgetResult(conn.Handle()))
            PQclear(rest);
        throw EPgError("statement did not start COPY FROM STDIN", "", copySql);
    }
    conn.Check(res, copySql); // raises for an error result; frees any other
    throw EPgError("statement did not start COPY FROM STDIN", "", copySql);
}

TPgCopyIn::~TPgCopyIn() {
    // An unfinished copy is aborted so the connection leaves copy state, and errors are swallowed.
    if (!Done) {
        try {
            Abort();
        } catch (...) {
        }
    }
}

// Writes one field in COPY text format. A missing value becomes \N, and backslash, tab, newline
// and carriage return are escaped, so a tab inside a value goes out as backslash-t.
void TPgCopyIn::AppendField(std::string& buffer, const TPgParam& value) {
    if (!value) {
        buffer += "\\N";
        return;
    }
    for (char c : *value) {
        switch (c) {
        case '\\':
            buffer += "\\\\";
            break;
        case '\t':
            buffer += "\\t";
            break;
        case '\n':
            buffer += "\\n";
            break;
        case '\r':
            buffer += "\\r";
            break;
        default:
            buffer += c;
        }
    }
}

// Fields are tab-separated and each row ends in a newline. Once the buffer reaches 1<<18 = 262144
// bytes it is sent.
void TPgCopyIn::AddRow(const TPgParams& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) Buffer += '\t';
        AppendField(Buffer, fields[i]);
    }
    Buffer += '\n';
    if (Buffer.size() >= (1u << 18)) Flush();
}

// The data is appended as it is, so it must already be COPY text.
void TPgCopyIn::PutData(const std::string& data) {
    Buffer += data;
    if (Buffer.size() >= (1u << 18)) Flush();
}

void TPgCopyIn::Flush() {
    if (Buffer.empty()) return;
    // Any return other than 1 counts as failure, and the buffer is kept in that case.
    if (PQputCopyData(Conn.Handle(), Buffer.data(), static_cast<int>(Buffer.size())) != 1) {
        Conn.NoteError(PQerrorMessage(Conn.Handle()));
        throw EPgError(PQerrorMessage(Conn.Handle()), "", Sql);
    }
    Buffer.clear();
}

std::int64_t TPgCopyIn::Finish() {
    if (Done) throw EPgError("COPY already finished", "", Sql);
    Flush();
    // Done is set before ending the copy, so a failed end is not aborted again by the destructor.
    Done = true;
    if (PQputCopyEnd(Conn.Handle(), nullptr) != 1) {
        Conn.NoteError(PQerrorMessage(Conn.Handle()));
        throw EPgError(PQerrorMessage(Conn.Handle()), "", Sql);
    }
    std::int64_t rows = 0;
    std::unique_ptr<EPgError> error;
    // Every result is drained. The row count comes from the last successful one, and the first
    // error is thrown only after the drain.
    while (PGresult* res = PQgetResult(Conn.Handle())) {
        try {
            TPgResult r = Conn.Check(res, Sql);
            rows = r.AffectedRows();
        } catch (const EPgError& e) {
            if (!error) error = std::make_unique<EPgError>(e);
        }
    }
    if (error) throw *error;
    return rows;
}

void TPgCopyIn::Abort(const std::string& reason) {
    if (Done) return;
    Done = true;
    Buffer.clear();
    // Ending with a reason makes the server fail the COPY with that text. Pending results,
    // including that error, are discarded.
    PQputCopyEnd(Conn.Handle(), reason.c_str());
    while (PGresult* res = PQgetResult(Conn.Handle()))
        PQclear(res);
}

// ---- text helpers ----

TNamedSql ConvertNamedParams(const std::string& sql) {
    // Copies the SQL while passing over quoted text, comments, dollar-quoted bodies and :: casts,
    // and replaces each :name with $n numbered by first appearance. "a=:x and b=:y or c=:x"
    // becomes "a=$1 and b=$2 or c=$1" with Names x, y.
    TNamedSql out;
    std::unordered_map<std::string, size_t> numbers;
    const size_t n = sql.size();
    size_t i = 0;
    auto copyUntil = [&](size_t end) {
        out.Sql.append(sql, i, end - i);
        i = end;
    };
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // Quoted literal or identifier; a doubled quote stays inside.
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                // E'...' strings may escape the quote with a backslash.
                if (c == '\'' && sql[j] == '\\' && i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                    j + 1 < n) {
                    j += 2;
                    continue;
                }
                ++j;
            }
            // An unterminated quote runs to the end of the text.
            copyUntil(j < n ? j + 1 : n);
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t j = sql.find('\n', i);
            copyUntil(j == std::string::npos ? n : j);
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            // An unclosed block comment also runs to the end.
            copyUntil(j == std::string::npos ? n : j + 2);
        } else if (c == '$' && !(i > 0 && IsIdentChar(sql[i - 1]))) {
            // Dollar quoting: $tag$ ... $tag$ (a $n parameter has a digit after the $ and is copied as is).
            size_t j = i + 1;
            while (j < n && IsIdentChar(sql[j]) && !std::isdigit(static_cast<unsigned char>(sql[i + 1])))
                ++j;
            // An opener such as $$ or $body$ copies through its matching closing tag, or to the
            // end when there is none. A lone $ is copied as one character.
            if (j < n && sql[j] == '$') {
                std::string tag = sql.substr(i, j - i + 1);
                size_t end = sql.find(tag, j + 1);
                copyUntil(end == std::string::npos ? n : end + tag.size());
            } else {
                copyUntil(i + 1);
            }
        } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
            copyUntil(i + 2); // a cast
        } else if (c == ':' && i + 1 < n && IsIdentStart(sql[i + 1]) && !(i > 0 && sql[i - 1] == ':')) {
            // The name runs over identifier characters. A repeated name reuses the number it got
            // first.
            size_t j = i + 1;
            while (j < n && IsIdentChar(sql[j]))
                ++j;
            std::string name = sql.substr(i + 1, j - i - 1);
            auto it = numbers.find(name);
            size_t number;
            if (it == numbers.end()) {
                out.Names.push_back(name);
                number = out.Names.size();
                numbers.emplace(name, number);
            } else {
                number = it->second;
            }
            out.Sql += "$" + std::to_string(number);
            i = j;
        } else {
            copyUntil(i + 1);
        }
    }
    return out;
}

std::string MakeConnectionName(const std::string& user, const std::string& server, int port,
                               const std::string& database) {
    // ("app", "db1", 5432, "sales") gives app@db1:5432:sales. Without the database it gives
    // app@db1:5432, because the trailing colon is dropped.
    std::string s;
    if (!user.empty())
        s += user + "@";
    if (!server.empty())
        s += server + ":";
    if (port > 0)
        s += std::to_string(port) + ":";
    if (!database.empty())
        s += database;
    if (!s.empty() && s.back() == ':')
        s.pop_back();
    return s;
}

} // namespace quandrel
