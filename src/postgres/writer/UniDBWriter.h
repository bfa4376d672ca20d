#pragma once
// The database writer on a client connection and its two write modes:
//  - "one_by_one" (TOneByOneExecutor): one prepared statement per row, for Update and Upsert;
//  - "batch_operate" (TBatchOperateExecutor): rows gathered into batches sent with COPY, each
//    batch all-or-nothing; a failed batch is narrowed down to its bad rows (TCopyNarrowing), which
//    alone are written with bound parameters, so that only they are left out and reported with
//    their source values.
// Rows are written inside the writer's own transaction (committed at intervals and when the
// writer closes), so the server does not flush its log once per row.
#include "postgres/client/PgConnection.h"
#include "postgres/writer/ColumnWidener.h"
#include "postgres/writer/CopyBinaryEncoder.h"
#include "postgres/writer/CopyNarrowing.h"
#include "postgres/writer/CopySender.h"
#include "postgres/writer/DBWriter.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TDBWriteExecutor {
public:
    virtual ~TDBWriteExecutor();
    // Slots in order.
    virtual void Flush() {}
    virtual void Open() = 0;
    virtual void Close();
    virtual void WriteRecord(std::int64_t row) = 0;
    virtual void SetValue(std::int64_t row, std::size_t column, const std::string& text) = 0;
    // The value as a view valid until WriteRecord returns; copied unless the executor can keep it.
    virtual void SetValueView(std::int64_t row, std::size_t column, std::string_view text) {
        ViewCopy.assign(text);
        SetValue(row, column, ViewCopy);
    }
    virtual void BeginRecord() = 0;
    virtual void SetQuery(TPgConnection* connection) { Conn = connection; }
    // Before a column of the table changes type: the rows held back are written, so that nothing
    // is in flight under the old type. The record being set is kept.
    virtual void Settle() {}
    // After a column changed type (the statement builder prepared again): statements and forms
    // are built anew; the record being set is kept.
    virtual void Reprepare() {}

    std::string GetErrorText() const;
    // Keeps at most 50 messages ("At: n, message" CR LF statement); later ones are only counted.
    void AddError(std::int64_t number, const std::string& message, const std::string& statement);

    std::int64_t RowIndex = -1;
    std::string BadData;
    std::int64_t BatchSize = 1;
    std::vector<std::string> Errors;
    std::int64_t MessageCount = 0;
    std::int64_t ErrorCount = 0;
    std::vector<std::string> FieldNames;
    TSqlCreator* Creator = nullptr;
    // Rows per commit of the writer's own transaction.
    std::int64_t CommitCount = 1000;
    // Rows made durable, and rows accepted since the last commit (lost if that commit never comes).
    std::int64_t Committed = 0;
    std::int64_t Uncommitted = 0;
    // Rejected rows at which a group stops (0: no limit); rows of the group after the one that
    // reaches it are left unwritten and counted in Dropped.
    std::int64_t RejectLimit = 0;
    std::int64_t Dropped = 0;
    // Taken at the start of every transaction of the writer (Upsert by a key without a unique
    // index: concurrent runs would each insert the same key).
    std::string TableLock;
    // The rows accepted so far are durable (their COPY or transaction ended).
    void RowsDurable() {
        Committed += Uncommitted;
        Uncommitted = 0;
    }

protected:
    TPgConnection* Conn = nullptr;
    bool OwnTransaction = false;
    std::int64_t SinceCommit = 0;

    // Opens the writer's transaction unless the caller already has one open.
    void BeginWork();
    // BEGIN, and the table lock when there is one.
    void OpenTransaction();
    // Commits (and reopens) the writer's transaction once CommitCount rows are in it.
    void CommitIfDue(std::int64_t rowsAdded);
    // A COMMIT that fails loses the rows of the transaction: that ends the write (EWriteAborted).
    void CommitWork(bool reopen);
    void RollbackWork();

    void Exec(const std::string& sql) { Conn->Exec(sql); }

