/*
 * Runs a loaded convert session and reports how it ended. Execute resets the counters and connects
 * the grid converter to the session's shared item and the outputer to the converter status.
 * RunItems then converts the items one by one. When the source is in Tables mode, RunTables
 * instead loads every item's file into a database schema as one load. Each item ends as success,
 * partly or failed, and is counted, listed and passed to the batch report. RunResultOf turns those
 * counters into a run result, and RunConvertSession wraps a run for unattended use with a log
 * file, console progress, stop signals and a standard-error summary.
 */
#include "session/ConvertSessionExecutor.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "base/Places.h"
#include "base/StopSignals.h"
#include "base/StrUtil.h"
#include "session/ConvertSession.h"
#include "engine/LoadType.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/client/PgConnection.h"
#include "postgres/writer/TablesLoad.h"
#include "session/DestOptions.h"
#include "session/RdfSourceOptions.h"
#include "session/SessionObjectFactory.h"
#include "session/SourceOptions.h"
#include "session/SourceSetOptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace quandrel {

namespace fs = std::filesystem;

namespace {
TLogger& Log() {
    return TLog::GetLogger();
}

} // namespace

void TConvertSessionExecutor::Output(const std::string& text) {
    // Every line goes to the debug log, with or without an outputer.
    if (Outputer) Outputer->Output(text);
    Log().Debug(text);
}

// The copy goes to the app data folder as "recent." plus the kind's default extension, or "rif"
// when the kind sets none.
void TConvertSessionExecutor::SaveRecentCopy() {
    // A copy for diagnosis only: written without the session's own save, so its file name and
    // the recent list stay as they are, and without any logon section.
    std::string path;
    try {
        path =
            TPlaces::AppDataFolder() + "/recent." +
            (Session->KindSetting.DefaultExt.empty() ? std::string("rif") : Session->KindSetting.DefaultExt);
        std::error_code ec;
        // Any earlier copy is removed and an empty file is created, so an old run's text never
        // mixes in. When the file cannot be created, the failure is only logged and no copy is
        // made.
        fs::remove(path, ec);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            Log().Debug("Cannot create template session file \"" + path + "\": " + std::strerror(errno));
            return;
        }
        std::fclose(f);
    } catch (const std::exception& e) {
        Log().Debug("Cannot create template session file \"" + path + "\": " + e.what());
        return;
    }
    try {
        Session->SaveModels(path);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string text;
        if (f) {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                text.append(buf, n);
            std::fclose(f);
        }
        // The read-back text goes through MaskSecrets before it reaches the log.
        Log().Debug(MaskSecrets(text));
    } catch (const std::exception& e) {
        Log().Debug(std::string("Cannot dump session file: ") + e.what());
    }
}

void TConvertSessionExecutor::ArmRun() {
    // Clearing the stop state here and marking the run armed means a Stop that arrives between
    // ArmRun and Execute is kept, because Execute then leaves it in place.
    StopFlag = false;
    FConverter.ClearStop();
    Armed = true;
}

bool TConvertSessionExecutor::Execute() {
    // Without an ArmRun, Execute clears any earlier stop itself. Armed is reset on every call, so
    // each run must be armed again.
    if (!Armed) {
        StopFlag = false;
        FConverter.ClearStop();
    }
    Armed = false;
    ExecuteFailed = false;
    TotalRows = 0;
    ItemsProcessed = ItemsFailed = ItemsPartly = 0;
    FailedItems.clear();
    SucceededItems.clear();
    // Command-line runs skip the diagnostic copy.
    if (!CommandLine) SaveRecentCopy();
    try {
        ItemTotal = Session->ItemCount();
        if (Batch) {
            Batch->RunStarted();
            Batch->ItemTotal(ItemTotal);
        }
        // The converter works on the session's single TConvertItem, which PrepareItem repoints for
        // each item. OuterStop lets the converter see StopFlag.
        FConverter.SetConvertItem(&Session->Item);
        FConverter.OuterStop = &StopFlag;
        if (Outputer) {
            Outputer->SetStatus(&FConverter.Status());
            Outputer->Attach();
        }
        RunItems();
    } catch (const std::exception& e) {
        Output(e.what());
        Log().Error(std::string("In TConvertSessionExecutor.Execute, ") + e.what());
        ExecuteFailed = true;
        return false;
    }
    return true;
}

