/*
 * Runs a convert session's executor on a worker thread and carries its progress to Qt widgets on
 * the window's thread. The executor's outputers write into queued views (progress bar and labels,
 * output list, per-file grid). Each view stores the latest state under a mutex and posts at most
 * one queued Apply to its receiver for each batch of changes; Apply copies the state out and
 * updates the widgets. TRowRate turns the positions seen by the main view's Apply into a
 * rows-per-second rate and a time left. TConvertRunner binds the widgets before Start, starts the
 * thread in Start, and hands the worker's end back to the window thread through WorkerDone, which
 * flushes the views and emits Finished.
 */
#include "wizard/run/ConvertRunner.h"

#include "base/Log.h"
#include "session/ConvertSession.h"

#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <chrono>
#include <climits>
#include <cstdio>

namespace quandrel {

namespace {
// Clamps to the range of a Qt int: negatives become 0, and values above INT_MAX become INT_MAX.
int ClampInt(std::int64_t v) {
    return v > INT_MAX ? INT_MAX : (v < 0 ? 0 : static_cast<int>(v));
}

// Walks the digits from the right and puts a comma before every third one, building the result
// front-first; 1234567 gives "1,234,567".
std::string Grouped(std::int64_t v) {
    std::string digits = std::to_string(v), out;
    int n = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (n && n % 3 == 0) out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
        ++n;
    }
    return out;
}
} // namespace

// ---- TRowRate ----

void TRowRate::Reset() {
    Samples.clear();
}

// Appends a (time, position) sample, then drops the oldest while the second-oldest is already
// WindowMs old. The front thus stays the last sample at or before the window start, and at least
// two samples are kept. With WindowMs 5000 and a sample every second from 0, adding 6000 drops 0
// (6000-1000 >= 5000) and keeps 1000 at the front.
void TRowRate::Add(double tickMs, std::int64_t rows) {
    Samples.emplace_back(tickMs, rows);
    while (Samples.size() > 2 && tickMs - Samples[1].first >= WindowMs)
        Samples.pop_front();
}

// Uses the oldest and newest sample: 1000 more rows over 500 ms gives 2000 rows/s. A span under
// 200 ms, or a position that went backwards, gives 0.
double TRowRate::RowsPerSecond() const {
    if (Samples.size() < 2) return 0;
    double dt = Samples.back().first - Samples.front().first;
    if (dt < 200) return 0;
    double rows = static_cast<double>(Samples.back().second - Samples.front().second);
    return rows < 0 ? 0 : rows * 1000.0 / dt;
}

// Rows still to go from the newest position, divided by the rate: total 10000, position 4000 at
// 2000 rows/s gives 3 seconds. A position at or past the total gives 0.
double TRowRate::SecondsLeft(std::int64_t total) const {
    double rate = RowsPerSecond();
    if (total <= 0 || rate <= 0 || Samples.empty()) return -1;
    double left = static_cast<double>(total - Samples.back().second);
    return left <= 0 ? 0 : left / rate;
}

std::string TRowRate::Text(std::int64_t total) const {
    double rate = RowsPerSecond();
    if (rate <= 0) return {};
    // The rate is rounded to the nearest whole row before grouping; the time left is passed on in
    // milliseconds.
    std::string text = Grouped(static_cast<std::int64_t>(rate + 0.5)) + " rows/s";
    double left = SecondsLeft(total);
    if (left >= 0) text += ", " + FormatDurationShort(left * 1000.0) + " left";
    return text;
}

// ---- TQueuedProgressView ----

void TQueuedProgressView::Bind(QProgressBar* bar, QLabel* status, QLabel* percent, QLabel* message) {
    Bar = bar;
    Status = status;
    Percent = percent;
    Message = message;
    // The message label is blue and starts with no tooltip; Apply later sets the tooltip to each
    // message.
    if (Message) {
        Message->setStyleSheet("color: blue");
        Message->setToolTip({});
    }
}

// Posted stays set until Apply runs, so later changes only update the stored state. With no
// receiver, or one already destroyed (QPointer clears itself), nothing is posted. The lambda runs
// on the receiver's thread.
void TQueuedProgressView::Post() {
    // Called with the mutex held: one queued call carries every change made until it runs.
    if (Posted || !Receiver) return;
    Posted = true;
    QMetaObject::invokeMethod(
        Receiver, [this] { Apply(); }, Qt::QueuedConnection);
}