private:
    std::string ViewCopy;
};

class TOneByOneExecutor : public TDBWriteExecutor {
public:
    // The end of a source: its rows are committed, so a later source cannot lose them.
    void Flush() override;
    void Open() override;
    void Close() override;
    void WriteRecord(std::int64_t row) override;
    void SetValue(std::int64_t row, std::size_t column, const std::string& text) override;
    void BeginRecord() override;
    void Settle() override;
    void Reprepare() override;

    const std::string& GetSql() const { return Sql; }

private:
    std::string Sql;
    TPgPrepared Statement;
    TPgParams Values;
    std::string DateDiagnostics;
    // Rows of the open transaction: a failing row aborts it, and these are written again.
    std::vector<TPgParams> Pending;
    bool Guarded = false;
};

class TBatchOperateExecutor : public TDBWriteExecutor {
public:
    ~TBatchOperateExecutor() override;
    void Flush() override;
    void Open() override;
    void Close() override;
    void WriteRecord(std::int64_t row) override;
    void SetValue(std::int64_t row, std::size_t column, const std::string& text) override;
    void SetValueView(std::int64_t row, std::size_t column, std::string_view text) override;
    void BeginRecord() override;
    void Settle() override;
    void Reprepare() override;

    // Rows per batch from the column weights: 2 per date column, 5 per large object, 1 otherwise.
    static std::int64_t BatchSizeForWeight(std::int64_t weight);
    std::int64_t ColumnWeight() const;
    // The rows of every COPY sent so far, in order (for the log and the tests).
    std::vector<std::int64_t> CopyRowCounts;
    // Rows written alone with the row statement after a refused COPY (for the tests).
    std::int64_t RowsWrittenAlone = 0;
    bool UsesStaging() const { return !StageName.empty(); }
    bool UsesBinaryCopy() const { return Binary; }
    std::string_view Cell(std::size_t c) const {
        return IsView[c] ? ValueViews[c] : std::string_view(Values[c]);
    }
    // A column change the server makes while the rows after it go on being converted: outside a
    // caller's transaction, with COPY straight into the table and nothing pending. Those rows are
    // kept in the COPY data, in the form the column takes with type, and go once the change is
    // done. done(message) learns the outcome ("" when made, else the server's refusal) before
    // anything is built again from the table's types.
    bool CanAlterAhead() const;
    void AlterAhead(const std::string& sql, std::size_t column, const std::string& type,
                    std::function<void(const std::string&)> done);
    bool AltersAhead() const { return !Alters.empty(); }

    // Batches carried by one COPY while no row fails, and the source kept for a replay at most.
    std::int64_t BatchesPerCopy = 100;
    std::size_t MaxPendingBytes = 64u << 20;

private:
    std::string Sql;     // the row statement of the replay ($n parameters)
    std::string CopySql; // COPY into the table, or into the staging table
    std::string MoveSql; // staging -> table with the columns' conversions
    std::string StageName;
    TPgPrepared RowStatement;
    // The current record: converted values (storage reused from record to record), which of them
    // are set, and the source texts.
    std::vector<std::string> Values;
    std::vector<char> IsSet;
    // Set where the value is a caller's view (ValueViews) rather than Values.
    std::vector<char> IsView;
    std::vector<std::string_view> ValueViews;
    std::vector<std::string> Source;
    // Set where the value is the source text as it came (text columns): Source is not copied.
    std::vector<char> SourceIsValue;
    // COPY rows not yet handed to libpq: sent in chunks rather than one call per row.
    std::string CopyChunk;
    bool ChunksSent = false; // the open COPY has handed chunks to the sender
    // The COPY is open from its first row on, so rows stream to the server as they come; only the
    // source values are kept (in one buffer), for the replay and the bad data.
    std::unique_ptr<TPgCopyIn> Copy;
    // Sends the chunks of the open COPY while the next rows are converted (stopped before Copy).
    std::unique_ptr<TCopySender> Sender;
    // Every value of every pending row as its length (the top bit set where the value was NULL,
    // with no text to convert again) and its text, row after row, and where each row starts.
    std::string BatchSource;
    std::vector<std::size_t> BatchRowStarts;
    std::int64_t BatchRows = 0;
    // Outside a caller's transaction a direct COPY is atomic by itself: no savepoint around it.
    bool SelfContained = false;

