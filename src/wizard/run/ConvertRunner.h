#pragma once
// Runs a convert session off the window's thread. The executor and its converter work on a worker
// thread; their progress reaches the widgets through queued calls (coalesced, so a fast run cannot
// flood the event queue), and Stop sets the flags the converter checks before every row.
#include "engine/ConvertOutputer.h"
#include "session/ConvertSessionExecutor.h"

#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class QWidget;
class QTableWidget;

namespace quandrel {

class TConvertSession;

// Rows per second over the last few seconds, and the time left for a known total.
class TRowRate {
public:
    void Reset();
    void Add(double tickMs, std::int64_t rows);
    // 0 until two samples lie at least 200 ms apart.
    double RowsPerSecond() const;
    // -1 when the total is unknown (or no rate yet).
    double SecondsLeft(std::int64_t total) const;
    // "1,234 rows/s, 00:01:05 left", or "1,234 rows/s" without a known total; empty without a rate.
    std::string Text(std::int64_t total) const;
    double WindowMs = 5000;

private:
    std::deque<std::pair<double, std::int64_t>> Samples;
};

// A progress view whose calls may come from any thread: it keeps the latest state and applies it
// to the widgets on the window's thread.
class TQueuedProgressView : public TProgressView {
public:
    explicit TQueuedProgressView(QObject* receiver) : Receiver(receiver) {}
    // The widgets the state goes to (window thread, while no run goes on).
    void Bind(QProgressBar* bar, QLabel* status, QLabel* percent, QLabel* message);
    void SetBarMax(std::int64_t max) override;
    std::int64_t BarMax() const override;
    void SetBarPosition(std::int64_t pos) override;
    void SetStatusText(const std::string& text) override;
    std::string StatusText() const override;
    void SetPercentText(const std::string& text) override;
    void SetMessageText(const std::string& text) override;
    // Applies what changed (window thread).
    void Apply();
    std::int64_t Position() const;
    std::int64_t Max() const { return BarMax(); }
    // Called on the window thread after Apply with the bar's position (rate display).
    std::function<void(std::int64_t position, std::int64_t max)> OnApplied;

private:
    void Post();
    QPointer<QObject> Receiver;
    QPointer<QProgressBar> Bar;
    QPointer<QLabel> Status, Percent, Message;
    mutable std::mutex Mutex;
    std::int64_t MaxValue = 0, Pos = 0;
    std::string StatusValue, PercentValue, MessageValue;
    bool Posted = false;
};

// The output list on the window's thread, fed from any thread.
class TQueuedMessageList : public TMessageListView {
public:
    explicit TQueuedMessageList(QObject* receiver) : Receiver(receiver) {}
    void Bind(QPlainTextEdit* edit) { Edit = edit; }
    void AddLine(const std::string& text) override;
    void RemoveFirstLine() override;
    void Clear() override;
    void Apply();

private:
    void Post();
    QPointer<QObject> Receiver;
    QPointer<QPlainTextEdit> Edit;
    std::mutex Mutex;
    bool ClearFirst = false;
    std::int64_t RemoveCount = 0;
    std::int64_t EditLines = 0; // lines the edit holds once the queued clear and removals are done
    std::vector<std::string> Pending;
    bool Posted = false;
};

// The progress outputer of a run on a worker thread: Output may also be called by Stop on the
// window's thread, so it is serialised.
class TThreadedProgressOutputer : public TProgressConvertOutputer {
public:
    void Output(const std::string& text) override;

private:
    std::mutex Mutex;
};

// The per-file grid of a set run, fed from any thread: a row per file as the file ends
// (file, outcome, rows, destination).
class TQueuedFileGrid : public TBatchOutputer {
public:
    explicit TQueuedFileGrid(QObject* receiver) : Receiver(receiver) {}
    void Bind(QTableWidget* grid);
    void ItemSource(const std::string& text) override;
    void ItemOutcome(const std::string& text) override;
    void ItemRows(std::int64_t count) override;
    void ItemDestination(const std::string& text) override;
    void RunStarted() override;
    void ItemTotal(std::int64_t) override {}
    void RunFinished(std::int64_t) override {}
    void ShowMessage(const std::string&) override {}
    void Apply();

private:
    struct TRow {
        std::string Source, Outcome, Rows, Dest;
    };
    void Post();
    QPointer<QObject> Receiver;
    QPointer<QTableWidget> Grid;
    std::mutex Mutex;
    std::vector<TRow> Rows; // every file of the run so far
    bool ClearFirst = false, Posted = false;
};

// Passes a batch outputer's calls on to two.
class TBatchFanOut : public TBatchOutputer {
public:
    TBatchOutputer *A = nullptr, *B = nullptr;
    void ItemSource(const std::string& t) override {
        Each([&](TBatchOutputer* o) { o->ItemSource(t); });
    }
    void ItemOutcome(const std::string& t) override {
        Each([&](TBatchOutputer* o) { o->ItemOutcome(t); });
    }
    void ItemRows(std::int64_t n) override {
        Each([&](TBatchOutputer* o) { o->ItemRows(n); });
    }
    void ItemDestination(const std::string& t) override {
        Each([&](TBatchOutputer* o) { o->ItemDestination(t); });
    }
    void RunStarted() override {
        Each([&](TBatchOutputer* o) { o->RunStarted(); });
    }
    void ItemTotal(std::int64_t n) override {
        Each([&](TBatchOutputer* o) { o->ItemTotal(n); });
    }
    void RunFinished(std::int64_t n) override {
        Each([&](TBatchOutputer* o) { o->RunFinished(n); });
    }
    void ShowMessage(const std::string& t) override {
        Each([&](TBatchOutputer* o) { o->ShowMessage(t); });
    }

private:
    template <class F> void Each(F f) {
        if (A) f(A);
        if (B) f(B);
    }
};

class TConvertRunner : public QObject {
    Q_OBJECT
public:
    explicit TConvertRunner(QObject* parent = nullptr);
    ~TConvertRunner() override; // stops a running conversion and waits for it