// Reports one failed item: its console lines, the close-the-file hint when the trimmed message is
// exactly "I/O error 32", a Failed outcome to the batch with no rows, and an error log line.
void TConvertSessionExecutor::ItemFailure(const std::string& message, const std::string& place) {
    Output("Convert Failed");
    Output("ConvertSessionExecutor.Convert " + place + " Exception");
    Output(message);
    if (TrimText(message) == "I/O error 32")
        Output("Please close data file if it is opened in other application.");
    ReportOutcome("Failed", 0);
    Log().Error("In " + place + ", " + message);
}

void TConvertSessionExecutor::ReportOutcome(const std::string& outcome, std::int64_t rows) {
    // Rows are reported only for outcomes other than Failed. A destination description that throws
    // is reported as empty rather than cutting the report short.
    if (!Batch) return;
    Batch->ItemSource(Session->ItemSourceText());
    Batch->ItemOutcome(outcome);
    if (outcome != "Failed") Batch->ItemRows(rows);
    std::string dest;
    try {
        dest = Session->DestDescription();
    } catch (...) {
    }
    Batch->ItemDestination(dest);
}

bool TConvertSessionExecutor::IsTablesSession() const {
    // True only when the current source is an RDF source in Tables mode. A null Session gives
    // false.
    auto* src = Session ? dynamic_cast<const TRdfSourceOptions*>(Session->SourceSet->Source.get()) : nullptr;
    return src && src->IsTables();
}