    bool CopyFailed = false;
    // Every destination column is character text: rows go in COPY's binary form, which the
    // server takes without splitting lines or undoing escapes (the same values land).
    bool Binary = false;
    // How each column's value is put in binary COPY.
    std::vector<TCopyBinaryEncoder::TForm> BinaryForms;
    // Characters each column takes (varchar(n), char(n)); 0: no limit. Empty with a staging table.
    std::vector<std::int64_t> CharLimits;
    bool AnyCharLimit = false;
    // BinaryForms (and Binary: false when some column's type has none, text COPY then) and
    // CharLimits, from the catalog.
    void ReadColumnTypes(const std::string& table);
    // Raises EWriteAlone for a value longer than its column takes.
    void CheckLength(std::size_t c, std::string_view v) const {
        if (AnyCharLimit) CheckLimit(c, v);
    }
    void CheckLimit(std::size_t c, std::string_view v) const;
    // Set with every EWriteAlone of AppendLine: the server refuses the value whatever the rest of
    // the row and the table hold (a length past the limit in other than blanks, an integer column's
    // text with a character no integer has).
    mutable bool CutCertain = false;
    static bool NoIntegerText(std::string_view v);
    // Rows of the open COPY left out of it because the server refuses them anyway (CutCertain):
    // the stream goes on, and they are written alone once it has ended, so a few bad rows among
    // many do not each end a COPY. Without a reject limit only, where the order in which rows are
    // refused changes nothing.
    std::vector<std::int64_t> Skipped;
    // Writes pending rows (in order) alone, together in one round trip; failures are recorded.
    void DecideAlone(const std::vector<std::int64_t>& rows, std::string& failed);

    // The source texts of pending row k, and which of its values were NULL.
    std::vector<std::string> SourceRow(std::int64_t k, std::vector<char>& nulls) const;
    // The row statement, the COPY statement and its form (binary, text or through a staging table)
    // for the table's columns as they are now.
    void PrepareStatements();
    void StartBatch();
    // The column change under way: its result taken (waiting for it, or only when it is in), the
    // statements built again and the rows kept meanwhile sent, or replayed when their form no
    // longer fits.
    struct TAlter {
        std::string Sql;
        std::function<void(const std::string&)> Done;
    };
    std::deque<TAlter> Alters; // the first is with the server, the others follow it in turn
    bool AlterRefused = false;
    bool KeptCopy = false; // the open COPY began with rows kept during a change
    std::int64_t AlterPolls = 0;
    void SendAlter();
    void EndAlter(bool wait);
    void AlterEnded();
    std::string CopyStatement() const;
    // Appends the current record as one COPY text line.
    void AppendLine(std::string& out) const;
    // The current record into the COPY stream.
    void PutRecord();
    void SendChunk();
    // The sender refused a chunk: the connection records why, and the stream ends here.
    [[noreturn]] void SenderFailed();
    bool FinishCopy();
    void ExecuteBatch();
    void ClearPending();
    bool ConvertRow(std::int64_t k, std::vector<std::string>& source);
    // Pending rows [first, last) as one COPY: whether it passed, and which row it stopped at.
    TCopyNarrowing::TAttempt CopyRange(std::int64_t first, std::int64_t last);
    // Decides pending rows [first, last) after a refused COPY that named `named`; returns the end
    // of the rows decided (less than last when the reject limit was reached).
    std::int64_t Narrow(std::int64_t first, std::int64_t last, std::int64_t named, std::string& failed);
    // Rows of the open COPY when a row that cannot go in it ended it early (-1: not ended early),
    // and the line the server named when it refused the last COPY (-1: none).
    std::int64_t StreamCut = -1;
    std::int64_t RefusedLine = -1;
    std::vector<std::string> CopySource;
    std::vector<char> SourceNulls;
    // The end of the last COPY's savepoint (RELEASE, or ROLLBACK TO and RELEASE), sent with the
    // next COPY while narrowing, or on its own before anything else needs the transaction.
    bool Narrowing = false;
    std::string SavepointDue;
    void EndSavepoint(const std::string& sql);
    void RunSavepointDue();
    // Pending rows [first, last) one by one with bound parameters; failures are recorded.
    void ReplayRows(std::int64_t first, std::int64_t last, std::string& failed);
    void DropStage();
};

