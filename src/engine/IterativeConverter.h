#pragma once
// The skeleton of a run over one item: preparation, start, the row loop with its stop
// conditions, flush, end and clean-up. Subclasses fill in where rows come from and go to.
#include "engine/ConvertStatus.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace quandrel {

class TIterativeConverter {
public:
    virtual ~TIterativeConverter() = default;

    // Runs one item; a failure passes on to the caller after Cleanup.
    bool Execute();
    // The loop ends before the next row. Safe to call from another thread than the run's.
    void RequestStop() { StopFlag = true; }
    void ClearStop() { StopFlag = false; }
    bool Stopped() const { return StopFlag || (OuterStop && *OuterStop); }
    // A stop request of the caller (the session executor) that outlives one item's run: a request
    // made while the item is still being prepared is not lost when the run starts.
    const std::atomic<bool>* OuterStop = nullptr;
    TConvertStatus& Status() { return FStatus; }
    // "HasNext", "ConvertOneRecord", "DoAfterConvertSome" or "Next": where a failure happened.
    std::string CurrentStep() const { return Step; }
    std::int64_t RowsPassed() const { return Passed; }

    std::int64_t ErrorsToAllow = 0; // 0: no limit

protected:
    virtual void Init() {}
    virtual void StartConvert();
    virtual void AfterLoop() {}
    virtual void EndConvert();
    virtual void Cleanup() {}
    virtual bool SkipConvert() { return false; }
    virtual bool HasNext() = 0;
    virtual void Next() = 0;
    virtual void ConvertOneRecord() = 0;
    virtual bool IsStreamed() { return FStatus.TotalRows == -1; }
    virtual void CalcTotalRows() = 0;
    virtual std::int64_t RecNo() = 0;
    // The loop machinery failed (HasNext or Next raised): rows held back must not be lost.
    virtual void LoopFailed() {}
    // The item failed (anything raised after Init began); called before Cleanup.
    virtual void ExecuteFailed() {}

    void AfterSome(bool finished);
    bool StopCondition();
    // More rows were rejected than ErrorsToAllow: the message that names the limit is given once.
    bool ErrorLimitReached();
    bool LimitReported = false;

    TConvertStatus FStatus;
    std::atomic<bool> StopFlag{false};
    std::int64_t LoggedErrors = 0;
    std::int64_t Passed = 0;
    // A literal: set four times a row, so it is never copied.
    const char* Step = "";

private:
    void Loop();
};

} // namespace quandrel
