/*
 * Drives one run at a time over two sessions made on first use: one for the statements and the
 * result cursor, one for record counts. Run picks the path: a single row-returning statement goes
 * to RunQuery and the cursor model, anything else to RunScript. RunScript's worker job executes
 * the statements in turn, and a last row-returning statement is then handed to RunQuery. Each
 * asynchronous callback checks the RunId it captured, so results of an earlier run are dropped.
 * Finish clears Running and emits Finished, while a count started by RunQuery reports separately
 * through Counted and CountFinished.
 */
#include "sqlwindow/SqlRunner.h"

#include "session/DBObjectFactory.h"
#include "base/AppGlobals.h"
#include "base/Log.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/client/PgConnection.h"
#include "postgres/client/SqlScript.h"
#include "sqlwindow/CursorModel.h"
#include "sqlwindow/SqlRunRules.h"
#include "sqlwindow/SqlSession.h"

#include <QPointer>
#include <optional>
#include <string>
#include <vector>

namespace quandrel {

TSqlRunner::TSqlRunner(TCursorModel* model, QObject* parent) : QObject(parent), Model(model) {}

TSqlRunner::~TSqlRunner() {
    Close();
}

// Stop comes first so running statements are cancelled before their sessions are deleted; the
// model is then given no session, so it no longer holds the deleted one.
void TSqlRunner::Close() {
    Stop();
    delete Session;
    delete CountSession;
    Session = CountSession = nullptr;
    if (Model) Model->SetSession(nullptr);
}

// Both sessions are made together from the target logon's settings; after a Close the next run
// makes new ones.
TSqlSession& TSqlRunner::Sessions() {
    if (!Session) {
        Session = new TSqlSession(TargetConnectParams(), this);
        CountSession = new TSqlSession(TargetConnectParams(), this);
        Model->SetSession(Session);
    }
    return *Session;
}

bool TSqlRunner::Run(const QString& sql) {
    if (Running) return false;
    Sessions();
    Running = true;
    // A new RunId makes callbacks of any earlier run ignore themselves. A new stop flag keeps a
    // stop of the old run, still held by its worker, from carrying into this run.
    ++RunId;
    StopRequested = std::make_shared<std::atomic<bool>>(false);
    Clock.start();
    // Several statements go the script way even when the first is a query: a cursor takes one.
    const std::string text = sql.toStdString();
    if (ReturnsRows(text) && SplitSqlScript(text).size() <= 1) {
        // The text rules decide first; when a target object factory with a dictionary exists, its
        // check must agree too.
        bool counting = MayCountRecords(sql);
        if (counting)
            if (auto* f = TAppGlobals::TargetDBObjects())
                if (auto* d = f->GetDictionary()) counting = d->CanCountRecords(text);
        RunQuery(sql, counting, 0);
    } else {
        RunScript(sql);
    }
    return true;
}

void TSqlRunner::Stop() {
    // The flag is read by the script worker between statements; the cancels end the statement in
    // progress.
    StopRequested->store(true);
    if (Session) Session->Cancel();
    if (CountSession) CountSession->Cancel();
}

void TSqlRunner::Finish(TSqlRunOutcome outcome) {
    outcome.ElapsedMs = Clock.elapsed();
    Running = false;
    emit Finished(outcome);
}

void TSqlRunner::RunQuery(const QString& sql, bool counting, qint64 affected) {
    const int id = RunId;
    Model->Open(sql, [this, id, sql, counting, affected](const QString& error) {
        // A callback of a run that has been replaced does nothing, not even Finish, so Running
        // stays as the newer run set it.
        if (id != RunId) return;
        TSqlRunOutcome outcome;
        outcome.Affected = affected;
        outcome.Error = error;
        outcome.RowsShown = error.isEmpty();
        outcome.Counting = error.isEmpty() && counting;
        // The count starts before Finish, so a Finished outcome with Counting set always has a
        // count under way.
        if (outcome.Counting) StartCount(sql);
        Finish(outcome);
    });
}

void TSqlRunner::StartCount(const QString& sql) {
    // Elapsed time is taken now, so Counted reports how long the query took, without the count.
    const qint64 elapsed = Clock.elapsed();
    // -1 means no count was read; the worker fills it and the done callback reads it back on the
    // runner's thread.
    auto count = std::make_shared<qint64>(-1);
    std::string inner = sql.trimmed().toStdString();
    // Trailing semicolons are dropped because the statement is wrapped as a subquery: "select 1;;"
    // becomes "select 1".
    while (!inner.empty() && inner.back() == ';')
        inner.pop_back();
    const int id = RunId;
    const int timeout = CountTimeoutMs;
    CountSession->Post(
        [count, inner, timeout](TPgConnection& c) {
            // A count that takes long is given up: the rows are shown without it.
            c.Exec("set statement_timeout = " + std::to_string(timeout));
            *count = std::stoll(c.Exec("select count(*) from (" + inner + "\n) q_count").Value(0, 0));
        },
        [this, count, elapsed, id](const QString& error) {
            // A result for an older run is not emitted, and a failure is only logged, but
            // CountFinished is always emitted.
            if (id == RunId && error.isEmpty() && *count >= 0)
                emit Counted(*count, elapsed);
            else if (!error.isEmpty())
                TLog::GetLogger().Debug("TSqlRunner.Count off: " + error.toStdString());
            emit CountFinished();
        });
}

void TSqlRunner::RunScript(const QString& sql) {
    // The model is closed first so rows of an earlier query are not shown with the script's
    // outcome.
    Model->Close();
    std::vector<std::string> statements = SplitSqlScript(sql.toStdString());
    // A last statement that reads rows is opened through the cursor, so its rows come as needed.
    QString cursorStatement;
    if (!statements.empty() && ReturnsRows(statements.back())) {
        cursorStatement = QString::fromStdString(std::string(StripLeadingSqlComments(statements.back()))).trimmed();
        statements.pop_back();
    }
    struct TScriptState {
        QString Error;
        std::optional<TPgResult> Rows;
        std::atomic<qint64> Affected{0};
    };
    auto state = std::make_shared<TScriptState>();
    // The worker gets copies of the stop flag pointer and the run id and a QPointer to the runner,
    // since the runner may be on a new run or gone when the job executes.
    auto stop = StopRequested;
    const int id = RunId;
    QPointer<TSqlRunner> self(this);
    Sessions().Post(
        [self, state, stop, statements](TPgConnection& c) {
            for (size_t i = 0; i < statements.size() && !stop->load(); ++i) {
                try {
                    TPgResult res = c.Exec(statements[i]);
                    if (res.HasRows()) {
                        // Rows are kept only from the final statement; row results of earlier
                        // statements are dropped.
                        if (i + 1 == statements.size()) state->Rows.emplace(std::move(res));
                        continue;
                    }
                    const auto n = res.AffectedRows();
                    if (n <= 0) continue;
                    const qint64 total = state->Affected.fetch_add(n) + n;
                    // Progress fires only when the running total lands exactly on a multiple of
                    // 1000: totals 400 then 1000 report 1000, while totals 999 then 1500 report
                    // nothing. The signal is queued to the runner's thread and skipped once the
                    // runner is gone.
                    if (total % 1000 == 0 && self)
                        QMetaObject::invokeMethod(
                            self.data(), [self, total] { if (self) emit self->Progress(total); },
                            Qt::QueuedConnection);
                } catch (const EPgError& e) {
                    state->Error =
                        QString::fromStdString(e.ServerMessage().empty() ? e.what() : e.ServerMessage())
                            .trimmed();
                    // The script ends here; a fresh connection leaves no failed transaction behind.
                    c.Close();
                    return;
                }
            }
        },
        [this, state, cursorStatement, id](const QString& error) {
            if (id != RunId) return;
            TSqlRunOutcome outcome;
            outcome.Affected = state->Affected.load();
            // A statement error from the worker takes the place of the session's error text, which
            // covers failures outside the statement loop, such as opening the connection.
            outcome.Error = state->Error.isEmpty() ? error : state->Error;
            // A run whose loop was ended by a stop without any error is reported as "Stopped.".
            if (outcome.Error.isEmpty() && StopRequested->load()) outcome.Error = "Stopped.";
            if (outcome.Error.isEmpty() && !cursorStatement.isEmpty()) {
                // The cursor statement runs as a query without a count and carries the affected
                // total; its own callback then calls Finish.
                RunQuery(cursorStatement, false, outcome.Affected);
                return;
            }
            if (outcome.Error.isEmpty() && state->Rows) {
                Model->SetResult(*state->Rows);
                outcome.RowsShown = true;
            }
            outcome.Script = true;
            Finish(outcome);
        });
}

} // namespace quandrel
