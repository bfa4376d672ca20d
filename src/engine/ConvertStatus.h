#pragma once
// Counts, times, texts and events of one item's run. The converter owns and updates it; the
// outputers attach to its events.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quandrel {

class TConvertStatus {
public:
    using TEvent = std::function<void(TConvertStatus&)>;
    TEvent OnStart, OnEnd, OnError, OnMessage, OnProgress;

    std::int64_t TotalRows = 0;     // the reader's record count; -1 when unknown (streamed)
    std::int64_t ConvertedRows = 0; // rows written
    std::int64_t ErrorRows = 0;     // rows rejected (read, set-value or write errors)
    std::int64_t ReadRows = 0;      // rows the loop took from the reader
    double StartTick = 0;
    double EndTick = 0;
    std::string Message;   // the stop message (error limit)
    std::string LastError; // the text of the last error
    std::string SourceDesc, TargetDesc;
    std::string BadFile;        // the bad-record file, when rows were saved in it
    bool StopRequested = false; // the run ended on a stop request
    bool Streamed = false;      // TotalRows is only an estimate of a streamed source
    // The item failed: ConvertedRows holds only the rows the destination kept.
    bool Failed = false;
    // Rows of earlier items that were counted as converted but lost with this item's failure
    // (one transaction over several sources).
    std::int64_t LostEarlierRows = 0;
    // Statements of the source the syntax reader skipped, and the first diagnostics.
    std::int64_t SkippedStatements = 0;
    std::vector<std::string> SkipDiagnostics;
    // Warnings of the syntax reader (text repaired, nothing skipped); they lead SkipDiagnostics.
    std::int64_t ReadWarnings = 0;
    // What the writer changed in the destination on its way (columns widened), one line each.
    std::vector<std::string> WriterNotes;

    // Back to no rows, before an item starts (also one that fails before its first row).
    void ClearCounts();

    void Start();
    void Finish();
    void FinalizeTotal();
    double Elapsed() const; // milliseconds since Start

    // Rows read but neither converted nor rejected: held back by a batching writer that never
    // flushed because the run failed. 0 after every complete run.
    std::int64_t UnaccountedRows() const { return ReadRows - ConvertedRows - ErrorRows; }

    void FireStart() { Fire(OnStart); }
    void FireEnd() { Fire(OnEnd); }
    void FireError() { Fire(OnError); }
    void FireMessage() { Fire(OnMessage); }
    void FireProgress() { Fire(OnProgress); }

private:
    void Fire(TEvent& e) {
        if (e) e(*this);
    }
};

// "hh:mm:ss" with the seconds rounded.
std::string FormatDurationShort(double ms);
// "hh:mm:ss.zzz".
std::string FormatDurationLong(double ms);

} // namespace quandrel