    // The run page's widgets (not owned). Call before Start.
    void SetProgressWidgets(QProgressBar* bar, QLabel* status, QLabel* percent, QLabel* message,
                            QPlainTextEdit* output, QLabel* rate = nullptr);
    // The bar over the files of an N-to-1 run; unitWord names them ("files").
    void SetBatchWidgets(QProgressBar* bar, QLabel* status, QLabel* percent, QLabel* message,
                         const std::string& unitWord);
    // The grid that gets a row per file as each file ends (set runs).
    void SetFileGrid(QTableWidget* grid);

    // Starts the session on a worker thread; false (nothing started) while a run is going. The
    // session is not owned and must outlive the run. logFile empty: the session's LogFile.
    bool Start(TConvertSession* session, const std::string& logFile = {});
    // Asks the run to end: the converter stops before its next row and the item ends "Partly".
    void Stop();
    bool IsRunning() const { return Running; }
    // Waits (processing nothing) until the worker ended; false after the timeout.
    bool WaitForFinished(int timeoutMs);
    // For a window being closed: with no run, true. With a run, asks "Stop the running conversion
    // first?"; on Yes stops it, waits for it and returns true; on No returns false (stay open).
    // The question can be replaced (tests).
    bool ConfirmClose(QWidget* window);
    std::function<bool(QWidget* window, const QString& question)> AskYesNo;

    TConvertSessionExecutor& Executor() { return *FExecutor; }
    TThreadedProgressOutputer& Outputer() { return FOutputer; }
    // TRunResult of the last finished run.
    int Result() const { return LastResult; }
    // Milliseconds from Stop to the end of the worker, of the last stopped run (-1: not stopped).
    double StopLatencyMs() const { return StopLatency; }
    // "n rows/s, hh:mm:ss left" of the run going on.
    QString RateText() const;

signals:
    void Started();
    void Finished(int result);
    void RateChanged(double rowsPerSecond, double secondsLeft);

private:
    void WorkerDone();
    std::unique_ptr<TConvertSessionExecutor> FExecutor;
    TThreadedProgressOutputer FOutputer;
    TProgressBatchOutputer FBatch;
    TQueuedFileGrid FileGrid{this};
    TBatchFanOut FanOut;
    std::unique_ptr<TQueuedProgressView> View, BatchView;
    std::unique_ptr<TQueuedMessageList> List;
    QPointer<QLabel> RateLabel;
    TRowRate Rate;
    std::thread Worker;
    std::atomic<bool> Running{false};
    std::atomic<bool> WorkerEnded{false};
    int LastResult = 0;
    double StopTick = -1, StopLatency = -1;
};

} // namespace quandrel
