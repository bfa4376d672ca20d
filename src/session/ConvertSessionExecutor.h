#pragma once
// Runs a convert session: for each item it prepares the item, lets the converter copy the rows,
// and reports progress, outcomes ("Success", "Partly", "Failed") and a summary.
#include "engine/ConvertOutputer.h"
#include "engine/GridDataConverter.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace quandrel {

class TConvertSession;
class TConvertSessionObjectFactory;

class TSessionExecutor {
public:
    virtual ~TSessionExecutor() = default;
    virtual void SetSession(TConvertSession* session) { Session = session; }
    virtual bool Execute() = 0;
    virtual bool Stop() = 0;
    void SetOutputer(TConvertOutputer* outputer) { Outputer = outputer; }
    bool CommandLine = false;

protected:
    TConvertSession* Session = nullptr;
    TConvertOutputer* Outputer = nullptr; // not owned
};

class TConvertSessionExecutor : public TSessionExecutor {
public:
    // Every run starts unstopped: a stop that came after the previous run ended (or while it was
    // finishing) does not end this one at once.
    bool Execute() override;
    bool Stop() override;
    // Starts the next run's stop window now: a Stop between this call and Execute ends that run
    // before its first row (a caller that starts Execute on another thread calls it first).
    void ArmRun();
    virtual void RunItems();
    void SetBatchOutputer(TBatchOutputer* batch) { Batch = batch; }
    TGridDataConverter& Converter() { return FConverter; }
    int ItemCount() const { return ItemTotal; }

    // Results of the last run.
    std::int64_t TotalRows = 0;
    std::int64_t SkippedStatements = 0; // statements the syntax readers could not read
    int ItemsProcessed = 0;
    int ItemsFailed = 0; // could not be prepared or converted
    int ItemsPartly = 0; // stopped, or rows rejected
    std::vector<std::string> FailedItems, SucceededItems;
    bool ExecuteFailed = false;

private:
    void Output(const std::string& text);
    void ItemFailure(const std::string& message, const std::string& place);
    void ReportOutcome(const std::string& outcome, std::int64_t rows);
    void SaveRecentCopy();
    // A session of the Tables data mode: every file of it in one load of a schema (TTablesLoad),
    // with the same progress, outcome and summary lines as the other modes.
    bool IsTablesSession() const;
    void RunTables();

    TGridDataConverter FConverter;
    TBatchOutputer* Batch = nullptr;
    int ItemTotal = 0;
    std::atomic<bool> StopFlag{false}; // set by Stop, possibly from another thread
    bool Armed = false;
};

// Exit status of a command-line run: 0 success, 1 failure, 2 a run that ended "Partly".
enum TRunResult : int { rrSuccess = 0, rrFailed = 1, rrPartly = 2 };

// The result of the executor's last run.
int RunResultOf(const TConvertSessionExecutor& executor);

// Loads a session file and runs it unattended: progress and summary go to the log file (and a
// progress line to standard error when it is a terminal). Load errors are raised.
int RunConvertSessionFile(TConvertSessionObjectFactory& factory, const std::string& sessionFile,
                          const std::string& logFile);
// Runs a session (loaded or built) the same way.
int RunConvertSession(TConvertSession& session, const std::string& logFile);

} // namespace quandrel