// Each setter stores its value under the mutex and posts. Only the latest values reach the
// widgets, so positions set between two Apply calls are never shown.
void TQueuedProgressView::SetBarMax(std::int64_t max) {
    std::lock_guard<std::mutex> g(Mutex);
    MaxValue = max;
    Post();
}
std::int64_t TQueuedProgressView::BarMax() const {
    std::lock_guard<std::mutex> g(Mutex);
    return MaxValue;
}
std::int64_t TQueuedProgressView::Position() const {
    std::lock_guard<std::mutex> g(Mutex);
    return Pos;
}
void TQueuedProgressView::SetBarPosition(std::int64_t pos) {
    std::lock_guard<std::mutex> g(Mutex);
    Pos = pos;
    Post();
}
void TQueuedProgressView::SetStatusText(const std::string& text) {
    std::lock_guard<std::mutex> g(Mutex);
    StatusValue = text;
    Post();
}
std::string TQueuedProgressView::StatusText() const {
    std::lock_guard<std::mutex> g(Mutex);
    return StatusValue;
}
void TQueuedProgressView::SetPercentText(const std::string& text) {
    std::lock_guard<std::mutex> g(Mutex);
    PercentValue = text;
    Post();
}
void TQueuedProgressView::SetMessageText(const std::string& text) {
    std::lock_guard<std::mutex> g(Mutex);
    MessageValue = text;
    Post();
}

// Posted is cleared together with the copy, so a change made after the copy posts a fresh call
// instead of being lost. The widgets are then updated outside the lock.
void TQueuedProgressView::Apply() {
    std::int64_t max, pos;
    QString status, percent, message;
    {
        std::lock_guard<std::mutex> g(Mutex);
        Posted = false;
        max = MaxValue;
        pos = Pos;
        status = QString::fromStdString(StatusValue);
        percent = QString::fromStdString(PercentValue);
        message = QString::fromStdString(MessageValue);
    }
    if (Bar) {
        // The bar holds int: scale very large totals down.
        int shift = 0;
        // Halves until the maximum fits: a max of 5,000,000,000 needs shift 2 (1,250,000,000). The
        // position is shifted alike, so the bar's fill ratio stays the same.
        while ((max >> shift) > INT_MAX)
            ++shift;
        Bar->setMaximum(ClampInt(max >> shift));
        Bar->setValue(ClampInt(pos >> shift));
    }
    if (Status) {
        Status->setText(status);
        Status->setToolTip(status);
    }
    if (Percent) Percent->setText(percent);
    if (Message) {
        Message->setText(message);
        Message->setToolTip(message);
    }
    // The callback gets the unscaled position and maximum.
    if (OnApplied) OnApplied(pos, max);
}

// ---- TQueuedMessageList ----

void TQueuedMessageList::Post() {
    // Coalesces like the progress view: one queued Apply drains every line and removal made before
    // it runs.
    if (Posted || !Receiver) return;
    Posted = true;
    QMetaObject::invokeMethod(
        Receiver, [this] { Apply(); }, Qt::QueuedConnection);
}

void TQueuedMessageList::AddLine(const std::string& text) {
    std::lock_guard<std::mutex> g(Mutex);
    Pending.push_back(text);
    Post();
}

void TQueuedMessageList::RemoveFirstLine() {
    std::lock_guard<std::mutex> g(Mutex);
    // The oldest line is in the edit when it holds any (or will, once the taken lines are in);
    // otherwise it is still waiting here.
    if (EditLines > 0) {
        --EditLines;
        ++RemoveCount;
        Post();
    } else if (!Pending.empty()) {
        Pending.erase(Pending.begin());
    }
}

// A queued clear makes earlier removals and pending lines moot, so they are dropped and the line
// count starts again from zero.
void TQueuedMessageList::Clear() {
    std::lock_guard<std::mutex> g(Mutex);
    ClearFirst = true;
    RemoveCount = 0;
    EditLines = 0;
    Pending.clear();
    Post();
}

// The order matters: the clear runs first, then the removals, which refer only to lines already in
// the edit, then the new lines are appended. EditLines grows by the taken lines under the lock, so
// a RemoveFirstLine arriving after this point counts them.
void TQueuedMessageList::Apply() {
    std::vector<std::string> lines;
    bool clear;
    std::int64_t remove;
    {
        std::lock_guard<std::mutex> g(Mutex);
        Posted = false;
        lines.swap(Pending);
        clear = ClearFirst;
        remove = RemoveCount;
        ClearFirst = false;
        RemoveCount = 0;
        EditLines += static_cast<std::int64_t>(lines.size());
    }
    // Without an edit, the state is still drained, so nothing piles up.
    if (!Edit) return;
    if (clear) Edit->clear();
    for (std::int64_t i = 0; i < remove && Edit->document()->blockCount() > 0; ++i) {
        // Selects the first block through to the start of the next one, so the line and its
        // separator go together.
        QTextCursor c(Edit->document()->firstBlock());
        c.select(QTextCursor::BlockUnderCursor);
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    for (const auto& l : lines)
        Edit->appendPlainText(QString::fromStdString(l));
}

// ---- TQueuedFileGrid ----

void TQueuedFileGrid::Bind(QTableWidget* grid) {
    Grid = grid;
    if (!grid) return;
    // Four columns matching TRow's fields; the cells are read-only, and Tab leaves the grid.
    grid->setColumnCount(4);
    grid->setHorizontalHeaderLabels({"File", "Outcome", "Rows", "Destination"});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);
}