void TConvertSessionExecutor::RunTables() {
    // All items are prepared first, only to collect their source files. A failure during that step
    // fails the whole set before anything is loaded.
    auto& src = dynamic_cast<TRdfSourceOptions&>(*Session->SourceSet->Source);
    auto& status = FConverter.Status();
    TotalRows = 0;
    SkippedStatements = 0;
    Output("Start Convert");
    status.ClearCounts();
    status.Failed = false;
    status.StopRequested = false;
    status.Message.clear();
    status.BadFile.clear();
    status.TotalRows = -1;
    status.Streamed = true;
    std::vector<std::string> files;
    std::string desc;
    // The whole set is one load: it succeeds, ends partly or fails as one item.
    auto fail = [&](const std::string& message, const std::string& place) {
        ItemFailure(message, place);
        ++ItemsFailed;
        if (desc.empty()) desc = Session->SourceDescription();
        FailedItems.push_back(desc);
    };
    try {
        for (int i = 0; i < ItemTotal; ++i) {
            Session->PrepareItem(i);
            files.push_back(src.GetSourceFile());
        }
        // A set of several items is described by the source set, and a single item by its own
        // source text.
        desc = ItemTotal > 1 ? Session->SourceDescription() : Session->ItemSourceText();
    } catch (const std::exception& e) {
        fail(e.what(), "ConvertSession.ConfigOne");
        Output("Total Convert Records: 0");
        Output("End Convert");
        return;
    }
    // Once preparation succeeds, every item counts as processed, since the single load covers all
    // of them.
    ItemsProcessed = ItemTotal;
    try {
        auto* dest = dynamic_cast<TTableDestOptions*>(Session->DestSet->Dest.get());
        if (!dest) throw Exception("The Tables data mode loads into a database schema.");
        TDBDictionary* dict = dest->GetDictionary();
        TPgConnection* conn = dict ? dict->GetConnection() : nullptr;
        if (!conn || !conn->IsOpen()) throw Exception("Not connected to the target database.");
        std::string schema = TrimText(dest->Schema.SchemaName);
        // An empty schema name falls back to the database's default schema. The name is matched
        // exactly first and then without regard to case, so "Public" finds "public" when there is
        // no exact match. The catalog's own spelling is what the load uses.
        if (schema.empty()) schema = dict->GetDefaultSchema();
        std::string found;
        const std::vector<std::string> schemas = dict->GetSchemas();
        for (const auto& s : schemas)
            if (s == schema) found = s;
        for (const auto& s : schemas)
            if (found.empty() && s.size() == schema.size() &&
                std::equal(s.begin(), s.end(), schema.begin(), [](unsigned char a, unsigned char b) {
                    return std::tolower(a) == std::tolower(b);
                }))
                found = s;
        if (found.empty())
            throw Exception("Schema " + schema + " does not exist in database " + dict->GetDatabaseName() + ".");
        // An unknown name or Update is refused. Replace maps to Replace, Upsert to Merge, and any
        // other accepted type (Append) to Create.
        const std::optional<TLoadType> type = LoadTypeOfName(dest->Table.LoadType);
        TTablesLoad load(*conn);
        load.Files = files;
        load.Schema = found;
        load.Options.Classes = src.TablesClasses;
        load.Options.ForeignKeys = src.TablesForeignKeys;
        if (!type || *type == TLoadType::Update)
            throw Exception("Load type " + dest->Table.LoadType +
                            " is not one of the Tables data mode: use Append (new tables; an existing one is "
                            "refused), Replace or Upsert (rows merged by subject).");
        load.Mode = *type == TLoadType::Replace  ? TTablesLoadMode::Replace
                    : *type == TLoadType::Upsert ? TTablesLoadMode::Merge
                                                 : TTablesLoadMode::Create;
        load.StopFlag = &StopFlag;
        load.OnInfo = [&](const std::string& text) { Output(text); };
        load.OnWarn = [&](const std::string& text) {
            Output(text);
            Log().Warn(text);
        };
        // The progress line counts statements in the two passes and rows while copying; each
        // phase starts it again.
        std::string phase;
        // The first report of a new phase only resets the count and restarts the line. Later
        // reports of the same phase carry the count into the status.
        load.OnProgress = [&](const std::string& now, std::int64_t done) {
            if (now != phase) {
                // a rate needs a start: the new phase's line starts here and is drawn from the next report
                phase = now;
                status.ConvertedRows = 0;
                status.FireStart();
                return;
            }
            status.ConvertedRows = done;
            status.FireProgress();
        };
        // The source line adds the number of chosen classes, when any are set, and whether foreign
        // keys are made.
        status.SourceDesc = "From : " + desc + " (Tables" +
                            (src.TablesClasses.empty() ? std::string() : ", " + std::to_string(src.TablesClasses.size()) + " classes") +
                            (src.TablesForeignKeys ? ", foreign keys" : "") + ")";
        status.TargetDesc = "To : schema " + found + ", " + LoadTypeName(*type);
        if (Outputer) Outputer->ItemStarting(desc, 0, 1);
        status.Start();
        status.FireStart();
        // A false result is treated as a stop. Its counts are zero, because the load is one
        // transaction and is rolled back.
        const bool done = load.Run();
        status.ConvertedRows = done ? load.RowsWritten : 0;
        status.ReadRows = status.ConvertedRows;
        status.ErrorRows = done ? load.RejectedValues : 0;
        status.SkippedStatements = load.SkippedStatements;
        status.StopRequested = !done;
        Output("Statements read: " + std::to_string(load.Statements));
        if (done) {
            Output("Tables: " + std::to_string(load.Plan.Tables.size()) + " in schema " + found);
            if (!load.Plan.LeftOut.empty())
                Output("Classes left out: " + std::to_string(load.Plan.LeftOut.size()));
            if (load.RejectedValues > 0)
                Output("Values rejected: " + std::to_string(load.RejectedValues) +
                       " (the rows are written without them; each is named above)");
        } else {
            Output("Stopped: nothing was loaded. A schema load is one transaction: it was rolled back "
                   "and the tables are as they were.");
        }
        status.Finish();
        TotalRows = status.ConvertedRows;
        SkippedStatements = status.SkippedStatements;
        // A stopped load, rejected values or skipped statements make the set partly done. Only a
        // clean load lists every file as succeeded.
        if (!done || status.ErrorRows > 0 || status.SkippedStatements > 0) {
            FailedItems.push_back(desc);
            ++ItemsPartly;
            ReportOutcome("Partly", TotalRows);
        } else {
            SucceededItems = files;
            ReportOutcome("Success", TotalRows);
        }
    } catch (const std::exception& e) {
        // A load that throws counts as failed with no rows, since the rollback leaves nothing
        // written.
        status.Failed = true;
        status.Streamed = false; // nothing is left to reach: the whole load is undone
        status.ConvertedRows = status.ReadRows = status.ErrorRows = 0;
        fail(e.what(), "TablesLoad.Run");
        Output("Nothing was loaded: a schema load is one transaction, and it was rolled back.");
        status.Finish();
    }
    StopFlag = false;
    Output("Total Convert Records: " + std::to_string(TotalRows));
    if (SkippedStatements > 0) Output("Skipped statements: " + std::to_string(SkippedStatements));
    Output("End Convert");
    if (Batch) Batch->RunFinished(TotalRows);
    // The source set's after-convert step runs only when the set neither failed nor ended partly.
    if (ItemsFailed == 0 && ItemsPartly == 0) Session->SourceSet->AfterConvertItems(SucceededItems);
}

