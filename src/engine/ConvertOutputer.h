#pragma once
// Outputs of a run: text lines for the log file and the command line, and the widget-free logic of
// the window's progress displays (the window only binds widgets to the small view interfaces).
#include "base/Log.h"
#include "engine/ConvertStatus.h"
#include "textio/ProgressMonitor.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TOutputer {
public:
    virtual ~TOutputer();
    virtual void Attach() = 0;
    virtual void Reset() {}
    // Appends "[yyyy-mm-dd hh:mm:ss:zzz] text" to the log file when one is set. The file stays
    // open while the outputer lives; every line is flushed. A line that cannot be written (a full
    // disk) never stops the run: the first failure is said on standard error, LogFailed() tells.
    virtual void Output(const std::string& text);
    void SetLogFile(const std::string& path);
    const std::string& GetLogFile() const { return LogFileName; }
    bool LogFailed() const { return Failed; }

private:
    std::string LogFileName;
    std::unique_ptr<TLogFile> File;
    bool Failed = false;
};

class TConvertOutputer : public TOutputer {
public:
    // Binds the status's OnError, OnMessage, OnStart, OnEnd and OnProgress to the handlers.
    void Attach() override;
    virtual void ErrorOccurred() = 0;
    virtual void MessageRaised() = 0;
    virtual void ConvertStarted() = 0;
    virtual void ConvertEnded() = 0;
    virtual void ProgressMade() = 0;
    // A run of several items names each before it starts (index from 0).
    virtual void ItemStarting(const std::string& name, int index, int count) {}
    void SetStatus(TConvertStatus* status) { Status = status; }
    TConvertStatus* GetStatus() const { return Status; }

protected:
    TConvertStatus* Status = nullptr;
};

// "Rows read: N, converted: N, rejected: N" of a run that ended, with the rows a failure or a stop
// left out; the log and the window's output show the same line.
std::string RowAccountLine(const TConvertStatus& status);

// What the progress line shows: rows done, the total (exact, or "~" for an estimate) with the
// share done, the rate and the time left; in a run of several items the item's name first.
struct TProgressLineState {
    std::int64_t Done = 0;
    std::int64_t Total = -1; // <= 0: unknown, not shown
    bool Estimated = false;  // Total is the source's estimate (a streamed file)
    double ElapsedMs = 0;
    std::string Item; // empty outside a run of several items
};

// A line on a terminal, rewritten in place a few times a second:
//   "248,963 of ~1,000,000 rows (25%)  993,924 rows/s  about 1 s left"
// and ended with a newline when the item ends (or the line goes away), so nothing that follows
// writes over it. Never goes to a log file, and stays silent when the stream is not a terminal.
class TConsoleProgressLine {
public:
    // Writes to `out` (standard error by default) only when it is a terminal, unless forced.
    explicit TConsoleProgressLine(std::FILE* out = stderr, bool force = false);
    ~TConsoleProgressLine();
    bool Enabled() const { return Active; }
    // The item's name for the lines of the next Start (empty: none).
    void SetItem(std::string item) { Item = std::move(item); }
    void Start(std::int64_t total, bool estimated = false);
    void Update(std::int64_t done);
    void Finish(std::int64_t done);
    static std::string Format(const TProgressLineState& state);
    // "1,234,567"
    static std::string Grouped(std::int64_t n);
    double IntervalMs = 250;

private:
    void Draw(std::int64_t done);
    void EndLine();
    std::FILE* Out;
    bool Active;
    std::int64_t Total = -1;
    bool Estimated = false;
    std::string Item;
    double StartTick = 0, LastDraw = -1e18;
    std::size_t LastWidth = 0;
    bool Open = false; // a line is drawn and not yet ended
};

// The command-line outputer: text lines only.
class TLogConvertOutputer : public TConvertOutputer {
public:
    void ErrorOccurred() override;
    void MessageRaised() override;
    void ConvertStarted() override;
    void ConvertEnded() override;
    void ProgressMade() override;
    void ItemStarting(const std::string& name, int index, int count) override;
    void SetProgressLine(TConsoleProgressLine* line) { ProgressLine = line; }
    // The end-of-item lines of every item that did not end cleanly (rows rejected or not
    // reached, a failure, a stop): what a command-line run repeats on standard error.
    const std::vector<std::string>& Summary() const { return SummaryLines; }
    // The same lines of every item, clean or not (for a run whose log file lost them).
    const std::vector<std::string>& AllSummaries() const { return AllLines; }

private:
    TConsoleProgressLine* ProgressLine = nullptr; // not owned
    std::string ItemName;                         // of a run of several items
    std::vector<std::string> SummaryLines, AllLines;
};