class TUniDBWriter : public TDBWriter {
public:
    TUniDBWriter();
    ~TUniDBWriter() override;

    void SetConnection(TPgConnection* connection) { Connection = connection; }
    TPgConnection* GetConnection() const { return Connection; }

    void BeforeWork() override;
    void AfterWork() override;
    void BeginRecord() override;
    void SetValue(std::int64_t column, const std::string& text) override;
    void SetValueView(std::int64_t column, std::string_view text) override;
    // BeginRecord left every slot without a value: a NULL is a slot not set.
    void SetNull(std::int64_t) override {}
    void Write() override;
    bool IsBatch() override;
    std::string GetBadData() override;
    std::string GetErrorText() override;
    std::int64_t GetErrorCount() override;
    void FlushBatch() override;
    std::int64_t GetKeptRows() override;
    void AbortWork() override;
    // The widenings of columns since the last call.
    std::vector<std::string> TakeNotes() override { return Widener.TakeWidenings(); }
    void SetRejectLimit(std::int64_t rows) override;
    std::int64_t TakeDroppedRows() override;
    std::string MarkIncomplete(const std::string& why) override;

    virtual std::string ChooseWriteMode() { return "one_by_one"; }
    virtual void BeforeOpen() {}
    virtual void AfterReplace() {}
    virtual void AfterClose() {}

    const std::string& GetWriteMode() const { return WriteMode; }
    TDBWriteExecutor* GetExecutor() const { return Executor.get(); }
    std::int64_t GetRowCounter() const { return RowCounter; }

protected:
    TPgConnection* Connection = nullptr;
    std::unique_ptr<TDBWriteExecutor> Executor;
    std::int64_t RowCounter = 0;
    std::string WriteMode;

    // Replace: the emptying and the whole load are one transaction, committed by AfterWork, so a
    // failed load leaves the old rows and two Replaces of one table run one after the other.
    bool LoadTransaction = false;
    // Why the load does not end cleanly (rows rejected, a stop): a Replace is then rolled back.
    std::string Incomplete;
    std::int64_t RejectLimit = 0;
    // The connection broke: nothing more is sent, the loss is reported once.
    bool Lost = false;
    std::string LostMessage;
    std::int64_t KeptBase = 0; // rows kept by executors already closed
    // Columns of a table this load created that grow to take a value rather than refuse it.
    TColumnWidener Widener;
    // Rows refused while the rows held back were written before a widening: reported once the
    // record being set is written.
    std::string HeldFailure;

    void EmptyTable();
    // Warns of a key without an index; for an Upsert without a unique index on the key, returns
    // the lock that keeps concurrent runs from inserting the same key twice.
    std::string CheckKeyIndex();
    // The message of a Replace rolled back because the load did not end cleanly.
    std::string RolledBackText() const;
    void CommitLoad();
    void RollbackLoad();
    // The value does not fit its column as it is: the rows held back are written, the column is
    // widened and the statements are built again, all before the value is converted.
    void WidenFor(std::size_t column, std::string_view text);
    void OpenWidener();
    // Runs one step of the executor; a broken connection ends the write with EWriteAborted.
    template <class F> void Guard(F&& step);
    [[noreturn]] void ConnectionLost();
};

} // namespace quandrel