void TConvertSessionExecutor::RunItems() {
    // Tables mode replaces the per-item loop entirely.
    if (IsTablesSession()) {
        RunTables();
        return;
    }
    const std::string word = "files";
    TotalRows = 0;
    SkippedStatements = 0;
    Output("Start Convert");
    int i = 0;
    // The stop flag is checked only between items. A stop during an item reaches the converter
    // through OuterStop and RequestStop.
    for (; i < ItemTotal && !StopFlag; ++i) {
        ++ItemsProcessed;
        std::string desc;
        try {
            Session->PrepareItem(i);
            desc = Session->ItemSourceText();
        } catch (const std::exception& e) {
            // When preparation fails, the item is named by its source text if that can still be
            // read, otherwise by its index, such as "Item on index: 3". The loop then moves on to
            // the next item.
            ItemFailure(e.what(), "ConvertSession.ConfigOne(" + std::to_string(i) + ")");
            if (desc.empty()) {
                try {
                    desc = Session->ItemSourceText();
                } catch (...) {
                }
            }
            if (desc.empty()) desc = "Item on index: " + std::to_string(i);
            FailedItems.push_back(desc);
            ++ItemsFailed;
            continue;
        }
        // An item whose destination writes no data skips conversion but is still finished by the
        // item map below.
        if (Session->ItemNeedsConvert()) {
            if (Outputer) Outputer->ItemStarting(desc, i, ItemTotal);
            try {
                FConverter.Execute();
            } catch (const std::exception& e) {
                // The debug line names the converter's current step when it has one, otherwise the
                // exception, together with the number of rows passed so far.
                std::string reason = FConverter.CurrentStep().empty() ? e.what() : FConverter.CurrentStep();
                char buf[512];
                std::snprintf(buf, sizeof buf, "MaybeExceptReason: %s , DataIndex: %lld. ", reason.c_str(),
                              static_cast<long long>(FConverter.RowsPassed()));
                Log().Debug(buf);
                ItemFailure(e.what(), "GridDataConverter.Execute");
                FailedItems.push_back(desc);
                ++ItemsFailed;
                // Rows the destination kept before the failure still count towards the total;
                // rows of earlier items lost with it (one transaction) no longer do.
                auto& failed = FConverter.Status();
                TotalRows += failed.ConvertedRows - failed.LostEarlierRows;
                SkippedStatements += failed.SkippedStatements;
                continue;
            }
        }
        try {
            // An item-map failure after conversion is only logged, and the item's outcome still
            // comes from the converter status.
            Session->AfterConvertItem(i);
        } catch (const std::exception& e) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "ConvertSession.AfterConvertOne(%d): ", i);
            Log().Debug(buf + std::string(e.what()));
        }
        auto& status = FConverter.Status();
        TotalRows += status.ConvertedRows;
        SkippedStatements += status.SkippedStatements;
        // Statements the syntax reader skipped are rows that never arrived, and text it had to
        // repair is not what the file meant: neither is a full success.
        if (StopFlag || FConverter.Stopped() || status.ErrorRows > 0 || status.SkippedStatements > 0 ||
            status.ReadWarnings > 0) {
            // Partly-done items go into FailedItems as well, which is why the summary says "Failed
            // (partly)".
            FailedItems.push_back(desc);
            ++ItemsPartly;
            ReportOutcome("Partly", status.ConvertedRows);
        } else {
            SucceededItems.push_back(desc);
            ReportOutcome("Success", status.ConvertedRows);
        }
    }
    StopFlag = false;
    try {
        // The writer is finished once, after the loop, and also when the run was stopped. When
        // finishing fails, the rows lost at that point come off the total and the run counts one
        // more failure.
        FConverter.FinishWriter();
    } catch (const std::exception& e) {
        Output(e.what());
        Log().Error(std::string("In TConvertSessionExecutor.RunItems, ") + e.what());
        ++ItemsFailed;
        TotalRows -= FConverter.LostAtFinish;
    }
    Output("Total Convert Records: " + std::to_string(TotalRows));
    if (SkippedStatements > 0) Output("Skipped statements: " + std::to_string(SkippedStatements));
    Output("End Convert");
    // The per-file summary appears only when there are several items. Succeeded is processed minus
    // FailedItems, which holds both failed and partly items: 5 processed with 1 failed and 1
    // partly gives 3.
    if (ItemTotal > 1) {
        int failed = static_cast<int>(FailedItems.size());
        Output("Total " + std::to_string(ItemTotal) + " " + word);
        Output("Converted " + std::to_string(ItemsProcessed) + " " + word);
        Output("Succeeded " + std::to_string(ItemsProcessed - failed) + " " + word);
        Output("Failed (partly) " + std::to_string(failed) + " " + word);
        if (failed > 0) {
            Output("Failed (partly) " + word + ":");
            for (auto& f : FailedItems)
                Output(f);
        }
    }
    if (Batch) Batch->RunFinished(TotalRows);
    // Unlike RunTables, this runs even when some items failed, and it receives only the names of
    // the succeeded items.
    Session->SourceSet->AfterConvertItems(SucceededItems);
}