void TQueuedFileGrid::Post() {
    if (Posted || !Receiver) return;
    Posted = true;
    QMetaObject::invokeMethod(
        Receiver, [this] { Apply(); }, Qt::QueuedConnection);
}

void TQueuedFileGrid::RunStarted() {
    std::lock_guard<std::mutex> g(Mutex);
    // Drops the previous run's rows; the next Apply shrinks the table to the new count.
    Rows.clear();
    ClearFirst = true;
    Post();
}

// The executor reports a file when it ends: source first, then outcome, rows and destination.
void TQueuedFileGrid::ItemSource(const std::string& text) {
    std::lock_guard<std::mutex> g(Mutex);
    // Each file opens a new row with empty cells, which the following calls fill in.
    Rows.push_back({text, {}, {}, {}});
    Post();
}

void TQueuedFileGrid::ItemOutcome(const std::string& text) {
    std::lock_guard<std::mutex> g(Mutex);
    // Outcome, rows and destination always go to the newest row; a call made before any source is
    // dropped.
    if (!Rows.empty()) Rows.back().Outcome = text;
    Post();
}

void TQueuedFileGrid::ItemRows(std::int64_t count) {
    std::lock_guard<std::mutex> g(Mutex);
    if (!Rows.empty()) Rows.back().Rows = std::to_string(count);
    Post();
}

void TQueuedFileGrid::ItemDestination(const std::string& text) {
    std::lock_guard<std::mutex> g(Mutex);
    if (!Rows.empty()) Rows.back().Dest = text;
    Post();
}

// Copies the whole row list and rewrites every cell each time, so a row filled in over several
// calls comes out complete. Cell items are created once and then reused.
void TQueuedFileGrid::Apply() {
    std::vector<TRow> rows;
    {
        std::lock_guard<std::mutex> g(Mutex);
        Posted = false;
        rows = Rows;
        ClearFirst = false;
    }
    if (!Grid) return;
    Grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TRow& row = rows[r];
        const std::string cells[] = {row.Source, row.Outcome, row.Rows, row.Dest};
        for (int c = 0; c < 4; ++c) {
            auto* item = Grid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                Grid->setItem(r, c, item);
            }
            item->setText(QString::fromStdString(cells[c]));
            // Outcome colours: "Failed" is red, "Partly" is purple, and anything else, including
            // an outcome not yet known, is dark green.
            if (c == 1)
                item->setForeground(row.Outcome == "Failed"   ? QColor(Qt::red)
                                    : row.Outcome == "Partly" ? QColor(128, 0, 128)
                                                              : QColor(Qt::darkGreen));
        }
    }
}

// ---- TThreadedProgressOutputer ----

void TThreadedProgressOutputer::Output(const std::string& text) {
    // Serialises the base Output because the worker and Stop on the window thread may both call
    // it.
    std::lock_guard<std::mutex> g(Mutex);
    TProgressConvertOutputer::Output(text);
}

// ---- TConvertRunner ----

TConvertRunner::TConvertRunner(QObject* parent)
    : QObject(parent), FExecutor(std::make_unique<TConvertSessionExecutor>()),
      View(std::make_unique<TQueuedProgressView>(this)),
      BatchView(std::make_unique<TQueuedProgressView>(this)),
      List(std::make_unique<TQueuedMessageList>(this)) {
    // Runs on the window thread after each Apply of the main view. It samples only while a run is
    // going, so the flush in WorkerDone, which comes after Running is cleared, leaves the last
    // rate shown. An unknown total is passed as -1, which makes Text drop the time left and
    // SecondsLeft return -1.
    View->OnApplied = [this](std::int64_t pos, std::int64_t max) {
        if (!Running) return;
        Rate.Add(NowTickMs(), pos);
        const std::int64_t total = FOutputer.Monitor.TotalUnknown ? -1 : max;
        if (RateLabel) RateLabel->setText(QString::fromStdString(Rate.Text(total)));
        emit RateChanged(Rate.RowsPerSecond(), Rate.SecondsLeft(total));
    };
    // The outputer writes the main progress and the output lines through the queued views.
    FOutputer.Setup(View.get(), List.get());
}

TConvertRunner::~TConvertRunner() {
    // Stops and joins a worker that is still running or not yet collected, so the thread never
    // outlives the executor and views it uses.
    if (Worker.joinable()) {
        FExecutor->Stop();
        Worker.join();
    }
}

