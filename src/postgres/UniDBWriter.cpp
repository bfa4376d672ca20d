/*
 * Writes rows into a PostgreSQL table. TUniDBWriter::BeforeWork validates the setup, prepares the
 * statement creator, empties the table for a "replace" load, picks a one-by-one or a batch
 * executor and opens it; the caller then repeats BeginRecord, SetValue per column and Write, and
 * ends with FlushBatch and AfterWork. TDBWriteExecutor holds the shared transaction state: it
 * opens its own transaction only when the connection is not already in one, commits after a number
 * of rows, and rolls back an unfinished own transaction when destroyed. TOneByOneExecutor runs a
 * prepared statement per row. TBatchOperateExecutor collects rows and sends them with COPY,
 * through a temporary staging table when values need server-side conversion. When a batch fails,
 * it replays the batch row by row under savepoints, so bad rows are reported and the good ones
 * kept.
 */
#include "postgres/UniDBWriter.h"

#include "app/Exception.h"
#include "app/Log.h"
#include "engine/TableStruct.h"
#include "postgres/DBHelper.h"

#include <algorithm>
#include <atomic>

namespace quandrel {

namespace {
TLogger& Log() {
    return TLog::GetLogger();
}

// Each byte is cast to unsigned char before std::tolower, because passing a negative char value is
// undefined behaviour.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Shared by all batch executors in the process. Each executor that needs a staging table takes the
// next number, so two executors in one session get distinct temp tables (q_stage_1, q_stage_2).
// The atomic type keeps concurrent Opens from drawing the same number.
std::atomic<std::int64_t> StageCounter{0};
} // namespace

// ---- TDBWriteExecutor ----

TDBWriteExecutor::~TDBWriteExecutor() {
    // Not closed (the write was abandoned): rows of the open transaction are not kept half-done.
    if (OwnTransaction && Conn && Conn->IsOpen()) {
        // Any exception is swallowed, because an exception escaping a destructor would terminate
        // the program.
        try {
            Conn->Exec("ROLLBACK");
        } catch (...) {
        }
    }
}

// Commits without opening a new transaction. Inside the caller's transaction it only resets the
// row counter.
void TDBWriteExecutor::Close() {
    CommitWork(false);
}

// Joins the kept messages with CRLF; the result is empty when nothing was recorded.
std::string TDBWriteExecutor::GetErrorText() const {
    std::string text;
    for (const auto& e : Errors) {
        if (!text.empty()) text += "\r\n";
        text += e;
    }
    return text;
}

// Keeps at most 50 messages. With MessageCount at 49 a message is kept and the count becomes 50;
// the next call adds only the marker "Write Error Count>50" and moves the count to 51; every later
// call returns at once. Only kept messages are logged. The statement is appended on a new line
// unless the message contains "ORA-12899".
void TDBWriteExecutor::AddError(std::int64_t number, const std::string& message,
                                const std::string& statement) {
    if (MessageCount >= 50) {
        if (MessageCount == 50) {
            Errors.push_back("Write Error Count>50");
            ++MessageCount;
        }
        return;
    }
    std::string line = "At: " + std::to_string(number) + ", " + message;
    if (message.find("ORA-12899") == std::string::npos) line += "\r\n" + statement;
    Errors.push_back(line);
    ++MessageCount;
    Log().Error(line);
}

// Uses the caller's transaction when the connection is already in one; OwnTransaction then stays
// false and all commits and rollbacks here do nothing.
void TDBWriteExecutor::BeginWork() {
    OwnTransaction = !Conn->InTransaction();
    if (OwnTransaction) Exec("BEGIN");
    SinceCommit = 0;
}

// Example with CommitCount 1000: after batches of 600 and then 400 rows, SinceCommit reaches 1000,
// so the work is committed and a new transaction begins.
void TDBWriteExecutor::CommitIfDue(std::int64_t rowsAdded) {
    SinceCommit += rowsAdded;
    if (SinceCommit >= CommitCount) CommitWork(true);
}

// SinceCommit is reset even inside the caller's transaction, so counting restarts either way.
// OwnTransaction is cleared before COMMIT runs, so a failing COMMIT does not make the destructor
// issue a ROLLBACK as well.
void TDBWriteExecutor::CommitWork(bool reopen) {
    SinceCommit = 0;
    if (!OwnTransaction) return;
    OwnTransaction = false;
    Exec("COMMIT");
    // Reopening at once keeps the rows that follow inside an own transaction, so the next
    // CommitIfDue or CommitWork still commits them.
    if (reopen) {
        Exec("BEGIN");
        OwnTransaction = true;
    }
}

// Only a transaction this executor began is rolled back; the caller's transaction is never touched
// here.
void TDBWriteExecutor::RollbackWork() {
    if (!OwnTransaction) return;
    OwnTransaction = false;
    Exec("ROLLBACK");
}

// ---- TOneByOneExecutor ----

void TOneByOneExecutor::Open() {
    // A PostgreSQL error from Prepare is rethrown unchanged. Any other exception is rewrapped with
    // the SQL text in front of its message.
    try {
        Sql = Creator->GetBindSQL();
        Statement = Conn->Prepare(Sql, static_cast<int>(FieldNames.size()));
    } catch (const EPgError&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception(Sql + "\r\n" + e.what());
    }
    // One slot per field, in FieldNames order, matching the prepared statement's parameter count.
    Values.assign(FieldNames.size(), std::nullopt);
    Pending.clear();
    BatchSize = CommitCount;
    // BeginWork comes after the prepare, so a failing prepare never leaves a transaction open.
    BeginWork();
}

void TOneByOneExecutor::Close() {
    Pending.clear();
    CommitWork(false);
    Statement = TPgPrepared();
}

// All slots return to null, so a column left unset in this record is written as NULL and not with
// an earlier record's value.
void TOneByOneExecutor::BeginRecord() {
    std::fill(Values.begin(), Values.end(), std::nullopt);
    DateDiagnostics.clear();
}

// For date columns the raw text is collected as name=>"text". That collection is logged when one
// of the first rows fails. When conversion fails, the slot becomes null and the exception names
// the column.
void TOneByOneExecutor::SetValue(std::int64_t, std::size_t column, const std::string& text) {
    try {
        if (Creator->IsDateColumn(column))
            DateDiagnostics += FieldNames.at(column) + "=>\"" + TrimText(text) + "\"    ";
        Values.at(column) = Creator->ConvertValue(column, text);
    } catch (const std::exception& e) {
        Values.at(column) = std::nullopt;
        throw Exception("TOneByOneExecutor.SetValue " + FieldNames.at(column) + "\r\n" + e.what());
    }
}

// Takes one of two paths, depending on whether the rows run in the executor's own transaction or
// in the caller's.
void TOneByOneExecutor::WriteRecord(std::int64_t row) {
    RowIndex = row;
    if (!OwnTransaction) {
        // Inside the caller's transaction a failed row is undone alone through a savepoint.
        Exec("SAVEPOINT q_row");
        try {
            Statement.Exec(Values);
            Exec("RELEASE SAVEPOINT q_row");
            return;
        } catch (const EPgError& e) {
            Exec("ROLLBACK TO SAVEPOINT q_row");
            // Dates are logged only for rows 0 to 20, which keeps the log short when many rows
            // fail.
            if (row <= 20) Log().Error("In TUniDBWriter.Write, All Date: " + DateDiagnostics);
            throw Exception(Creator->GetLiteralSQL(Values) + "\r\n" + e.ServerMessage());
        }
    }
    try {
        Statement.Exec(Values);
        // Pending holds every row sent since the last commit, so they can be sent again if a later
        // row aborts the transaction. The failing row itself is never added.
        Pending.push_back(Values);
        // Example with CommitCount 500: the 500th pending row triggers a commit and a reopen, and
        // the list starts empty again.
        if (static_cast<std::int64_t>(Pending.size()) >= CommitCount) {
            CommitWork(true);
            Pending.clear();
        }
    } catch (const EPgError& e) {
        // The failure aborted the transaction: write its earlier rows again and report this one.
        RollbackWork();
        BeginWork();
        for (const auto& earlier : Pending) {
            try {
                Exec("SAVEPOINT q_row");
                Statement.Exec(earlier);
                Exec("RELEASE SAVEPOINT q_row");
            } catch (const EPgError& again) {
                Exec("ROLLBACK TO SAVEPOINT q_row");
                Log().Error("TOneByOneExecutor: a row written before failed when written again: " +
                            again.ServerMessage());
            }
        }
        if (row <= 20) Log().Error("In TUniDBWriter.Write, All Date: " + DateDiagnostics);
        // The exception carries the failing row as literal SQL together with the server's message.
        throw Exception(Creator->GetLiteralSQL(Values) + "\r\n" + e.ServerMessage());
    }
}

// ---- TBatchOperateExecutor ----

TBatchOperateExecutor::~TBatchOperateExecutor() = default;

// Each threshold is an exclusive upper bound: weight 19 gives 1000 rows, 20 gives 800, 27 gives
// 600, and 50 or more gives 100.
std::int64_t TBatchOperateExecutor::BatchSizeForWeight(std::int64_t weight) {
    if (weight < 20) return 1000;
    if (weight < 25) return 800;
    if (weight < 30) return 600;
    if (weight < 35) return 500;
    if (weight < 40) return 400;
    if (weight < 45) return 300;
    if (weight < 50) return 200;
    return 100;
}

// The date test comes first, so a column that is both date and lob counts 2. Example: 10 plain, 3
// date and 2 lob columns weigh 10+6+10=26, which gives batches of 600 rows.
std::int64_t TBatchOperateExecutor::ColumnWeight() const {
    std::int64_t weight = 0;
    for (std::size_t i = 0; i < FieldNames.size(); ++i)
        weight += Creator->IsDateColumn(i) ? 2 : Creator->IsLobColumn(i) ? 5 : 1;
    return weight;
}

void TBatchOperateExecutor::Open() {
    Sql = Creator->GetBindSQL();
    BatchSize = BatchSizeForWeight(ColumnWeight());
    // Batch mode commits no more often than every 100000 rows; Flush still commits at the end of
    // each source.
    CommitCount = std::max<std::int64_t>(CommitCount, 100000);
    TPostgresDBHelper helper;
    std::string columns;
    for (std::size_t i = 0; i < FieldNames.size(); ++i)
        columns += (i ? "," : "") + helper.QuoteName(FieldNames[i]);
    const std::string table = Creator->GetQualifiedTableName();
    // The transaction opens before the staging table is created, so the CREATE runs inside it.
    BeginWork();
    try {
        // Without any server-side conversion, rows are copied straight into the target table.
        if (!Creator->AnyConversion()) {
            CopySql = "COPY " + table + " (" + columns + ") FROM STDIN";
        } else {
            // Values that the server converts (dates by their format) land as text in a staging
            // table first, then move with the same expressions the row statement uses.
            StageName = "q_stage_" + std::to_string(++StageCounter);
            std::string select, stageCols, exprs;
            for (std::size_t i = 0; i < FieldNames.size(); ++i) {
                std::string c = "c" + std::to_string(i + 1);
                // Staging columns are named c1..cn. A column that needs conversion becomes
                // NULL::text, so COPY accepts its raw text; any other column takes the target
                // column's type through t.column. WITH NO DATA creates the staging table empty.
                select +=
                    std::string(i ? "," : "") +
                    (Creator->NeedsConversion(i) ? "NULL::text" : "t." + helper.QuoteName(FieldNames[i])) +
                    " AS " + c;
                stageCols += (i ? "," : "") + c;
                // Each value expression reads its staging column; for example, the second column
                // becomes ValueExpr(1, "s.c2").
                exprs += (i ? "," : "") + Creator->ValueExpr(i, "s." + c);
            }
            Exec("CREATE TEMP TABLE " + StageName + " AS SELECT " + select + " FROM " + table +
                 " t WITH NO DATA");
            CopySql = "COPY " + StageName + " (" + stageCols + ") FROM STDIN";
            MoveSql =
                "INSERT INTO " + table + " (" + columns + ") SELECT " + exprs + " FROM " + StageName + " s";
        }
        // The row statement is prepared here because Replay uses it when a batch fails.
        RowStatement = Conn->Prepare(Sql, static_cast<int>(FieldNames.size()));
    } catch (...) {
        RollbackWork();
        StageName.clear();
        throw;
    }
    Values.assign(FieldNames.size(), std::nullopt);
    // Source keeps each column's raw text for the BadData report; Values holds the converted
    // values.
    Source.assign(FieldNames.size(), std::string());
    Rows.clear();
    SourceRows.clear();
    Rows.reserve(static_cast<std::size_t>(BatchSize));
    SourceRows.reserve(static_cast<std::size_t>(BatchSize));
    BatchRowCounts.clear();
}

// The name is cleared before the DROP, so a failing drop is not tried again by a later call. IF
// EXISTS accepts a table that is already gone.
void TBatchOperateExecutor::DropStage() {
    if (StageName.empty()) return;
    std::string name = StageName;
    StageName.clear();
    Exec("DROP TABLE IF EXISTS " + name);
}

// The staging table is dropped before the final commit, so the drop becomes part of the committed
// work.
void TBatchOperateExecutor::Close() {
    RowStatement = TPgPrepared();
    DropStage();
    CommitWork(false);
}

void TBatchOperateExecutor::BeginRecord() {
    // Every slot starts empty, so nothing of an earlier or half-set record is written.
    std::fill(Values.begin(), Values.end(), std::nullopt);
    for (auto& s : Source)
        s.clear();
}

// The raw text is stored before conversion, so it is still available for BadData when conversion
// throws.
void TBatchOperateExecutor::SetValue(std::int64_t, std::size_t column, const std::string& text) {
    Source.at(column) = text;
    try {
        Values.at(column) = Creator->ConvertValue(column, text);
    } catch (const std::exception& e) {
        Values.at(column) = std::nullopt;
        throw Exception("TBatchOperateExecutor.SetValue " + FieldNames.at(column) + "\r\n" + e.what());
    }
}

// Copies the current record into the batch and sends the batch once it holds BatchSize rows.
void TBatchOperateExecutor::WriteRecord(std::int64_t row) {
    RowIndex = row;
    Rows.push_back(Values);
    SourceRows.push_back(Source);
    if (static_cast<std::int64_t>(Rows.size()) >= BatchSize) ExecuteBatch();
}

void TBatchOperateExecutor::Flush() {
    if (!Rows.empty()) ExecuteBatch();
    // The end of a source: what is written becomes visible.
    if (OwnTransaction) CommitWork(true);
}

// BatchRowCounts records every batch size. ErrorCount and BadData are reset, so after a batch they
// describe only that batch.
void TBatchOperateExecutor::ExecuteBatch() {
    const auto n = static_cast<std::int64_t>(Rows.size());
    BatchRowCounts.push_back(n);
    ErrorCount = 0;
    BadData.clear();
    // The savepoint lets a failed COPY be undone without losing rows written earlier in the
    // transaction.
    Exec("SAVEPOINT q_batch");
    try {
        TPgCopyIn copy(*Conn, CopySql);
        for (const auto& r : Rows)
            copy.AddRow(r);
        copy.Finish();
        // With staging, the copied text moves through the converting INSERT ... SELECT, and
        // TRUNCATE empties the staging table for the next batch.
        if (!StageName.empty()) {
            Exec(MoveSql);
            Exec("TRUNCATE " + StageName);
        }
        Exec("RELEASE SAVEPOINT q_batch");
    } catch (const EPgError& e) {
        Log().Debug(std::string("TBatchOperateExecutor.ExecureBatch \r\n") + e.what());
        // The batch is undone and its savepoint removed. Replay then writes the still-buffered
        // rows one at a time, and it clears the buffers itself.
        Exec("ROLLBACK TO SAVEPOINT q_batch");
        Exec("RELEASE SAVEPOINT q_batch");
        Replay();
        return;
    }
    Rows.clear();
    SourceRows.clear();
    // Committing follows the running row total, not each batch.
    CommitIfDue(n);
}

// Errors and the message counter are cleared, so the error text, the count and BadData report only
// this batch.
void TBatchOperateExecutor::Replay() {
    ErrorCount = 0;
    Errors.clear();
    MessageCount = 0;
    BadData.clear();
    const auto n = static_cast<std::int64_t>(Rows.size());
    // RowIndex is the 0-based index of the batch's last row in the whole write.
    const std::int64_t firstNumber = RowIndex - n + 2;
    std::string failed;
    for (std::int64_t k = 0; k < n; ++k) {
        // Each row gets its own savepoint, so one failing row does not abort the others in the
        // transaction.
        Exec("SAVEPOINT q_row");
        try {
            RowStatement.Exec(Rows[k]);
            Exec("RELEASE SAVEPOINT q_row");
        } catch (const EPgError& e) {
            Exec("ROLLBACK TO SAVEPOINT q_row");
            Exec("RELEASE SAVEPOINT q_row");
            if (!BadData.empty()) BadData += "\r\n";
            // BadData receives the row's raw source text, one line per failed row.
            BadData += BadDataLine(SourceRows[k]);
            ++ErrorCount;
            std::int64_t number = firstNumber + k;
            AddError(number, e.ServerMessage(), Creator->GetLiteralSQL(Rows[k]));
            failed += " " + std::to_string(number);
        }
    }
    Rows.clear();
    SourceRows.clear();
    // Failed rows still count toward the commit total, because n is the whole batch.
    CommitIfDue(n);
    // Thrown only after the good rows are written. The message lists every failed number, for
    // example " 153 170".
    if (!failed.empty()) throw Exception("Write error at index:" + failed);
}

// ---- TUniDBWriter ----

TUniDBWriter::TUniDBWriter() = default;
TUniDBWriter::~TUniDBWriter() = default;

// Tries TRUNCATE first and falls back to DELETE. Inside an outer transaction, a failing TRUNCATE
// would abort that transaction, so a savepoint lets the DELETE still run afterwards.
void TUniDBWriter::EmptyTable() {
    const std::string truncate = Creator.GetTruncateSQL();
    const std::string del = Creator.GetDeleteSQL();
    const bool outer = Connection->InTransaction();
    try {
        if (outer) Connection->Exec("SAVEPOINT q_replace");
        Connection->Exec(truncate);
        if (outer) Connection->Exec("RELEASE SAVEPOINT q_replace");
        return;
    } catch (const EPgError& e) {
        Log().Debug("TUniDBWriter.BeforeWork " + std::string(e.what()) + "\r\nTrying " + del);
        if (outer) Connection->Exec("ROLLBACK TO SAVEPOINT q_replace");
    }
    // Truncate is refused for lack of rights or because other tables reference this one.
    Connection->Exec(del);
}

// Checks only whether some index has the key as its leading column (indkey[0]). $1::regclass
// resolves the qualified table name. A failing check is logged at debug level and never stops the
// write.
void TUniDBWriter::WarnWithoutKeyIndex() {
    // An update by a key without an index scans the whole table for every row.
    std::string key = Creator.KeyColumn();
    if (key.empty()) return;
    try {
        TPgResult r = Connection->Exec("select 1 from pg_index i join pg_attribute a on a.attrelid = "
                                       "i.indrelid and a.attnum = i.indkey[0] "
                                       "where i.indrelid = $1::regclass and a.attname = $2 limit 1",
                                       {Creator.GetQualifiedTableName(), key});
        if (r.RowCount() == 0)
            Log().Warn("The key column " + key + " of " + Creator.GetQualifiedTableName() +
                       " has no index: every " + Lower(Struct->LoadType) +
                       " of a row reads the whole table.");
    } catch (const std::exception& e) {
        Log().Debug(std::string("TUniDBWriter: index check skipped: ") + e.what());
    }
}

// Steps run in order: reset the row counter, check fields and connection, prepare and build
// statements, call BeforeOpen, empty the table for replace, call AfterReplace, choose and
// configure the executor, then open it last.
void TUniDBWriter::BeforeWork() {
    RowCounter = 0;
    if (!Struct || Struct->FieldNames.empty()) throw Exception("FieldNames is not init.");
    if (!Connection || !Connection->IsOpen())
        throw Exception("TUniDBWriter.BeforeWork: not connected to the database.");
    // Destroying a previous executor rolls back any own transaction it left unfinished.
    Executor.reset();
    Creator.Prepare();
    // Statements are built first: a refused statement (an update key that is not written) must
    // stop the run before the table is emptied.
    const std::string check = Creator.GetBindSQL();
    (void)check;
    BeforeOpen();
    // The load type is trimmed and lowercased first, so " Replace " also empties the table.
    if (Lower(TrimText(Struct->LoadType)) == "replace") EmptyTable();
    AfterReplace();
    WriteMode = ChooseWriteMode();
    if (WriteMode == "one_by_one")
        Executor = std::make_unique<TOneByOneExecutor>();
    else
        Executor = std::make_unique<TBatchOperateExecutor>();
    const std::string lt = Lower(TrimText(Struct->LoadType));
    if (lt == "update" || lt == "upsert") WarnWithoutKeyIndex();
    Executor->Creator = &Creator;
    Executor->FieldNames = Struct->FieldNames;
    Executor->SetQuery(Connection);
    // The helper supplies the commit count; the batch executor's Open raises it to at least
    // 100000.
    Executor->CommitCount = TPostgresDBHelper().GetCommitCount();
    Log().Debug("TUniDBWriter.BeforeWork mode " + WriteMode + " to " + Creator.GetQualifiedTableName());
    Executor->Open();
}

// The executor is moved out before Close. Executor is then empty even if Close throws, and the
// moved executor's destructor rolls back unfinished work. AfterClose is skipped when Close throws.
void TUniDBWriter::AfterWork() {
    if (Executor) {
        auto e = std::move(Executor);
        e->Close();
    }
    AfterClose();
}

void TUniDBWriter::BeginRecord() {
    if (!Executor) throw Exception("TUniDBWriter: the writer is not open.");
    Executor->BeginRecord();
}

// Passes RowCounter, which is the number the next Write will use.
void TUniDBWriter::SetValue(std::int64_t column, const std::string& text) {
    Executor->SetValue(RowCounter, static_cast<std::size_t>(column), text);
}

void TUniDBWriter::Write() {
    // Post-increment makes the first row 0; this 0-based number becomes the executor's RowIndex.
    const std::int64_t row = RowCounter++;
    Executor->WriteRecord(row);
}

// Before BeforeWork, WriteMode is empty, so the creator is prepared just to choose a mode. Returns
// false for "one_by_one" and "simple_upsert", and true for any other mode.
bool TUniDBWriter::IsBatch() {
    std::string mode = WriteMode;
    if (mode.empty() && Struct) {
        Creator.Prepare();
        mode = ChooseWriteMode();
    }
    return mode != "one_by_one" && mode != "simple_upsert";
}

// These return empty text or 0 once AfterWork has released the executor.
std::string TUniDBWriter::GetBadData() {
    return Executor ? Executor->BadData : std::string();
}
std::string TUniDBWriter::GetErrorText() {
    return Executor ? Executor->GetErrorText() : std::string();
}
std::int64_t TUniDBWriter::GetErrorCount() {
    return Executor ? Executor->ErrorCount : 0;
}

void TUniDBWriter::FlushBatch() {
    if (Executor) Executor->Flush();
}

} // namespace quandrel