bool TConvertSessionExecutor::Stop() {
    // Sets the flag RunItems checks between items and asks the converter to stop the current item.
    // It always returns true.
    StopFlag = true;
    FConverter.RequestStop();
    Output("Stopped");
    return true;
}

namespace {
// Every error line of an unattended run reaches standard error as well, also those the conversion
// logs to the program's own logger ("Convert Failed" and its reason). Nested scopes mirror once.
class TErrorsToStdErr {
public:
    TErrorsToStdErr() {
        // Depth counts live scopes across all instances. Only the first one adds its appender, at
        // error threshold, and the one that brings Depth back to 0 removes an appender. With
        // strictly nested scopes, that is the outer scope, which removes its own.
        if (Depth++ > 0) return;
        Appender.SetThresholdError();
        TLog::GetLogger().AddAppender(&Appender);
    }
    ~TErrorsToStdErr() {
        if (--Depth > 0) return;
        TLog::GetLogger().RemoveAppender(&Appender);
    }
    TErrorsToStdErr(const TErrorsToStdErr&) = delete;
    TErrorsToStdErr& operator=(const TErrorsToStdErr&) = delete;

private:
    TStdErrLogAppender Appender;
    static inline int Depth = 0;
};

std::string SignalName(int sig) {
    // Names the three stop signals. Any other signal is shown by its number.
    switch (sig) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(sig);
    }
}
} // namespace