void TConvertRunner::SetProgressWidgets(QProgressBar* bar, QLabel* status, QLabel* percent, QLabel* message,
                                        QPlainTextEdit* output, QLabel* rate) {
    // Ignored during a run, so the bound widgets stay the same for the whole run.
    if (Running) return;
    View->Bind(bar, status, percent, message);
    List->Bind(output);
    RateLabel = rate;
}

void TConvertRunner::SetBatchWidgets(QProgressBar* bar, QLabel* status, QLabel* percent, QLabel* message,
                                     const std::string& unitWord) {
    if (Running) return;
    BatchView->Bind(bar, status, percent, message);
    FBatch.Setup(BatchView.get(), unitWord);
    // The batch outputer and the file grid share one fan-out: SetBatchWidgets fills A and
    // SetFileGrid fills B, in either order, and the executor gets the fan-out each time.
    FanOut.A = &FBatch;
    FExecutor->SetBatchOutputer(&FanOut);
}

void TConvertRunner::SetFileGrid(QTableWidget* grid) {
    if (Running) return;
    FileGrid.Bind(grid);
    FanOut.B = &FileGrid;
    FExecutor->SetBatchOutputer(&FanOut);
}

QString TConvertRunner::RateText() const {
    return RateLabel ? RateLabel->text() : QString();
}

bool TConvertRunner::Start(TConvertSession* session, const std::string& logFile) {
    // Refused while a run is going or when there is no session.
    if (Running || !session) return false;
    // A worker that ended but whose WorkerDone has not run yet is joined here before a new one
    // starts.
    if (Worker.joinable()) Worker.join();
    // A log file that cannot be made raises here, before the run counts as started.
    FOutputer.SetLogFile(logFile.empty() ? session->Misc.LogFile : logFile);
    // Running is set before the thread starts, so Stop and IsRunning see the run at once. The rate
    // and the outputer state of the previous run are reset.
    Running = true;
    WorkerEnded = false;
    StopTick = StopLatency = -1;
    Rate.Reset();
    FOutputer.Reset();
    FOutputer.Monitor.ShowMessage("Converting...");
    FExecutor->SetSession(session);
    FExecutor->SetOutputer(&FOutputer);
    // A Stop from now on ends this run, even before the worker reaches Execute.
    FExecutor->ArmRun();
    emit Started();
    // Execute's std::exception is logged, so a failing run still ends through WorkerDone.
    // WorkerEnded is set before the queued call, which lets WaitForFinished see the end without
    // the event loop.
    Worker = std::thread([this] {
        try {
            FExecutor->Execute();
        } catch (const std::exception& e) {
            TLog::GetLogger().Error(std::string("In TConvertRunner, ") + e.what());
        }
        WorkerEnded = true;
        QMetaObject::invokeMethod(
            this, [this] { WorkerDone(); }, Qt::QueuedConnection);
    });
    return true;
}

// Runs on the window thread once per run, from the queued call or from WaitForFinished, whichever
// comes first. It joins, takes the result and flushes all three views directly, so the widgets
// hold the final state when Finished is emitted.
void TConvertRunner::WorkerDone() {
    if (!Worker.joinable()) return; // already collected by WaitForFinished
    Worker.join();
    // A Stop at tick 1000 with the end seen at tick 1250 gives a latency of 250 ms.
    if (StopTick >= 0) StopLatency = NowTickMs() - StopTick;
    Running = false;
    LastResult = RunResultOf(*FExecutor);
    // The last progress state, shown before anyone hears of the end.
    if (View) View->Apply();
    if (List) List->Apply();
    FileGrid.Apply();
    emit Finished(LastResult);
}

void TConvertRunner::Stop() {
    if (!Running || WorkerEnded || StopTick >= 0) return; // a stop after the end would stay set
    StopTick = NowTickMs();
    FExecutor->Stop();
}

// Polls every 5 ms without processing events, so the queued WorkerDone cannot run meanwhile. It is
// called directly instead, and the queued call later returns at its joinable check.
bool TConvertRunner::WaitForFinished(int timeoutMs) {
    const double until = NowTickMs() + timeoutMs;
    while (Running && !WorkerEnded) {
        if (NowTickMs() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (Running) WorkerDone();
    return true;
}

bool TConvertRunner::ConfirmClose(QWidget* window) {
    if (!Running) return true;
    const QString question = "A conversion is running. Stop it first?";
    bool yes;
    // A replaced AskYesNo answers instead of the message box, whose default button is No.
    if (AskYesNo)
        yes = AskYesNo(window, question);
    else
        yes = QMessageBox::question(window, "Quandrel", question, QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No) == QMessageBox::Yes;
    if (!yes) return false;
    Stop();
    // Waits up to 30 s; if the worker has not ended by then, false keeps the window open.
    return WaitForFinished(30000);
}

} // namespace quandrel
