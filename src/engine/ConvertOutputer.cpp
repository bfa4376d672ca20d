/*
 * Turns the events of a conversion's TConvertStatus into text for a log file, the console, and the
 * program's progress views. TOutputer writes lines to an optional log file. Attach hooks a
 * TConvertOutputer's handlers to the status's callbacks. The command-line outputer draws a
 * throttled progress line and gathers a summary line for each item. The window outputer drives a
 * progress monitor and a message list of bounded length. Both outputers end an item with
 * RowAccountLine's account of its rows. The batch outputers take one event per item of a batch and
 * show them as a progress bar or as cells of a grid.
 */
#include "engine/ConvertOutputer.h"

#include "base/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace quandrel {

namespace {
std::string Percent(double v) {
    char buf[32];
    // The value is rounded to a whole number: 37.6 gives "38 %".
    std::snprintf(buf, sizeof buf, "%.0f %%", v);
    return buf;
}
std::string Lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
// " n statements skipped." for the end-of-item line.
std::string SkippedText(const TConvertStatus& s) {
    return std::to_string(s.SkippedStatements) + " statements skipped.";
}

// The syntax reader's diagnostics, "file:line:col: message", the first ones and then a count.
std::vector<std::string> DiagnosticLines(const TConvertStatus& s) {
    std::vector<std::string> lines = s.SkipDiagnostics;
    // The ReadWarnings lines are not counted as skipped statements. For example, 5 diagnostics
    // with 2 warnings and 10 statements skipped give shown 3, and a line saying 7 more statements
    // could not be read.
    const auto shown = static_cast<std::int64_t>(lines.size()) - s.ReadWarnings;
    if (s.SkippedStatements > shown)
        lines.push_back(s.SourceDesc + ": " + std::to_string(s.SkippedStatements - shown) +
                        " more statements could not be read");
    return lines;
}
} // namespace

// ---- TOutputer ----

TOutputer::~TOutputer() = default;

void TOutputer::SetLogFile(const std::string& path) {
    // The previous log file is released before the next one is opened, and a failure recorded for
    // the earlier file is cleared.
    File.reset();
    Failed = false;
    LogFileName = path;
    if (!path.empty()) File = std::make_unique<TLogFile>(path);
}

void TOutputer::Output(const std::string& text) {
    // Without a log file, lines are dropped. Once a line fails to write, Failed stays set until
    // the next SetLogFile.
    if (File && !File->TryWriteLine(text)) Failed = true;
}

// ---- TConvertOutputer ----

void TConvertOutputer::Attach() {
    if (!Status) return;
    // The handlers capture this, so the outputer must outlive the status's use of these callbacks.
    Status->OnError = [this](TConvertStatus&) { ErrorOccurred(); };
    Status->OnMessage = [this](TConvertStatus&) { MessageRaised(); };
    Status->OnStart = [this](TConvertStatus&) { ConvertStarted(); };
    Status->OnEnd = [this](TConvertStatus&) { ConvertEnded(); };
    Status->OnProgress = [this](TConvertStatus&) { ProgressMade(); };
}

// ---- TConsoleProgressLine ----

TConsoleProgressLine::TConsoleProgressLine(std::FILE* out, bool force)
    : Out(out), Active(out && (force || isatty(fileno(out)))) {}

TConsoleProgressLine::~TConsoleProgressLine() {
    // a run that ended without its end event (a failure) still leaves the prompt a line of its own
    EndLine();
}

