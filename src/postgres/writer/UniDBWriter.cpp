#include "postgres/writer/UniDBWriter.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "engine/TableStruct.h"
#include "postgres/client/DBHelper.h"
#include "postgres/client/PgPipeline.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <libpq-fe.h>

namespace quandrel {

namespace {
TLogger& Log() {
    return TLog::GetLogger();
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::atomic<std::int64_t> StageCounter{0};

// A row left out of the COPY and written alone by the row statement: a value whose binary form is
// not certain (the server's reading of its text decides), or longer than its column takes.
class EWriteAlone : public EPgError {
public:
    using EPgError::EPgError;
};

// Characters of UTF-8 text: its bytes less the continuation bytes.
std::size_t CodePoints(std::string_view v) {
    std::size_t n = 0;
    for (unsigned char ch : v)
        n += (ch & 0xC0) != 0x80;
    return n;
}

// A kept source value: its length in 4 bytes (in 12 past 2 GiB), the top bit set for a NULL, then
// its text.
constexpr std::uint32_t kSourceNull = 0x80000000u, kSourceLong = 0x7FFFFFFFu;

void PutSourceField(std::string& out, std::string_view v, bool null) {
    const std::uint32_t flag = null ? kSourceNull : 0u;
    if (v.size() < kSourceLong) {
        const std::uint32_t head = static_cast<std::uint32_t>(v.size()) | flag;
        out.append(reinterpret_cast<const char*>(&head), 4);
    } else {
        const std::uint32_t head = kSourceLong | flag;
        const std::uint64_t size = v.size();
        out.append(reinterpret_cast<const char*>(&head), 4);
        out.append(reinterpret_cast<const char*>(&size), 8);
    }
    out.append(v);
}

const char* GetSourceField(const char* p, std::string_view& v, bool& null) {
    std::uint32_t head = 0;
    std::memcpy(&head, p, 4);
    p += 4;
    null = (head & kSourceNull) != 0;
    std::uint64_t size = head & ~kSourceNull;
    if (size == kSourceLong) {
        std::memcpy(&size, p, 8);
        p += 8;
    }
    v = std::string_view(p, static_cast<std::size_t>(size));
    return p + size;
}
} // namespace

// ---- TDBWriteExecutor ----

TDBWriteExecutor::~TDBWriteExecutor() {
    // Not closed (the write was abandoned): rows of the open transaction are not kept half-done.
    if (OwnTransaction && Conn && Conn->IsOpen()) {
        try {
            Conn->Exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void TDBWriteExecutor::Close() {
    CommitWork(false);
}

std::string TDBWriteExecutor::GetErrorText() const {
    std::string text;
    for (const auto& e : Errors) {
        if (!text.empty()) text += "\r\n";
        text += e;
    }
    return text;
}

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

void TDBWriteExecutor::OpenTransaction() {
    Exec("BEGIN");
    if (!TableLock.empty()) Exec(TableLock);
}

void TDBWriteExecutor::BeginWork() {
    OwnTransaction = !Conn->InTransaction();
    if (OwnTransaction)
        OpenTransaction();
    else if (!TableLock.empty())
        Exec(TableLock); // held until the caller's transaction ends
    SinceCommit = 0;
}

void TDBWriteExecutor::CommitIfDue(std::int64_t rowsAdded) {
    SinceCommit += rowsAdded;
    if (SinceCommit >= CommitCount) CommitWork(true);
}

void TDBWriteExecutor::CommitWork(bool reopen) {
    SinceCommit = 0;
    if (!OwnTransaction) return;
    OwnTransaction = false;
    // COMMIT of a failed transaction answers ROLLBACK without an error: ask first.
    const bool failed = PQtransactionStatus(Conn->Handle()) == PQTRANS_INERROR;
    try {
        if (failed) {
            Exec("ROLLBACK");
            throw EPgError("the transaction had failed and was rolled back", "25P02", "COMMIT");
        }
        Exec("COMMIT");
    } catch (const EPgError& e) {
        const std::int64_t lost = Uncommitted;
        Uncommitted = 0;
        throw EWriteAborted("The rows written could not be committed (" + std::to_string(lost) +
                            " rows lost): " + e.ServerMessage());
    }
    RowsDurable();
    if (reopen) {
        OpenTransaction();
        OwnTransaction = true;
    }
}

void TDBWriteExecutor::RollbackWork() {
    if (!OwnTransaction) return;
    OwnTransaction = false;
    Exec("ROLLBACK");
}

// ---- TOneByOneExecutor ----

void TOneByOneExecutor::Open() {
    try {
        Sql = Creator->GetBindSQL();
        Statement = Conn->Prepare(Sql, static_cast<int>(FieldNames.size()));
    } catch (const EPgError&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception(Sql + "\r\n" + e.what());
    }
    Values.assign(FieldNames.size(), std::nullopt);
    Pending.clear();
    Guarded = false;
    BatchSize = CommitCount;
    BeginWork();
}

void TOneByOneExecutor::Settle() {
    // The rows kept for a replay were bound under the old types: they are made durable first.
    Flush();
}

void TOneByOneExecutor::Reprepare() {
    Sql = Creator->GetBindSQL();
    Statement = Conn->Prepare(Sql, static_cast<int>(FieldNames.size()));
    // The change is committed at once, so a failing row cannot roll it back under later rows.
    Flush();
}

void TOneByOneExecutor::Flush() {
    if (!OwnTransaction) return;
    CommitWork(true);
    Pending.clear();
    Guarded = false;
}

void TOneByOneExecutor::Close() {
    Pending.clear();
    CommitWork(false);
    Statement = TPgPrepared();
}

void TOneByOneExecutor::BeginRecord() {
    std::fill(Values.begin(), Values.end(), std::nullopt);
    DateDiagnostics.clear();
}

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

void TOneByOneExecutor::WriteRecord(std::int64_t row) {
    RowIndex = row;
    auto report = [&](const EPgError& e) {
        if (row <= 20) Log().Error("In TUniDBWriter.Write, All Date: " + DateDiagnostics);
        return Exception(Creator->GetLiteralSQL(Values) + "\r\n" + e.ServerMessage());
    };
    auto rowInTransaction = [&] {
        if (OwnTransaction && ++SinceCommit >= CommitCount) {
            CommitWork(true);
            Pending.clear();
            Guarded = false;
        }
    };
    if (!OwnTransaction || Guarded) {
        // Inside the caller's transaction, or once a row of this transaction failed, every row is
        // undone alone through a savepoint when it fails.
        Exec("SAVEPOINT q_row");
        try {
            Statement.Exec(Values);
            Exec("RELEASE SAVEPOINT q_row");
        } catch (const EPgError& e) {
            Exec("ROLLBACK TO SAVEPOINT q_row");
            Exec("RELEASE SAVEPOINT q_row");
            rowInTransaction();
            throw report(e);
        }
        ++Uncommitted;
        rowInTransaction();
        return;
    }
    try {
        Statement.Exec(Values);
        Pending.push_back(Values);
        ++Uncommitted;
    } catch (const EPgError& e) {
        // The failure aborted the transaction: write its earlier rows again and report this one.
        RollbackWork();
        BeginWork();
        for (const auto& earlier : Pending) {
            Exec("SAVEPOINT q_row");
            try {
                Statement.Exec(earlier);
                Exec("RELEASE SAVEPOINT q_row");
            } catch (const EPgError& again) {
                Exec("ROLLBACK TO SAVEPOINT q_row");
                Exec("RELEASE SAVEPOINT q_row");
                --Uncommitted;
                Log().Error("TOneByOneExecutor: a row written before failed when written again: " +
                            again.ServerMessage());
            }
        }
        SinceCommit = static_cast<std::int64_t>(Pending.size());
        Pending.clear();
        // Rows with bad data tend to come in numbers: guard the rest of this transaction.
        Guarded = true;
        rowInTransaction();
        throw report(e);
    }
    rowInTransaction();
}

// ---- TBatchOperateExecutor ----

TBatchOperateExecutor::~TBatchOperateExecutor() {
    if (AltersAhead() && Conn && Conn->Handle()) {
        // Given up midway (a failure elsewhere, Stop): the change is called off, the table keeps
        // its type and the rows kept for it are not written.
        if (PGcancel* cancel = PQgetCancel(Conn->Handle())) {
            char error[256];
            PQcancel(cancel, error, sizeof error);
            PQfreeCancel(cancel);
        }
        while (PGresult* r = PQgetResult(Conn->Handle()))
            PQclear(r);
        Alters.clear();
    }
    // The sender lets go of the connection before an unfinished COPY is aborted.
    Sender.reset();
}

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

std::int64_t TBatchOperateExecutor::ColumnWeight() const {
    std::int64_t weight = 0;
    for (std::size_t i = 0; i < FieldNames.size(); ++i)
        weight += Creator->IsDateColumn(i) ? 2 : Creator->IsLobColumn(i) ? 5 : 1;
    return weight;
}

void TBatchOperateExecutor::Open() {
    if (!Sender) Sender = std::make_unique<TCopySender>();
    BatchSize = BatchSizeForWeight(ColumnWeight());
    CommitCount = std::max<std::int64_t>(CommitCount, 100000);
    SelfContained = !Creator->AnyConversion() && !Conn->InTransaction();
    if (!SelfContained) BeginWork();
    try {
        PrepareStatements();
    } catch (...) {
        RollbackWork();
        StageName.clear();
        throw;
    }
    Values.assign(FieldNames.size(), std::string());
    IsSet.assign(FieldNames.size(), 0);
    IsView.assign(FieldNames.size(), 0);
    ValueViews.assign(FieldNames.size(), std::string_view());
    Source.assign(FieldNames.size(), std::string());
    SourceIsValue.assign(FieldNames.size(), 0);
    BatchSource.clear();
    BatchRowStarts.clear();
    // Room for the rows of a whole COPY from the start: the buffer is never copied to a larger
    // one while rows stream (which would hold both at once), and pages it does not use are never
    // touched.
    BatchSource.reserve(std::min<std::size_t>(MaxPendingBytes, 256u << 20));
    BatchRowStarts.reserve(
        static_cast<std::size_t>(std::clamp<std::int64_t>(BatchSize * BatchesPerCopy, 0, 1 << 20)));
    BatchRows = 0;
    CopyRowCounts.clear();
    RowsWrittenAlone = 0;
    CopyFailed = false;
}

void TBatchOperateExecutor::Settle() {
    EndAlter(true);
    if (BatchRows == 0) return;
    // A replay converts the held-back rows again into the record's storage: the record being set
    // is put back afterwards.
    auto values = Values;
    auto isSet = IsSet, isView = IsView, sourceIsValue = SourceIsValue;
    auto views = ValueViews;
    auto source = Source;
    auto restore = [&] {
        Values = std::move(values);
        IsSet = std::move(isSet);
        IsView = std::move(isView);
        SourceIsValue = std::move(sourceIsValue);
        ValueViews = std::move(views);
        Source = std::move(source);
    };
    try {
        ExecuteBatch();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TBatchOperateExecutor::Reprepare() {
    EndAlter(true);
    DropStage();
    PrepareStatements();
}

void TBatchOperateExecutor::PrepareStatements() {
    Sql = Creator->GetBindSQL();
    TPostgresDBHelper helper;
    std::string columns;
    for (std::size_t i = 0; i < FieldNames.size(); ++i)
        columns += (i ? "," : "") + helper.QuoteName(FieldNames[i]);
    const std::string table = Creator->GetQualifiedTableName();
    {
        if (!Creator->AnyConversion()) {
            ReadColumnTypes(table);
            CopySql = CopyStatement();
        } else {
            // Values that the server converts (dates by their format) land as text in a staging
            // table first, then move with the same expressions the row statement uses.
            StageName = "q_stage_" + std::to_string(++StageCounter);
            std::string select, stageCols, exprs;
            for (std::size_t i = 0; i < FieldNames.size(); ++i) {
                std::string c = "c" + std::to_string(i + 1);
                select +=
                    std::string(i ? "," : "") +
                    (Creator->NeedsConversion(i) ? "NULL::text" : "t." + helper.QuoteName(FieldNames[i])) +
                    " AS " + c;
                stageCols += (i ? "," : "") + c;
                exprs += (i ? "," : "") + Creator->ValueExpr(i, "s." + c);
            }
            Exec("CREATE TEMP TABLE " + StageName + " AS SELECT " + select + " FROM " + table +
                 " t WITH NO DATA");
            CopySql = "COPY " + StageName + " (" + stageCols + ") FROM STDIN";
            MoveSql =
                "INSERT INTO " + table + " (" + columns + ") SELECT " + exprs + " FROM " + StageName + " s";
        }
        RowStatement = Conn->Prepare(Sql, static_cast<int>(FieldNames.size()));
    }
}

std::string TBatchOperateExecutor::CopyStatement() const {
    TPostgresDBHelper helper;
    std::string columns;
    for (std::size_t i = 0; i < FieldNames.size(); ++i)
        columns += (i ? "," : "") + helper.QuoteName(FieldNames[i]);
    return "COPY " + Creator->GetQualifiedTableName() + " (" + columns + ") FROM STDIN" +
           (Binary ? " (FORMAT binary)" : "");
}

bool TBatchOperateExecutor::CanAlterAhead() const {
    if (!SelfContained || !StageName.empty() || Narrowing || CopyFailed) return false;
    // Another change can follow one under way while the rows kept are in text form, where a
    // value's text is the same whatever the column's type.
    if (AltersAhead()) return !Binary;
    return !Copy && BatchRows == 0;
}

void TBatchOperateExecutor::SendAlter() {
    if (!PQsendQuery(Conn->Handle(), Alters.front().Sql.c_str())) {
        const std::string message = PQerrorMessage(Conn->Handle());
        Conn->NoteError(message);
        throw EPgError(message, "", Alters.front().Sql);
    }
}

void TBatchOperateExecutor::AlterAhead(const std::string& sql, std::size_t column, const std::string& type,
                                       std::function<void(const std::string&)> done) {
    const bool first = !AltersAhead();
    Alters.push_back({sql, std::move(done)});
    if (first) {
        try {
            SendAlter();
        } catch (...) {
            Alters.clear();
            throw;
        }
        AlterRefused = false;
        AlterPolls = 0;
    }
    // The rows from here on are put in the form the column is about to take.
    if (Binary) {
        TCopyBinaryEncoder::TForm form = TCopyBinaryEncoder::bfText;
        if (TCopyBinaryEncoder::FormOfType(type, form) && column < BinaryForms.size())
            BinaryForms[column] = form;
        else
            Binary = false;
    }
    if (column < CharLimits.size()) CharLimits[column] = 0;
    CopySql = CopyStatement();
    if (first) {
        CopyChunk.clear();
        if (Binary) CopyChunk.assign(TCopyBinaryEncoder::Header);
    }
}

void TBatchOperateExecutor::EndAlter(bool wait) {
    if (!AltersAhead()) return;
    PGconn* h = Conn->Handle();
    while (AltersAhead()) {
        if (!wait && PQconsumeInput(h) && PQisBusy(h)) return;
        std::string refused;
        while (PGresult* r = PQgetResult(h)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK && refused.empty()) {
                const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
                refused = primary && *primary ? primary : PQresultErrorMessage(r);
                if (refused.empty()) refused = "refused by the server";
            }
            PQclear(r);
        }
        TAlter done = std::move(Alters.front());
        Alters.pop_front();
        if (PQstatus(h) == CONNECTION_BAD) {
            Alters.clear();
            const std::string message = PQerrorMessage(h);
            Conn->NoteError(message);
            throw EPgError(message, "", done.Sql);
        }
        if (!refused.empty()) AlterRefused = true;
        if (done.Done) done.Done(refused);
        if (Alters.empty()) break;
        try {
            SendAlter();
        } catch (...) {
            Alters.clear();
            throw;
        }
    }
    AlterEnded();
}

void TBatchOperateExecutor::AlterEnded() {
    // Called once the last change is in: the statements are built from the table as it is now,
    // and the rows kept go.
    const bool binary = Binary;
    const auto forms = BinaryForms;
    PrepareStatements();
    if (AlterRefused || Binary != binary || (Binary && BinaryForms != forms)) {
        // The rows kept were put for a type a column did not take: they go again from their
        // source, as after a refused COPY.
        AlterRefused = false;
        CopyChunk.clear();
        if (BatchRows > 0) CopyFailed = true;
        return;
    }
    if (BatchRows == 0) {
        // Nothing kept: the next row opens its COPY as usual, and the connection stays free.
        CopyChunk.clear();
        return;
    }
    Copy = std::make_unique<TPgCopyIn>(*Conn, CopySql);
    ChunksSent = false;
    Sender->Begin(Conn->Handle());
    SendChunk();
    // The stream goes on behind the rows kept, so the server takes them while the next are sent.
    KeptCopy = true;
}

void TBatchOperateExecutor::ReadColumnTypes(const std::string& table) {
    // One catalog query for every column: the form each value takes in binary COPY (a type
    // without one keeps the whole COPY in text form), and the length limits of varchar(n) and
    // char(n) columns (a longer value would stop the COPY: such a row is written alone instead,
    // where the server decides it, as it may take trailing blanks off).
    Binary = false;
    BinaryForms.clear();
    CharLimits.assign(FieldNames.size(), 0);
    AnyCharLimit = false;
    const bool outer = Conn->InTransaction();
    TPgResult r;
    if (outer) Exec("SAVEPOINT q_types");
    try {
        r = Conn->Exec(
            "select attname, format_type(atttypid, null), case when atttypmod > 4 and atttypid in "
            "('varchar'::regtype, 'bpchar'::regtype) then atttypmod - 4 else 0 end from pg_attribute "
            "where attrelid = $1::regclass and attnum > 0 and not attisdropped",
            {table});
        if (outer) Exec("RELEASE SAVEPOINT q_types");
    } catch (const EPgError& e) {
        if (Conn->IsLost()) throw;
        Log().Debug(std::string("TBatchOperateExecutor: text COPY, no length limits: ") + e.what());
        if (outer) Conn->ExecScript("ROLLBACK TO SAVEPOINT q_types; RELEASE SAVEPOINT q_types");
        return;
    }
    std::vector<TCopyBinaryEncoder::TForm> forms(FieldNames.size(), TCopyBinaryEncoder::bfText);
    std::vector<char> found(FieldNames.size(), 0);
    for (std::int64_t i = 0; i < r.RowCount(); ++i) {
        const std::string name = r.Value(i, 0);
        for (std::size_t c = 0; c < FieldNames.size(); ++c) {
            if (FieldNames[c] != name) continue;
            found[c] = 1;
            CharLimits[c] = std::stoll(r.Value(i, 2));
            AnyCharLimit = AnyCharLimit || CharLimits[c] > 0;
            if (!TCopyBinaryEncoder::FormOfType(r.Value(i, 1), forms[c])) found[c] = 2;
        }
    }
    Binary = std::all_of(found.begin(), found.end(), [](char f) { return f == 1; });
    if (Binary) BinaryForms = std::move(forms);
}

void TBatchOperateExecutor::CheckLimit(std::size_t c, std::string_view v) const {
    if (c < CharLimits.size() && CharLimits[c] > 0 && v.size() > static_cast<std::size_t>(CharLimits[c]) &&
        CodePoints(v) > static_cast<std::size_t>(CharLimits[c])) {
        // The server takes blanks past the limit off; anything else past it is refused.
        std::string_view kept = v;
        while (!kept.empty() && kept.back() == ' ')
            kept.remove_suffix(1);
        CutCertain = CodePoints(kept) > static_cast<std::size_t>(CharLimits[c]);
        throw EWriteAlone("a value longer than column " + FieldNames[c] + " takes", "", CopySql);
    }
}

bool TBatchOperateExecutor::NoIntegerText(std::string_view v) {
    // Digits, signs, blanks, underscores and the letters of 0x, 0o and 0b numbers can all be part
    // of an integer the server reads; a text with any other character never is one.
    for (const char ch : v) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if (std::isdigit(u) || std::isspace(u) || ch == '+' || ch == '-' || ch == '_' || std::isxdigit(u) ||
            ch == 'x' || ch == 'X' || ch == 'o' || ch == 'O')
            continue;
        return true;
    }
    return false;
}

void TBatchOperateExecutor::DropStage() {
    if (StageName.empty()) return;
    std::string name = StageName;
    StageName.clear();
    Exec("DROP TABLE IF EXISTS " + name);
}

void TBatchOperateExecutor::Close() {
    EndAlter(true);
    if (Copy) {
        // Rows not flushed are not written, as the contract says; the rest of the transaction is.
        Sender->Discard();
        Copy.reset();
        if (!SelfContained) {
            Exec("ROLLBACK TO SAVEPOINT q_batch");
            Exec("RELEASE SAVEPOINT q_batch");
        }
    }
    Uncommitted -= BatchRows;
    ClearPending();
    CopyChunk.clear();
    RowStatement = TPgPrepared();
    DropStage();
    CommitWork(false);
}

void TBatchOperateExecutor::BeginRecord() {
    // Every slot starts empty, so nothing of an earlier or half-set record is written.
    std::fill(IsSet.begin(), IsSet.end(), 0);
    std::fill(IsView.begin(), IsView.end(), 0);
    std::fill(SourceIsValue.begin(), SourceIsValue.end(), 0);
    for (auto& v : Source)
        v.clear();
}

void TBatchOperateExecutor::SetValueView(std::int64_t row, std::size_t column, std::string_view text) {
    // A text column takes the value as it is: the view is kept and copied once, into the COPY data.
    if (column < IsView.size() && Creator->KeepsTextAsIs(column) && !Creator->IsNullText(column, text)) {
        IsSet[column] = 1;
        IsView[column] = 1;
        SourceIsValue[column] = 1;
        ValueViews[column] = text;
        Source[column].clear();
        return;
    }
    TDBWriteExecutor::SetValueView(row, column, text);
}

void TBatchOperateExecutor::SetValue(std::int64_t, std::size_t column, const std::string& text) {
    std::string& source = Source.at(column);
    IsView.at(column) = 0;
    try {
        IsSet[column] = Creator->ConvertInto(column, text, Values[column]) ? 1 : 0;
    } catch (const std::exception& e) {
        IsSet[column] = 0;
        SourceIsValue[column] = 0;
        source.assign(text);
        throw Exception("TBatchOperateExecutor.SetValue " + FieldNames.at(column) + "\r\n" + e.what());
    }
    // A value taken as it is doubles as its source for a replay; only converted ones keep a copy.
    SourceIsValue[column] = IsSet[column] && Creator->KeepsTextAsIs(column);
    if (SourceIsValue[column])
        source.clear();
    else
        source.assign(text);
}

std::vector<std::string> TBatchOperateExecutor::SourceRow(std::int64_t k, std::vector<char>& nulls) const {
    const std::size_t n = FieldNames.size();
    std::vector<std::string> row(n);
    nulls.assign(n, 0);
    const char* p = BatchSource.data() + BatchRowStarts[static_cast<std::size_t>(k)];
    for (std::size_t c = 0; c < n; ++c) {
        std::string_view v;
        bool null = false;
        p = GetSourceField(p, v, null);
        row[c].assign(v);
        nulls[c] = null ? 1 : 0;
    }
    return row;
}

void TBatchOperateExecutor::StartBatch() {
    CopyChunk.clear();
    if (Binary) CopyChunk.assign(TCopyBinaryEncoder::Header);
    // While narrowing, the savepoint (and the end of the last one) go with the COPY statement: one
    // round trip instead of two or three per COPY.
    std::string sql = CopySql;
    if (!SelfContained && !Narrowing) Exec("SAVEPOINT q_batch");
    if (!SelfContained && Narrowing) sql = "SAVEPOINT q_batch; " + CopySql;
    if (!SavepointDue.empty()) sql = SavepointDue + "; " + sql;
    SavepointDue.clear();
    Copy = std::make_unique<TPgCopyIn>(*Conn, sql);
    ChunksSent = false;
    Sender->Begin(Conn->Handle());
}

void TBatchOperateExecutor::AppendLine(std::string& out) const {
    if (Binary) {
        const std::size_t at = out.size();
        std::size_t need = 2;
        for (std::size_t c = 0; c < Values.size(); ++c)
            need += IsSet[c] ? TCopyBinaryEncoder::FieldBound(Cell(c).size()) : 4;
        out.resize(at + need);
        char* p = out.data() + at;
        auto put = [&p](std::uint64_t v, int bytes) { p = TCopyBinaryEncoder::Put(p, v, bytes); };
        put(Values.size(), 2);
        for (std::size_t c = 0; c < Values.size(); ++c) {
            if (!IsSet[c]) {
                put(0xFFFFFFFFu, 4);
                continue;
            }
            const std::string_view v = Cell(c);
            const TCopyBinaryEncoder::TForm form = BinaryForms[c];
            if (form == TCopyBinaryEncoder::bfText) {
                try {
                    CheckLength(c, v);
                } catch (const EWriteAlone&) {
                    out.resize(at);
                    throw;
                }
                put(v.size(), 4);
                std::memcpy(p, v.data(), v.size());
                p += v.size();
                continue;
            }
            std::uint64_t bits = 0;
            int size = 0;
            if (!TCopyBinaryEncoder::Encode(form, v, bits, size)) {
                // The server decides what such a text means: the rows go again, one by one.
                out.resize(at);
                CutCertain = form != TCopyBinaryEncoder::bfBool && form != TCopyBinaryEncoder::bfFloat4 &&
                             form != TCopyBinaryEncoder::bfFloat8 && NoIntegerText(v);
                throw EWriteAlone("\"" + std::string(v) + "\" has no binary form for column " + FieldNames[c],
                                  "", CopySql);
            }
            put(static_cast<std::uint32_t>(size), 4);
            put(bits, size);
        }
        out.resize(static_cast<std::size_t>(p - out.data()));
        return;
    }
    const std::size_t at = out.size();
    for (std::size_t c = 0; c < Values.size(); ++c) {
        if (c) out += '\t';
        if (IsSet[c]) {
            try {
                CheckLength(c, Cell(c));
            } catch (const EWriteAlone&) {
                out.resize(at);
                throw;
            }
            AppendCopyText(out, Cell(c));
        } else
            out += "\\N";
    }
    out += '\n';
}

void TBatchOperateExecutor::PutRecord() {
    // Rows go to libpq in chunks of 256 KiB, so the server parses them while the next rows are
    // being converted, without a library call per row; every chunk wakes the sender thread, which
    // costs more than the rows of a smaller chunk. The first chunk of a COPY is small: the server,
    // idle since the last COPY ended, starts on it at once.
    AppendLine(CopyChunk);
    if (CopyChunk.size() >= (ChunksSent ? 256 * 1024 : 16 * 1024)) SendChunk();
}

void TBatchOperateExecutor::SendChunk() {
    if (CopyChunk.empty()) return;
    ChunksSent = true;
    if (!Sender->Put(CopyChunk)) SenderFailed();
}

void TBatchOperateExecutor::SenderFailed() {
    // The sender has stopped sending; the connection stays its own until Discard().
    const std::string message = Sender->Error();
    Conn->NoteError(message);
    throw EPgError(message, "", CopySql);
}

void TBatchOperateExecutor::WriteRecord(std::int64_t row) {
    RowIndex = row;
    if (BatchRows == 0) {
        // A new group: the failures reported are those of this group only.
        ErrorCount = 0;
        BadData.clear();
    }
    // The row's source texts, kept for a replay (appended: the buffer has room, nothing is
    // filled twice).
    BatchRowStarts.push_back(BatchSource.size());
    for (std::size_t c = 0; c < Values.size(); ++c)
        PutSourceField(BatchSource, SourceIsValue[c] ? Cell(c) : std::string_view(Source[c]), !IsSet[c]);
    ++BatchRows;
    ++Uncommitted;
    if (!CopyFailed) {
        try {
            if (AltersAhead()) {
                // Kept until the column change is done; looked at now and then, without waiting.
                AppendLine(CopyChunk);
                if ((++AlterPolls & 255) == 0) EndAlter(false);
            } else {
                if (!Copy) StartBatch();
                PutRecord();
            }
        } catch (const EWriteAlone&) {
            if (CutCertain && RejectLimit == 0) {
                // Refused whatever comes before it: the stream goes on without it.
                Skipped.push_back(BatchRows - 1);
            } else {
                // The server decides what this value means: the rows before it end their COPY
                // here, and this one is written alone.
                StreamCut = BatchRows - 1;
                ExecuteBatch();
                return;
            }
        } catch (const EPgError& e) {
            // The rest of the stream is not sent; the pending rows are replayed batch by batch.
            Log().Debug(std::string("TBatchOperateExecutor.ExecureBatch \r\n") + e.what());
            CopyFailed = true;
        }
    }
    // One COPY carries many batches; it ends early once the source kept for a replay grows large.
    // While a column change runs, rows are kept for longer rather than waiting for it (the bytes
    // kept stay bounded).
    const std::int64_t rowCap = BatchSize * BatchesPerCopy * (AltersAhead() || KeptCopy ? 4 : 1);
    if (BatchRows >= rowCap || BatchSource.size() + CopyChunk.size() >= MaxPendingBytes) ExecuteBatch();
}

void TBatchOperateExecutor::Flush() {
    EndAlter(true);
    if (BatchRows > 0) ExecuteBatch();
    // The end of a source: what is written becomes visible.
    if (OwnTransaction) CommitWork(true);
}

bool TBatchOperateExecutor::FinishCopy() {
    try {
        if (CopyFailed) throw EPgError("the stream was refused", "", CopySql);
        if (!Copy) StartBatch();
        if (Binary) CopyChunk.append(TCopyBinaryEncoder::Trailer);
        if (ChunksSent) {
            SendChunk();
            if (!Sender->Drain()) SenderFailed();
        } else {
            // A short COPY (narrowing a refused one) goes in one piece, without waking the sender.
            if (!Sender->Drain()) SenderFailed();
            Copy->PutData(CopyChunk);
            CopyChunk.clear();
        }
        Copy->Finish();
        Copy.reset();
        if (!StageName.empty()) {
            Exec(MoveSql);
            Exec("TRUNCATE " + StageName);
        }
        if (!SelfContained) EndSavepoint("RELEASE SAVEPOINT q_batch");
        return true;
    } catch (const EPgError& e) {
        Sender->Discard();
        Copy.reset();
        CopyChunk.clear();
        CopyFailed = false;
        RefusedLine = TCopyNarrowing::CopyLineOf(e.what());
        Log().Debug(std::string("TBatchOperateExecutor.ExecureBatch \r\n") + e.what());
        if (!SelfContained) EndSavepoint("ROLLBACK TO SAVEPOINT q_batch; RELEASE SAVEPOINT q_batch");
        return false;
    }
}

void TBatchOperateExecutor::ExecuteBatch() {
    EndAlter(true);
    const std::int64_t n = BatchRows;
    const std::int64_t streamed = StreamCut >= 0 ? StreamCut : n;
    StreamCut = -1;
    std::vector<std::int64_t> skipped;
    skipped.swap(Skipped);
    // Lines of the COPY: the rows streamed but those left out of it.
    const std::int64_t lines = streamed - static_cast<std::int64_t>(skipped.size());
    CopyRowCounts.push_back(lines);
    RefusedLine = -1;
    const bool written = FinishCopy();
    if (written && streamed == n && skipped.empty()) {
        ClearPending();
        if (SelfContained) RowsDurable();
        CommitIfDue(n);
        return;
    }
    // Only the rows still in doubt go again: those after an early end of the stream, or all of a
    // refused one, starting from the row the server named.
    ErrorCount = 0;
    Errors.clear();
    MessageCount = 0;
    BadData.clear();
    std::string failed;
    // The rows left out of a COPY that passed are decided now, before any row after them. A refused
    // COPY is narrowed from its start, where they end their COPYs as rows written alone.
    if (written) DecideAlone(skipped, failed);
    std::int64_t named = -1;
    if (written) {
        named = streamed;
    } else if (RefusedLine > 0 && RefusedLine <= lines) {
        named = RefusedLine - 1;
        for (const std::int64_t s : skipped)
            if (s <= named) ++named;
    }
    // Outside a transaction the narrowing gets one of its own: its COPYs and rows then commit
    // once, rather than each with a flush of the server's log. A single row left out of the
    // stream is a transaction by itself.
    const std::int64_t first = written ? streamed : 0;
    const bool wrapped = SelfContained && n - first > 1;
    std::int64_t end = n;
    if (wrapped) {
        Exec("BEGIN");
        SelfContained = false;
    }
    try {
        if (first < n) end = Narrow(first, n, named, failed);
    } catch (...) {
        if (wrapped) {
            SelfContained = true;
            // What the autocommitted stream wrote stays; the narrowing's transaction is gone.
            Uncommitted -= n - first;
            RowsDurable();
            try {
                if (Conn->IsOpen() && !Conn->IsLost()) Exec("ROLLBACK");
            } catch (...) {
            }
        }
        throw;
    }
    if (wrapped) {
        SelfContained = true;
        Exec("COMMIT");
    }
    ClearPending();
    Dropped += n - end;
    Uncommitted -= ErrorCount + (n - end);
    if (SelfContained) RowsDurable();
    CommitIfDue(end);
    if (!failed.empty()) throw Exception("Write error at index:" + failed);
}

void TBatchOperateExecutor::ClearPending() {
    KeptCopy = false;
    Skipped.clear();
    BatchSource.clear();
    BatchRowStarts.clear();
    BatchRows = 0;
}

bool TBatchOperateExecutor::ConvertRow(std::int64_t k, std::vector<std::string>& source) {
    source = SourceRow(k, SourceNulls);
    for (std::size_t c = 0; c < Values.size(); ++c) {
        IsView[c] = 0;
        // A NULL stays NULL: converting its empty text again would write an empty string.
        IsSet[c] = !SourceNulls[c] && Creator->ConvertInto(c, source[c], Values[c]) ? 1 : 0;
    }
    return true;
}

TCopyNarrowing::TAttempt TBatchOperateExecutor::CopyRange(std::int64_t first, std::int64_t last) {
    std::int64_t k = first;
    bool cut = false;
    try {
        StartBatch();
        for (; k < last; ++k) {
            // The values are converted again from the source: the same conversion, the same result.
            // A row that does not convert, or has no binary form, ends the COPY before it.
            try {
                ConvertRow(k, CopySource);
            } catch (const std::exception&) {
                cut = true;
                break;
            }
            try {
                PutRecord();
            } catch (const EWriteAlone&) {
                cut = true;
                break;
            }
        }
    } catch (const EPgError&) {
        CopyFailed = true;
    }
    CopyRowCounts.push_back(k - first);
    TCopyNarrowing::TAttempt a;
    RefusedLine = -1;
    if (FinishCopy()) {
        a.Passed = !cut;
        a.Kept = k - first;
        a.Named = cut ? k : -1;
    } else if (RefusedLine > 0 && RefusedLine <= k - first) {
        a.Named = first + RefusedLine - 1;
    }
    return a;
}

void TBatchOperateExecutor::EndSavepoint(const std::string& sql) {
    if (Narrowing) {
        SavepointDue = sql;
        return;
    }
    Conn->ExecScript(sql);
}

void TBatchOperateExecutor::RunSavepointDue() {
    if (SavepointDue.empty()) return;
    const std::string sql = std::move(SavepointDue);
    SavepointDue.clear();
    Conn->ExecScript(sql);
}

std::int64_t TBatchOperateExecutor::Narrow(std::int64_t first, std::int64_t last, std::int64_t named,
                                           std::string& failed) {
    // While narrowing, the end of a COPY's savepoint goes with the statement that starts the next
    // COPY: one round trip less per COPY.
    struct TNarrowing {
        TBatchOperateExecutor& E;
        explicit TNarrowing(TBatchOperateExecutor& e) : E(e) { E.Narrowing = true; }
        ~TNarrowing() {
            E.Narrowing = false;
            E.SavepointDue.clear();
        }
    } scope(*this);
    TCopyNarrowing narrowing;
    narrowing.Copy = [this](std::int64_t a, std::int64_t b) { return CopyRange(a, b); };
    narrowing.WriteRow = [this, &failed](std::int64_t k) {
        // A savepoint still open goes under the row's own; a refused COPY is undone first.
        if (SavepointDue.rfind("ROLLBACK", 0) == 0) RunSavepointDue();
        const std::int64_t before = ErrorCount;
        ++RowsWrittenAlone;
        ReplayRows(k, k + 1, failed);
        return ErrorCount == before;
    };
    narrowing.RejectLimit = RejectLimit;
    narrowing.MaxWindow = std::max<std::int64_t>(narrowing.MinWindow, BatchSize * BatchesPerCopy);
    const std::int64_t end = narrowing.Run(first, last, named);
    RunSavepointDue();
    return end;
}

void TBatchOperateExecutor::DecideAlone(const std::vector<std::int64_t>& rows, std::string& failed) {
    if (rows.empty()) return;
    const std::int64_t firstNumber = RowIndex - BatchRows + 2;
    std::vector<TPgParams> params;
    std::vector<std::vector<std::string>> sources(rows.size());
    std::vector<std::string> converting(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ++RowsWrittenAlone;
        TPgParams p(FieldNames.size());
        try {
            ConvertRow(rows[i], sources[i]);
            for (std::size_t c = 0; c < p.size(); ++c)
                p[c] = IsSet[c] ? TPgParam(Values[c]) : TPgParam();
        } catch (const std::exception& e) {
            converting[i] = e.what();
            if (converting[i].empty()) converting[i] = "conversion failed";
        }
        params.push_back(std::move(p));
    }
    std::vector<TPgParams> sent;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (converting[i].empty()) {
            sent.push_back(params[i]);
            at.push_back(i);
        }
    std::vector<char> undone;
    const auto errors = PgExecEach(*Conn, Sql, sent, undone);
    std::vector<const EPgError*> errorOf(rows.size(), nullptr);
    std::vector<char> again(rows.size(), 0);
    for (std::size_t j = 0; j < at.size(); ++j) {
        if (errors[j]) errorOf[at[j]] = &*errors[j];
        again[at[j]] = undone[j];
    }
    // The outcomes in row order, as writing them one by one reports them.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::int64_t number = firstNumber + rows[i];
        auto fail = [&](const std::string& message, const std::string& statement) {
            if (!BadData.empty()) BadData += "\r\n";
            BadData += BadDataLine(sources[i]);
            ++ErrorCount;
            AddError(number, message, statement);
            failed += " " + std::to_string(number);
        };
        if (!converting[i].empty())
            fail(converting[i], Sql);
        else if (errorOf[i])
            fail(errorOf[i]->ServerMessage(), Creator->GetLiteralSQL(params[i]));
        else if (again[i]) {
            // Taken after all (its savepoint undid it): written for good on its own.
            ReplayRows(rows[i], rows[i] + 1, failed);
        }
    }
}

// ---- TUniDBWriter ----

TUniDBWriter::TUniDBWriter() = default;
TUniDBWriter::~TUniDBWriter() = default;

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
        if (Connection->IsLost()) throw;
        Log().Debug("TUniDBWriter.BeforeWork " + std::string(e.what()) + "\r\nTrying " + del);
        if (outer) Connection->Exec("ROLLBACK TO SAVEPOINT q_replace");
    }
    // Truncate is refused for lack of rights or because other tables reference this one. The lock
    // makes a second Replace wait until this one commits, so its delete then sees (and removes)
    // the rows this one loads, as truncate's own lock would.
    if (outer)
        Connection->Exec("LOCK TABLE " + Creator.GetQualifiedTableName() + " IN SHARE ROW EXCLUSIVE MODE");
    Connection->Exec(del);
}

std::string TUniDBWriter::CheckKeyIndex() {
    std::string key = Creator.KeyColumn();
    if (key.empty()) return {};
    const std::string table = Creator.GetQualifiedTableName();
    const bool upsert = Struct->WriteLoadType() == TLoadType::Upsert;
    bool indexed = true, unique = true;
    try {
        TPgResult r = Connection->Exec(
            "select coalesce(bool_or(true), false), coalesce(bool_or(i.indisunique and i.indnkeyatts = 1 "
            "and i.indpred is null and i.indexprs is null), false) from pg_index i join pg_attribute a "
            "on a.attrelid = i.indrelid and a.attnum = i.indkey[0] "
            "where i.indrelid = $1::regclass and a.attname = $2",
            {table, key});
        indexed = r.Value(0, 0) == "t";
        unique = r.Value(0, 1) == "t";
    } catch (const std::exception& e) {
        Log().Debug(std::string("TUniDBWriter: index check skipped: ") + e.what());
        return {};
    }
    std::string warning;
    // An update by a key without an index scans the whole table for every row.
    if (!indexed)
        warning = "The key column " + key + " of " + table + " has no index: every " +
                  Lower(Struct->LoadType) + " of a row reads the whole table.";
    // Without a unique index nothing stops two runs from each inserting a key the other has not
    // committed yet: every transaction of this one locks the table (as a Replace by delete does).
    std::string lock;
    if (upsert && !unique) {
        lock = "LOCK TABLE " + table + " IN SHARE ROW EXCLUSIVE MODE";
        warning += std::string(warning.empty() ? "" : " ") + "The key column " + key + " of " + table +
                   " has no unique index: the upsert locks the table, so other writers to it wait.";
    }
    if (!warning.empty()) {
        Log().Warn(warning);
        if (OnWarning) OnWarning(warning);
    }
    return lock;
}

[[noreturn]] void TUniDBWriter::ConnectionLost() {
    if (!Lost) {
        Lost = true;
        LostMessage = "The connection to the database was lost: " + Connection->LostReason();
        // Whatever the open transaction held is gone with the server's session.
        if (Executor) {
            KeptBase += Executor->Committed;
            Executor->Uncommitted = 0;
        }
        LoadTransaction = false;
    }
    throw EWriteAborted(LostMessage);
}

template <class F> void TUniDBWriter::Guard(F&& step) {
    if (Lost) throw EWriteAborted(LostMessage);
    try {
        step();
    } catch (const std::exception&) {
        if (Connection && Connection->IsLost()) ConnectionLost();
        throw;
    }
}

void TUniDBWriter::BeforeWork() {
    RowCounter = 0;
    if (!Struct || Struct->FieldNames.empty()) throw Exception("FieldNames is not init.");
    if (!Connection || !Connection->IsOpen())
        throw Exception("TUniDBWriter.BeforeWork: not connected to the database.");
    Executor.reset();
    Lost = false;
    LostMessage.clear();
    KeptBase = 0;
    LoadTransaction = false;
    Incomplete.clear();
    Creator.Prepare();
    // Statements are built first: a refused statement (an update key that is not written) must
    // stop the run before the table is emptied.
    const std::string check = Creator.GetBindSQL();
    (void)check;
    BeforeOpen();
    const std::optional<TLoadType> lt = Struct->WriteLoadType();
    try {
        Guard([&] {
            if (lt == TLoadType::Replace) {
                if (!Connection->InTransaction()) {
                    Connection->Exec("BEGIN");
                    LoadTransaction = true;
                }
                EmptyTable();
            }
            AfterReplace();
            WriteMode = ChooseWriteMode();
            if (WriteMode == "one_by_one")
                Executor = std::make_unique<TOneByOneExecutor>();
            else
                Executor = std::make_unique<TBatchOperateExecutor>();
            if (lt && NeedsKey(*lt)) Executor->TableLock = CheckKeyIndex();
            Executor->RejectLimit = RejectLimit;
            Executor->Creator = &Creator;
            Executor->FieldNames = Struct->FieldNames;
            Executor->SetQuery(Connection);
            Executor->CommitCount = TPostgresDBHelper().GetCommitCount();
            Log().Debug("TUniDBWriter.BeforeWork mode " + WriteMode + " to " +
                        Creator.GetQualifiedTableName());
            Executor->Open();
            OpenWidener();
        });
    } catch (...) {
        Executor.reset();
        if (LoadTransaction) RollbackLoad();
        throw;
    }
}

void TUniDBWriter::OpenWidener() {
    Widener.Close();
    HeldFailure.clear();
    if (Struct->WidenableFields.empty()) return;
    Widener.Open(*Connection, Creator.GetQualifiedTableName(), Struct->FieldNames, Struct->WidenableFields);
    for (std::size_t i = 0; i < Struct->FieldNames.size(); ++i)
        if (Creator.IsDateColumn(i))
            Widener.SetDateFormat(i, TrimText(Struct->DateFormats.Value(Struct->FieldNames[i])),
                                  Struct->DateFormatParser.get());
}

void TUniDBWriter::WidenFor(std::size_t column, std::string_view text) {
    Guard([&] {
        auto* batch = dynamic_cast<TBatchOperateExecutor*>(Executor.get());
        // The server rewrites the rows it has while the next ones are read and converted.
        auto ahead = [&] {
            TColumnWidener::TPlan plan;
            if (!Widener.Plan(column, text, RowCounter + 1, plan)) return;
            const std::string name = Struct->FieldNames[column];
            const TFieldType before = Struct->FieldTypes[name];
            const TFieldType after = TColumnWidener::FieldTypeOf(plan.To);
            Struct->FieldTypes[name] = after;
            Creator.Prepare();
            batch->AlterAhead(plan.Sql, column, plan.To,
                              [this, plan, name, before, after](const std::string& refused) {
                                  if (refused.empty()) {
                                      Widener.Applied(plan);
                                      return;
                                  }
                                  Widener.Refused(plan, refused);
                                  // Unless a later change of the same column has taken its place.
                                  if (Struct->FieldTypes[name] == after) {
                                      Struct->FieldTypes[name] = before;
                                      Creator.Prepare();
                                  }
                              });
        };
        if (batch && batch->AltersAhead() && batch->CanAlterAhead()) {
            ahead();
            return;
        }
        try {
            Executor->Settle();
        } catch (const EWriteAborted&) {
            throw;
        } catch (const std::exception& e) {
            if (Connection->IsLost()) throw;
            if (!HeldFailure.empty()) HeldFailure += "\r\n";
            HeldFailure += e.what();
        }
        if (batch && batch->CanAlterAhead()) {
            ahead();
            return;
        }
        const std::string type = Widener.Widen(column, text, RowCounter + 1);
        if (type.empty()) return;
        Struct->FieldTypes[Struct->FieldNames[column]] = TColumnWidener::FieldTypeOf(type);
        Creator.Prepare();
        Executor->Reprepare();
    });
}

void TUniDBWriter::CommitLoad() {
    if (!LoadTransaction) return;
    LoadTransaction = false;
    const bool failed = PQtransactionStatus(Connection->Handle()) == PQTRANS_INERROR;
    try {
        if (failed) {
            Connection->Exec("ROLLBACK");
            throw EPgError("the transaction had failed and was rolled back", "25P02", "COMMIT");
        }
        Connection->Exec("COMMIT");
    } catch (const EPgError& e) {
        if (Connection->IsLost()) ConnectionLost();
        if (Executor) Executor->Uncommitted = 0;
        throw EWriteAborted("The " + Struct->LoadType + " of " + Creator.GetQualifiedTableName() +
                            " could not be committed; the table keeps its old rows: " + e.ServerMessage());
    }
    if (Executor) Executor->RowsDurable();
}

void TUniDBWriter::RollbackLoad() {
    if (!LoadTransaction) return;
    LoadTransaction = false;
    if (Executor) Executor->Uncommitted = 0;
    try {
        if (Connection->IsOpen()) Connection->Exec("ROLLBACK");
    } catch (const std::exception& e) {
        Log().Debug(std::string("TUniDBWriter: rollback failed: ") + e.what());
    }
}

std::string TUniDBWriter::RolledBackText() const {
    return "The " + Struct->LoadType + " of " + Creator.GetQualifiedTableName() + " was rolled back (" +
           Incomplete + "); the table keeps its old rows.";
}

std::string TUniDBWriter::MarkIncomplete(const std::string& why) {
    if (Incomplete.empty()) Incomplete = why.empty() ? std::string("not ended cleanly") : why;
    return LoadTransaction && !Lost ? RolledBackText() : std::string();
}

void TUniDBWriter::SetRejectLimit(std::int64_t rows) {
    RejectLimit = rows;
    if (Executor) Executor->RejectLimit = rows;
}

std::int64_t TUniDBWriter::TakeDroppedRows() {
    if (!Executor) return 0;
    const std::int64_t n = Executor->Dropped;
    Executor->Dropped = 0;
    return n;
}

void TUniDBWriter::AfterWork() {
    if (Lost) {
        // Reported when it happened; there is nothing left to close on the server.
        Executor.reset();
        AfterClose();
        return;
    }
    if (LoadTransaction && !Incomplete.empty()) {
        // A Replace that did not end cleanly (possibly marked by an earlier source of this load):
        // all or nothing.
        const std::string text = RolledBackText();
        AbortWork();
        throw EWriteAborted(text);
    }
    try {
        Guard([&] {
            if (Executor) Executor->Close();
            CommitLoad();
        });
    } catch (...) {
        if (Executor && !Lost) KeptBase += Executor->Committed;
        Executor.reset();
        RollbackLoad();
        throw;
    }
    if (Executor) KeptBase += Executor->Committed + Executor->Uncommitted;
    Executor.reset();
    AfterClose();
}

void TUniDBWriter::AbortWork() {
    if (Lost || !LoadTransaction) {
        AfterWork();
        return;
    }
    // A failed Replace: the table keeps the rows it had.
    if (Executor) KeptBase += Executor->Committed;
    Executor.reset(); // an unfinished COPY is aborted first
    RollbackLoad();
    AfterClose();
}

std::int64_t TUniDBWriter::GetKeptRows() {
    return KeptBase + (Executor ? Executor->Committed + Executor->Uncommitted : 0);
}

void TUniDBWriter::BeginRecord() {
    if (Lost) throw EWriteAborted(LostMessage);
    if (!Executor) throw Exception("TUniDBWriter: the writer is not open.");
    Executor->BeginRecord();
}

void TUniDBWriter::SetValue(std::int64_t column, const std::string& text) {
    if (Widener.Active() && !Widener.Fits(static_cast<std::size_t>(column), text))
        WidenFor(static_cast<std::size_t>(column), text);
    Executor->SetValue(RowCounter, static_cast<std::size_t>(column), text);
}

void TUniDBWriter::SetValueView(std::int64_t column, std::string_view text) {
    if (Widener.Active() && !Widener.Fits(static_cast<std::size_t>(column), text))
        WidenFor(static_cast<std::size_t>(column), text);
    Executor->SetValueView(RowCounter, static_cast<std::size_t>(column), text);
}

void TUniDBWriter::Write() {
    const std::int64_t row = RowCounter++;
    if (HeldFailure.empty()) {
        Guard([&] { Executor->WriteRecord(row); });
        return;
    }
    // Rows refused while the held-back rows were written for a widening: this row goes in first,
    // then they are reported with the counts of their own group.
    std::string failure = std::move(HeldFailure);
    HeldFailure.clear();
    const std::int64_t errors = Executor->ErrorCount;
    std::string bad = Executor->BadData;
    Guard([&] { Executor->WriteRecord(row); });
    Executor->ErrorCount = errors;
    Executor->BadData = std::move(bad);
    throw Exception(failure);
}

bool TUniDBWriter::IsBatch() {
    std::string mode = WriteMode;
    if (mode.empty() && Struct) {
        Creator.Prepare();
        mode = ChooseWriteMode();
    }
    return mode != "one_by_one" && mode != "simple_upsert";
}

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
    if (Executor) Guard([&] { Executor->Flush(); });
}

} // namespace quandrel
