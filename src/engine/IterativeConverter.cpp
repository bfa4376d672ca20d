/*
 * Drives one item's run through the subclass hooks: Init, then, unless SkipConvert, StartConvert,
 * the row loop and EndConvert, with ExecuteFailed and Cleanup when anything raises. The loop keeps
 * the status counts that AfterSome turns into converted rows.
 */
#include "engine/IterativeConverter.h"

#include "base/Log.h"
#include "textio/ProgressMonitor.h"

namespace quandrel {

bool TIterativeConverter::Execute() {
    FStatus.ClearCounts();
    try {
        Init();
        if (!SkipConvert()) {
            StartConvert();
            Loop();
            EndConvert();
        }
    } catch (...) {
        // A failure of ExecuteFailed itself is swallowed, so the item's own exception is the one
        // rethrown after Cleanup.
        try {
            ExecuteFailed();
        } catch (...) {
        }
        Cleanup();
        throw;
    }
    Cleanup();
    return true;
}

void TIterativeConverter::StartConvert() {
    // Clears only this run's own flag; a stop requested through OuterStop still holds.
    StopFlag = false;
    LoggedErrors = 0;
    LimitReported = false;
    // TotalRows is set before IsStreamed, whose default reads TotalRows == -1.
    CalcTotalRows();
    FStatus.Streamed = IsStreamed();
    FStatus.Start();
}

void TIterativeConverter::Loop() {
    Passed = 0;
    Step = "HasNext";
    try {
        while (HasNext() && !StopCondition()) {
            Step = "ConvertOneRecord";
            // Counted before conversion, so a rejected row still counts as read.
            ++FStatus.ReadRows;
            ConvertOneRecord();
            Step = "DoAfterConvertSome";
            AfterSome(false);
            Step = "Next";
            Next();
            ++Passed;
            Step = "HasNext";
        }
    } catch (...) {
        LoopFailed();
        throw;
    }
    AfterLoop();
}

bool TIterativeConverter::ErrorLimitReached() {
    // Zero or less means no limit; with ErrorsToAllow 10 the loop ends once the eleventh row is
    // rejected.
    if (ErrorsToAllow <= 0 || FStatus.ErrorRows <= ErrorsToAllow) return false;
    if (!LimitReported) {
        LimitReported = true;
        FStatus.Message = "Maxinum error count (" + std::to_string(ErrorsToAllow) + ") exceeded. ";
        TLog::GetLogger().Info(FStatus.Message);
        FStatus.FireMessage();
    }
    return true;
}

bool TIterativeConverter::StopCondition() {
    if (Stopped()) return true;
    if (ErrorLimitReached()) return true;
    if (!IsStreamed() && RecNo() > FStatus.TotalRows) return true;
    return false;
}

void TIterativeConverter::AfterSome(bool finished) {
    // Counted from the rows taken rather than the reader's position, so every row read is
    // either converted or rejected whatever the reader's numbering.
    std::int64_t converted = FStatus.ReadRows - FStatus.ErrorRows;
    FStatus.ConvertedRows = converted < 0 ? 0 : converted;
    FStatus.FireProgress();
    TProcessMessages::Run();
}

void TIterativeConverter::EndConvert() {
    FStatus.StopRequested = Stopped();
    if (!FStatus.StopRequested) FStatus.FinalizeTotal();
    FStatus.Finish();
}

} // namespace quandrel