std::string TConsoleProgressLine::Grouped(std::int64_t n) {
    // Commas are placed every three digits counted from the right: 1234567 gives "1,234,567", and
    // -1234 gives "-1,234".
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

namespace {
std::string TimeLeftText(double seconds) {
    // At least 1 s is shown. Minutes are rounded to the nearest: 89 s gives 1 min, 90 s gives 2
    // min, and 3725 s gives 62 min, shown as "about 1 h 2 min left".
    const auto s = static_cast<std::int64_t>(std::llround(std::max(1.0, seconds)));
    if (s < 60) return "about " + std::to_string(s) + " s left";
    const std::int64_t minutes = (s + 30) / 60;
    if (minutes < 60) return "about " + std::to_string(minutes) + " min left";
    return "about " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min left";
}
} // namespace

std::string TConsoleProgressLine::Format(const TProgressLineState& st) {
    std::string text;
    if (!st.Item.empty()) text = st.Item + ": ";
    text += Grouped(st.Done);
    // A total of zero or less means the count is unknown, and the line shows only "n rows".
    const bool known = st.Total > 0;
    if (known) {
        text += " of " + std::string(st.Estimated ? "~" : "") + Grouped(st.Total) + " rows";
        // an estimate may fall short: the share stops at 100%
        const double share = std::min(100.0, st.Done * 100.0 / static_cast<double>(st.Total));
        auto percent = std::llround(share);
        // For example, 999 of 1000 is 99.9%, which rounds to 100 and is shown as 99%.
        if (st.Done < st.Total && percent >= 100) percent = 99; // 100% only when done
        text += " (" + std::to_string(percent) + "%)";
    } else {
        text += " rows";
    }
    const double rate = st.ElapsedMs > 0 ? st.Done * 1000.0 / st.ElapsedMs : 0;
    if (st.ElapsedMs > 0) text += "  " + Grouped(std::llround(rate)) + " rows/s";
    // The time left is shown only with a known total, some progress, and rows still to do.
    if (known && rate > 0 && st.Done < st.Total) text += "  " + TimeLeftText((st.Total - st.Done) / rate);
    return text;
}

void TConsoleProgressLine::Start(std::int64_t total, bool estimated) {
    EndLine();
    Total = total;
    Estimated = estimated;
    StartTick = NowTickMs();
    // A draw time far in the past, so the first Update draws at once.
    LastDraw = -1e18;
    LastWidth = 0;
}

void TConsoleProgressLine::Draw(std::int64_t done) {
    TProgressLineState st;
    st.Done = done;
    st.Total = Total;
    st.Estimated = Estimated;
    st.ElapsedMs = NowTickMs() - StartTick;
    st.Item = Item;
    std::string text = Format(st);
    std::size_t width = text.size();
    if (width < LastWidth) text.append(LastWidth - width, ' '); // wipe the rest of a longer earlier line
    LastWidth = width;
    // The carriage return goes back to the start of the line, so each draw overwrites the one
    // before.
    std::fprintf(Out, "\r%s", text.c_str());
    std::fflush(Out);
    Open = true;
}

void TConsoleProgressLine::EndLine() {
    // A newline is written only when a line was drawn and not yet ended, so the destructor and
    // Start add no empty lines.
    if (!Active || !Open) return;
    std::fputc('\n', Out);
    std::fflush(Out);
    Open = false;
}

void TConsoleProgressLine::Update(std::int64_t done) {
    if (!Active) return;
    double now = NowTickMs();
    // Draws closer together than IntervalMs are skipped, so many progress events cost few writes
    // to the terminal.
    if (now - LastDraw < IntervalMs) return;
    LastDraw = now;
    Draw(done);
}

void TConsoleProgressLine::Finish(std::int64_t done) {
    if (!Active) return;
    // the final line: the rows done against the total now known
    if (Total > 0 && done > Total) Total = done;
    Draw(done);
    EndLine();
}

// Every row read is either written or rejected; say so, and name the rows a stop left out.
std::string RowAccountLine(const TConvertStatus& s) {
    std::string account = "Rows read: " + std::to_string(s.ReadRows) +
                          ", converted: " + std::to_string(s.ConvertedRows) +
                          ", rejected: " + std::to_string(s.ErrorRows);
    if (s.Failed) {
        // Rows sent but not kept (their transaction was lost) and rows never read alike.
        std::int64_t total = !s.Streamed && s.TotalRows > s.ReadRows ? s.TotalRows : s.ReadRows;
        std::int64_t rest = total - s.ConvertedRows - s.ErrorRows;
        if (rest > 0 || s.Streamed)
            account +=
                ", not reached: " + std::to_string(rest > 0 ? rest : 0) + (s.Streamed ? " and the rest" : "");
    } else {
        // Without a failure, only a stop or a message makes unread rows of a known total count as
        // not reached.
        if (s.UnaccountedRows() > 0) account += ", not written: " + std::to_string(s.UnaccountedRows());
        if ((s.StopRequested || !s.Message.empty()) && !s.Streamed && s.TotalRows > s.ReadRows)
            account += ", not reached: " + std::to_string(s.TotalRows - s.ReadRows);
    }
    return account;
}

// ---- TLogConvertOutputer ----

void TLogConvertOutputer::ErrorOccurred() {
    Output(Status->LastError);
}
void TLogConvertOutputer::MessageRaised() {
    Output(Status->Message);
    // An unattended run's messages (the error limit, the writer's warnings) are for the operator
    // too, who may not read the log.
    std::fprintf(stderr, "%s\n", Status->Message.c_str());
}

void TLogConvertOutputer::ConvertStarted() {
    // a streamed source's count is its estimate: shown as one
    if (ProgressLine) ProgressLine->Start(Status->TotalRows, Status->Streamed);
}

void TLogConvertOutputer::ItemStarting(const std::string& name, int index, int count) {
    // The item's name prefixes the summary line only when the run has more than one item.
    ItemName = count > 1 ? name : std::string();
    if (!ProgressLine) return;
    if (count <= 1) {
        ProgressLine->SetItem({});
        return;
    }
    const std::size_t slash = name.find_last_of('/');
    // Only the last part of the path is shown, with the item's place in the run, such as
    // "books.csv (2/5)".
    ProgressLine->SetItem(name.substr(slash == std::string::npos ? 0 : slash + 1) + " (" +
                          std::to_string(index + 1) + "/" + std::to_string(count) + ")");
}

void TLogConvertOutputer::ProgressMade() {
    // The progress line counts every row handled, converted or rejected.
    if (ProgressLine) ProgressLine->Update(Status->ConvertedRows + Status->ErrorRows);
}

void TLogConvertOutputer::ConvertEnded() {
    auto& s = *Status;
    if (ProgressLine) ProgressLine->Finish(s.ConvertedRows + s.ErrorRows);
    std::string text =
        std::to_string(s.ConvertedRows) + " records" + "    Elapsed: " + FormatDurationLong(s.Elapsed());
    if (s.ErrorRows > 0) text += ".  " + std::to_string(s.ErrorRows) + " rows can not convert.";
    if (s.SkippedStatements > 0) text += (s.ErrorRows > 0 ? "  " : ".  ") + SkippedText(s);
    for (const auto& line : DiagnosticLines(s))
        Output(line);
    for (const auto& line : s.WriterNotes)
        Output(line);
    if (!s.SourceDesc.empty() && !s.TargetDesc.empty()) {
        Output(s.SourceDesc);
        Output(s.TargetDesc);
    }
    Output(text);
    const std::string account = RowAccountLine(s);
    Output(account);
    std::string badFile;
    if (!s.BadFile.empty()) {
        badFile = "Rejected rows are in " + s.BadFile;
        Output(badFile);
    }
    // An item is clean only with no failure, stop, rejected row, skipped statement, message, or
    // row unaccounted for.
    const bool clean = !s.Failed && !s.StopRequested && s.ErrorRows == 0 && s.SkippedStatements == 0 &&
                       s.Message.empty() && s.UnaccountedRows() == 0;
    std::string line = (ItemName.empty() ? std::string() : ItemName + ": ") + account;
    if (s.StopRequested) line += " (stopped)";
    // AllLines gets every item's line, and SummaryLines only those of items that were not clean.
    for (auto* lines : {&AllLines, clean ? nullptr : &SummaryLines}) {
        if (!lines) continue;
        lines->push_back(line);
        if (!badFile.empty()) lines->push_back(badFile);
    }
}

// ---- TGUIProgressMonitor ----

void TGUIProgressMonitor::Setup(TProgressView* view) {
    View = view;
    UnitWord = "records";
    StartTick = NowTickMs();
    Reset();
}

void TGUIProgressMonitor::SetTotal(std::int64_t count) {
    // -1 marks an unknown total, and the bar's maximum is then 0.
    TotalUnknown = count == -1;
    if (View) View->SetBarMax(TotalUnknown ? 0 : count);
    Total = count;
}

void TGUIProgressMonitor::Position(std::int64_t v) {
    if (!View) return;
    // With an unknown total, the bar's maximum is kept one beyond the position, so the bar never
    // shows as full.
    if (TotalUnknown) View->SetBarMax(v + 1);
    v = std::clamp<std::int64_t>(v, 0, std::max<std::int64_t>(0, View->BarMax()));
    View->SetBarPosition(v);
}

void TGUIProgressMonitor::Progress(std::int64_t n) {
    // Only multiples of Step are drawn; a Step below 1 is treated as 1, so the modulo never
    // divides by zero.
    if (Step < 1) Step = 1;
    if (n % Step != 0) return;
    Position(n);
    std::string totalText;
    if (Total <= 0) {
        totalText = "> " + std::to_string(n);
    } else {
        if (View) View->SetPercentText(Percent(n * 100.0 / Total));
        totalText = std::to_string(Total);
    }
    double elapsed = NowTickMs() - StartTick;
    // The remaining time assumes a steady rate: 10 s for 250 of 1000 rows gives 40 s in all, so 30
    // s remain.
    double remaining = (n == 0 || Total <= 0) ? 0 : elapsed * Total / n - elapsed;
    ShowStatus(std::to_string(n) + " " + UnitWord + " / " + totalText + " " + UnitWord + "    Elapsed: " +
               FormatDurationShort(elapsed) + "    Remaining: " + FormatDurationShort(remaining));
}

void TGUIProgressMonitor::Finished(std::int64_t n) {
    Position(n);
    // With an unknown total, the maximum becomes the final count, so the bar ends full.
    if (TotalUnknown && View) View->SetBarMax(n);
    if (Total > 0 && View) View->SetPercentText(Percent(n * 100.0 / Total));
}

void TGUIProgressMonitor::Reset() {
    if (!View) return;
    View->SetBarPosition(0);
    View->SetStatusText("");
    View->SetPercentText("");
    View->SetMessageText("");
}

void TGUIProgressMonitor::ShowMessage(const std::string& text) {
    if (View) View->SetMessageText(text);
}

void TGUIProgressMonitor::ShowStatus(const std::string& text) {
    if (View) View->SetStatusText(text);
}

void TGUIProgressMonitor::AppendStatus(const std::string& text) {
    if (View) View->SetStatusText(View->StatusText() + "    " + text);
}

// ---- TProgressConvertOutputer ----

std::int64_t ProgressStep(std::int64_t total) {
    // Gives about a hundred updates for large totals. For example, 50 gives 1, 500 gives 10, 5000
    // gives 100, and 50,000 gives 500. A total of 1,000,000 would give 10,000 but is held at 1000.
    // An unknown total of -1 gives 1.
    std::int64_t step;
    if (total < 100)
        step = 1;
    else if (total < 1000)
        step = 10;
    else if (total <= 9999)
        step = 100;
    else
        step = (total + 99) / 100;
    return std::min<std::int64_t>(step, 1000);
}

void TProgressConvertOutputer::Setup(TProgressView* view, TMessageListView* messages) {
    Monitor.Setup(view);
    Messages = messages;
}

void TProgressConvertOutputer::Reset() {
    if (Messages) Messages->Clear();
    ListLines = 0;
    DroppedLines = 0;
    Monitor.Reset();
}

void TProgressConvertOutputer::Output(const std::string& text) {
    if (Messages) {
        // At MaxListLines, the oldest line leaves the list and is counted, while the log file
        // still receives every line.
        if (ListLines >= MaxListLines) {
            Messages->RemoveFirstLine();
            --ListLines;
            ++DroppedLines;
        }
        Messages->AddLine(text);
        ++ListLines;
    }
    TOutputer::Output(text);
}

void TProgressConvertOutputer::ErrorOccurred() {
    Output(Status->LastError);
}

void TProgressConvertOutputer::ConvertStarted() {
    Monitor.Start();
    // A streamed source has no reliable count, so its total starts as unknown (-1).
    std::int64_t total = Status->Streamed ? -1 : Status->TotalRows;
    Monitor.SetTotal(total);
    Monitor.Step = ProgressStep(total);
    Monitor.Progress(0);
}

void TProgressConvertOutputer::ProgressMade() {
    // Only converted rows advance the bar here, unlike the command line's count of converted plus
    // rejected rows.
    Monitor.Progress(Status->ConvertedRows);
}

void TProgressConvertOutputer::ConvertEnded() {
    auto& s = *Status;
    // TotalRows is applied at the end even for a streamed source, whose start used -1.
    Monitor.SetTotal(s.TotalRows);
    Monitor.Finished(s.ConvertedRows);
    std::string text = std::to_string(s.ConvertedRows) + " " + "records" +
                       ",    Elapsed: " + FormatDurationLong(s.Elapsed());
    if (!s.SourceDesc.empty() && !s.TargetDesc.empty())
        text += ".    " + s.SourceDesc + ",    " + s.TargetDesc;
    text += ".    ";
    if (s.ErrorRows > 0) text += std::to_string(s.ErrorRows) + " rows can not convert.";
    if (s.SkippedStatements > 0) text += SkippedText(s);
    for (const auto& line : DiagnosticLines(s))
        Output(line);
    Monitor.ShowStatus(text);
    Output(text);
    // The same account of the rows as the command line's log.
    Output(RowAccountLine(s));
    // Says how many lines the capped list let go, which are still in the log file.
    if (DroppedLines > 0)
        Output("(" + std::to_string(DroppedLines) + " earlier lines are only in the log file)");
    std::string msg;
    if (!s.LastError.empty()) msg = "Error, please see log.    ";
    if (!s.Message.empty()) msg += s.Message;
    if (!msg.empty()) Monitor.ShowMessage(msg);
}

// ---- TProgressBatchOutputer ----

void TProgressBatchOutputer::Setup(TProgressView* view, const std::string& unitWord) {
    Monitor.Setup(view);
    Monitor.UnitWord = unitWord;
    Monitor.Step = 1;
}

void TProgressBatchOutputer::RunStarted() {
    Monitor.Reset();
    Monitor.Start();
    Source.clear();
    Destination.clear();
    ItemCount = 0;
    Rows = 0;
}

void TProgressBatchOutputer::ItemTotal(std::int64_t n) {
    Monitor.SetTotal(n);
    Total = n;
    // Above 1000 items, the step gives about a hundred updates; a smaller total keeps the step
    // already set, which is 1 from Setup unless an earlier call changed it.
    if (n > 1000) Monitor.Step = (n + 99) / 100;
}

void TProgressBatchOutputer::ItemSource(const std::string& text) {
    Source = text;
    Destination.clear();
    Rows = 0;
}

void TProgressBatchOutputer::ItemOutcome(const std::string& text) {
    // A failed item does not advance the count shown.
    if (text != "Failed") ++ItemCount;
    Update();
}

void TProgressBatchOutputer::ItemRows(std::int64_t n) {
    Rows = n;
    Update();
}

void TProgressBatchOutputer::ItemDestination(const std::string& text) {
    Destination = text;
    Update();
}

void TProgressBatchOutputer::Update() {
    // Progress is drawn only once an item has both its source and its destination; Rows plays no
    // part here.
    if (!Source.empty() && !Destination.empty()) Monitor.Progress(ItemCount);
}

void TProgressBatchOutputer::RunFinished(std::int64_t totalRows) {
    Monitor.AppendStatus("Total Records: " + std::to_string(totalRows));
}

void TProgressBatchOutputer::ShowMessage(const std::string& text) {
    Monitor.ShowMessage(text);
}

// ---- TGridBatchOutputer ----

TOutcomeColour OutcomeColour(const std::string& outcome) {
    if (outcome == "Failed") return TOutcomeColour::Red;
    if (outcome == "Partly") return TOutcomeColour::Purple;
    if (outcome == "Success") return TOutcomeColour::Green;
    // Any other outcome text is shown in olive.
    return TOutcomeColour::Olive;
}

void TGridBatchOutputer::ItemSource(const std::string& text) {
    if (!Grid) return;
    // An exact match is tried first, then a case-insensitive one. When neither matches, CurrentRow
    // keeps the row of the item before.
    for (std::int64_t r = 0; r < Grid->RowCount(); ++r)
        if (Grid->Cell(SourceCol, r) == text) {
            CurrentRow = r;
            return;
        }
    std::string lower = Lower(text);
    for (std::int64_t r = 0; r < Grid->RowCount(); ++r)
        if (Lower(Grid->Cell(SourceCol, r)) == lower) {
            CurrentRow = r;
            return;
        }
}

void TGridBatchOutputer::ItemOutcome(const std::string& text) {
    if (Grid && CurrentRow >= 0) Grid->SetCell(OutcomeCol, CurrentRow, text);
}

void TGridBatchOutputer::ItemRows(std::int64_t count) {
    if (Grid && CurrentRow >= 0) Grid->SetCell(RowsCol, CurrentRow, std::to_string(count));
}

void TGridBatchOutputer::ItemDestination(const std::string& text) {
    // A negative DestCol means the grid has no destination column.
    if (!Grid || CurrentRow < 0 || DestCol < 0) return;
    // A list column gets the text added as an entry first, so the cell holds one of its choices.
    if (Grid->IsListColumn(DestCol) && !Grid->ListHas(DestCol, text)) Grid->AddListEntry(DestCol, text);
    Grid->SetCell(DestCol, CurrentRow, text);
}

void TGridBatchOutputer::RunStarted() {
    if (!Grid) return;
    for (std::int64_t r = 0; r < Grid->RowCount(); ++r) {
        // Only the outcome and row-count cells are cleared; sources and destinations stay as
        // entered.
        Grid->SetCell(OutcomeCol, r, "");
        Grid->SetCell(RowsCol, r, "");
    }
}

} // namespace quandrel
