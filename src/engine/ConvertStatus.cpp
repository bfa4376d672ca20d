/*
 * Drives one item's run status: Start clears counts and texts, sets the start tick and fires
 * OnStart; Finish sets the end tick and fires OnEnd. It also formats durations as clock times for
 * the log and the displays.
 */
#include "engine/ConvertStatus.h"

#include "textio/ProgressMonitor.h"

#include <cmath>
#include <cstdio>

namespace quandrel {

void TConvertStatus::ClearCounts() {
    ConvertedRows = 0;
    ErrorRows = 0;
    ReadRows = 0;
    Failed = false;
    LostEarlierRows = 0;
    SkippedStatements = 0;
    SkipDiagnostics.clear();
    BadFile.clear();
    ReadWarnings = 0;
    WriterNotes.clear();
}

// Everything is cleared before FireStart, so the OnStart handlers see zero counts and no texts.
// EndTick equals StartTick until Finish runs.
void TConvertStatus::Start() {
    ClearCounts();
    Message.clear();
    LastError.clear();
    StopRequested = false;
    StartTick = NowTickMs();
    EndTick = StartTick;
    FireStart();
}

void TConvertStatus::Finish() {
    EndTick = NowTickMs();
    FireEnd();
}

// With no rejected rows, the total becomes the converted count. For example, a streamed estimate
// of 1,000,000 with 998,500 rows converted becomes 998,500. If any row was rejected, the total
// stays as it was.
void TConvertStatus::FinalizeTotal() {
    if (ConvertedRows != TotalRows && ErrorRows == 0) TotalRows = ConvertedRows;
}

double TConvertStatus::Elapsed() const {
    return NowTickMs() - StartTick;
}

std::string FormatDurationShort(double ms) {
    if (ms < 0) ms = 0;
    // Rounds to whole seconds and does not wrap the hours. For example, 3,661,600 ms gives 3662 s,
    // which prints as "01:01:02".
    auto total = static_cast<std::int64_t>(std::llround(ms / 1000.0));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld", static_cast<long long>(total / 3600),
                  static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
    return buf;
}

std::string FormatDurationLong(double ms) {
    if (ms < 0) ms = 0;
    // Truncates rather than rounds, so 61,234.9 ms gives "00:01:01.234".
    auto d = static_cast<std::int64_t>(ms);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(d / 3600000),
                  static_cast<long long>(d / 60000 % 60), static_cast<long long>(d / 1000 % 60),
                  static_cast<long long>(d % 1000));
    return buf;
}

} // namespace quandrel
