#pragma once
// Runs the SQL of the query window, apart from the window: chooses the query or script path, runs
// the statements one by one on its own connection (on a worker thread), keeps the affected-row
// tally and reports progress every thousand rows, stops on request, opens a query's rows in the
// result model and counts them beside it. Everything it learns comes back by signals, so it is
// driven and tested without a window.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>

namespace quandrel {

class TCursorModel;
class TSqlSession;

// How a run ended.
struct TSqlRunOutcome {
    QString Error;        // the server's message of the failing statement, "Stopped." after a stop
    qint64 Affected = 0;  // rows the statements changed
    qint64 ElapsedMs = 0; // from the start of the run to its end
    bool RowsShown = false; // the result model holds rows of the run
    bool Counting = false;  // a record count was started beside the rows
    bool Script = false;    // ended on the script path: the window sums up the affected rows
};

class TSqlRunner : public QObject {
    Q_OBJECT
public:
    // Milliseconds a record count may take before counting is given up for the run.
    static inline int CountTimeoutMs = 5000;

    // model receives the rows of queries (borrowed; it reads further rows through this runner's
    // connection).
    explicit TSqlRunner(TCursorModel* model, QObject* parent = nullptr);
    ~TSqlRunner() override;

    // Starts a run of sql (the macros already applied). False when a run is under way already.
    bool Run(const QString& sql);
    // Stops the statement running and the rest of a script; the run then ends "Stopped.".
    void Stop();
    bool IsRunning() const { return Running; }
    // Milliseconds since the current or last run started.
    qint64 Elapsed() const { return Clock.isValid() ? Clock.elapsed() : 0; }
    // Ends every job: the connections are closed (the window closes).
    void Close();

signals:
    // "n Affected" of a script so far: every thousand rows.
    void Progress(qint64 affectedTotal);
    void Finished(const TSqlRunOutcome& outcome);
    // The record count of the query's rows, with the seconds the query took.
    void Counted(qint64 records, qint64 elapsedMs);
    // The count ended (counted, given up or failed).
    void CountFinished();

private:
    QPointer<TCursorModel> Model;
    TSqlSession* Session = nullptr;      // statements and the result cursor
    TSqlSession* CountSession = nullptr; // record counts, beside the rows
    QElapsedTimer Clock;
    bool Running = false;
    int RunId = 0;
    std::shared_ptr<std::atomic<bool>> StopRequested = std::make_shared<std::atomic<bool>>(false);

    TSqlSession& Sessions();
    void RunQuery(const QString& sql, bool counting, qint64 affected);
    void RunScript(const QString& sql);
    void StartCount(const QString& sql);
    void Finish(TSqlRunOutcome outcome);
};

} // namespace quandrel