// What a progress display needs of its widgets: a bar and three labels.
class TProgressView {
public:
    virtual ~TProgressView() = default;
    virtual void SetBarMax(std::int64_t max) = 0;
    virtual std::int64_t BarMax() const = 0;
    virtual void SetBarPosition(std::int64_t pos) = 0;
    virtual void SetStatusText(const std::string& text) = 0; // also its hint
    virtual std::string StatusText() const = 0;
    virtual void SetPercentText(const std::string& text) = 0;
    virtual void SetMessageText(const std::string& text) = 0; // blue; also its hint
};

class TGUIProgressMonitor : public TProgressMonitor {
public:
    void Setup(TProgressView* view);
    void SetTotal(std::int64_t count) override;
    void Progress(std::int64_t count) override;
    void Finished(std::int64_t count) override;
    void Reset() override;
    void ShowMessage(const std::string& text) override;
    void ShowStatus(const std::string& text) override;
    void Start() override { StartTick = NowTickMs(); }
    void AppendStatus(const std::string& text);
    void Position(std::int64_t v);

    double StartTick = 0;
    std::int64_t Step = 1;
    std::string UnitWord = "records";
    std::int64_t Total = 0;
    bool TotalUnknown = false;

private:
    TProgressView* View = nullptr; // not owned
};

// A multi-line message list; the outputer keeps it bounded.
class TMessageListView {
public:
    virtual ~TMessageListView() = default;
    virtual void AddLine(const std::string& text) = 0;
    virtual void RemoveFirstLine() = 0;
    virtual void Clear() = 0;
};

// The step between two progress updates for a total: 1 below 100, 10 below 1,000, 100 up to
// 9,999, else total/100 rounded up; never above 1,000.
std::int64_t ProgressStep(std::int64_t total);

class TProgressConvertOutputer : public TConvertOutputer {
public:
    // A failing run may report an error per row; the on-screen list keeps the latest lines only
    // (the log file keeps every line).
    static constexpr std::int64_t MaxListLines = 10000;
    void Setup(TProgressView* view, TMessageListView* messages);
    void Reset() override;
    void Output(const std::string& text) override;
    void ErrorOccurred() override;
    void MessageRaised() override {}
    void ConvertStarted() override;
    void ConvertEnded() override;
    void ProgressMade() override;
    TGUIProgressMonitor Monitor;

private:
    TMessageListView* Messages = nullptr;
    std::int64_t ListLines = 0;
    std::int64_t DroppedLines = 0;
};

class TBatchOutputer {
public:
    virtual ~TBatchOutputer() = default;
    virtual void ItemSource(const std::string& text) = 0;
    virtual void ItemOutcome(const std::string& text) = 0;
    virtual void ItemRows(std::int64_t count) = 0;
    virtual void ItemDestination(const std::string& text) = 0;
    virtual void RunStarted() = 0;
    virtual void ItemTotal(std::int64_t count) = 0;
    virtual void RunFinished(std::int64_t totalRows) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
};

class TProgressBatchOutputer : public TBatchOutputer {
public:
    void Setup(TProgressView* view, const std::string& unitWord);
    void ItemSource(const std::string& text) override;
    void ItemOutcome(const std::string& text) override;
    void ItemRows(std::int64_t count) override;
    void ItemDestination(const std::string& text) override;
    void RunStarted() override;
    void ItemTotal(std::int64_t count) override;
    void RunFinished(std::int64_t totalRows) override;
    void ShowMessage(const std::string& text) override;
    TGUIProgressMonitor Monitor;
    std::string Source, Destination;
    std::int64_t Rows = 0, ItemCount = 0, Total = 0;

private:
    void Update();
};

// What the item grid needs of its widget.
class TGridView {
public:
    virtual ~TGridView() = default;
    virtual std::int64_t RowCount() const = 0;
    virtual std::string Cell(std::int64_t col, std::int64_t row) const = 0;
    virtual void SetCell(std::int64_t col, std::int64_t row, const std::string& text) = 0;
    // True when the column offers a list of entries (rather than free text or a button).
    virtual bool IsListColumn(std::int64_t col) const { return false; }
    virtual bool ListHas(std::int64_t col, const std::string& text) const { return true; }
    virtual void AddListEntry(std::int64_t col, const std::string& text) {}
};

enum class TOutcomeColour { Red, Purple, Green, Olive };
// "Failed" red, "Partly" purple, "Success" green, anything else olive.
TOutcomeColour OutcomeColour(const std::string& outcome);

class TGridBatchOutputer : public TBatchOutputer {
public:
    void Setup(TGridView* grid) { Grid = grid; }
    void ItemSource(const std::string& text) override;
    void ItemOutcome(const std::string& text) override;
    void ItemRows(std::int64_t count) override;
    void ItemDestination(const std::string& text) override;
    void RunStarted() override;
    void ItemTotal(std::int64_t) override {}
    void RunFinished(std::int64_t) override {}
    void ShowMessage(const std::string&) override {}
    std::int64_t SourceCol = 0, OutcomeCol = 1, RowsCol = 2, DestCol = -1;
    std::int64_t CurrentRow = -1;

private:
    TGridView* Grid = nullptr;
};

} // namespace quandrel