int RunConvertSessionFile(TConvertSessionObjectFactory& factory, const std::string& sessionFile,
                          const std::string& logFile) {
    // Command-line mode is a static member, so it stays set for the rest of the process. The
    // standard-error mirror covers loading as well as the run.
    TFileSourceOptions::CommandLineMode = true;
    TErrorsToStdErr toStdErr;
    auto session = LoadSession(factory, sessionFile);
    return RunConvertSession(*session, logFile);
}

int RunConvertSession(TConvertSession& session, const std::string& logFile) {
    TErrorsToStdErr toStdErr;
    // A log file given by the caller overrides the session's own.
    std::string log = logFile.empty() ? session.Misc.LogFile : logFile;
    TLogConvertOutputer outputer;
    outputer.SetLogFile(log);
    TConsoleProgressLine line;
    outputer.SetProgressLine(&line);
    TConvertSessionExecutor executor;
    executor.CommandLine = true;
    executor.SetSession(&session);
    executor.SetOutputer(&outputer);
    // A stop signal ends the run as the window's Stop button does: the rows written so far are
    // kept and counted. One that came before the run (during the logon) stops it before its first row.
    executor.ArmRun();
    {
        // The handler is only in place for the scope around Execute. It writes which signal
        // arrived and then stops the executor.
        TStopSignalScope signals([&] {
            outputer.Output("Stop requested by " + SignalName(TStopSignals::Received()));
            executor.Stop();
        });
        executor.Execute();
    }
    int result = RunResultOf(executor);
    // A run that was stopped, or whose log lost lines, is not a full success.
    if (result == rrSuccess && (TStopSignals::Received() != 0 || outputer.LogFailed())) result = rrPartly;
    // Standard error gets a summary only when the run was not a full success. All summaries are
    // printed when the log lost lines, otherwise only the summary, and each line is passed through
    // MaskUrlPasswords.
    if (result != rrSuccess) {
        // The terminal hears how the run ended, whatever the log file got.
        for (const auto& text : outputer.LogFailed() ? outputer.AllSummaries() : outputer.Summary())
            std::cerr << "quandrel: " << MaskUrlPasswords(text) << std::endl;
        std::cerr << "quandrel: Total Convert Records: " << executor.TotalRows;
        // The succeeded count appears only for several items, such as "(2 of 3 files succeeded)".
        if (executor.ItemCount() > 1)
            std::cerr << " (" << executor.SucceededItems.size() << " of " << executor.ItemCount()
                      << " files succeeded)";
        if (TStopSignals::Received() != 0)
            std::cerr << "; stopped by " << SignalName(TStopSignals::Received());
        std::cerr << std::endl;
    }
    return result;
}

int RunResultOf(const TConvertSessionExecutor& executor) {
    // Failed outranks partly: a failed Execute or any failed item gives rrFailed, even when other
    // items succeeded. Otherwise a partly item, or fewer items processed than the session holds,
    // gives rrPartly; for example, 2 of 3 processed after a stop.
    if (executor.ExecuteFailed || executor.ItemsFailed > 0) return rrFailed;
    // A stop leaves later items unstarted: that run is only partly done.
    if (executor.ItemsPartly > 0 || executor.ItemsProcessed < executor.ItemCount()) return rrPartly;
    return rrSuccess;
}

} // namespace quandrel
