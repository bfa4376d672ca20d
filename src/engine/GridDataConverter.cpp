#include "engine/GridDataConverter.h"

#include "base/IniFile.h"
#include "base/Log.h"
#include "base/Places.h"
#include "base/StrUtil.h"
#include "engine/BadFileCreator.h"
#include "engine/DataReader.h"
#include "engine/DataWriter.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace quandrel {

namespace {
TLogger& Log() {
    return TLog::GetLogger();
}

// True when the exception being handled ends the write (EWriteAborted); with `writerGone` only
// when the writer itself can take no more rows.
bool HandlingWriteAbort(bool writerGone = false) {
    try {
        if (auto e = std::current_exception()) std::rethrow_exception(e);
    } catch (const EWriteAborted& e) {
        return !writerGone || e.WriterGone;
    } catch (...) {
    }
    return false;
}

std::optional<bool>& NotCreateEmptySetting() {
    static std::optional<bool> value;
    return value;
}

} // namespace

bool TGridDataConverter::NotCreateEmptyExportFile() {
    auto& v = NotCreateEmptySetting();
    if (!v) {
        try {
            TIniFile ini(TPlaces::ConfigIniFile());
            v = ini.ReadBool("DBExport", "NotCreateEmptyExportFile", false);
        } catch (...) {
            v = false;
        }
    }
    return *v;
}

void TGridDataConverter::SetNotCreateEmptyExportFile(bool on) {
    NotCreateEmptySetting() = on;
}

void TGridDataConverter::Init() {
    Reader = nullptr;
    Writer = nullptr;
    Creator = nullptr;
    KeptAtStart = -1;
    LoopStarted = false;
    Log().Debug("TGridDataConverter.Init ConvertItem.Prepare");
    Item->Prepare();
    Log().Debug("TGridDataConverter.Init DataReader");
    Reader = Item->GetReader();
    Log().Debug("TGridDataConverter.Init DataWriter");
    Writer = Item->GetWriter();
    Log().Debug("TGridDataConverter.Init BadFileCreator");
    Creator = Item->GetBadFileCreator();
    ErrorsToAllow = Item->GetErrorsToAllow();
    FStatus.SourceDesc = Reader->SourceDesc();
    FStatus.TargetDesc = Writer->GetDescription();
    Writer->OnWarning = [this](const std::string& text) { Warning(text); };
    Log().Debug("TGridDataConverter.SetupNeedDebugOnRecordLevel: -1");
    Log().Debug("TGridDataConverter.Init DataReader.Open");
    Reader->Open();
    Log().Debug("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
    Item->AfterReaderOpen();
    Log().Debug("TGridDataConverter.Init BadFileCreator.StartCreate");
    if (Creator) {
        Creator->StartCreate(Reader);
        Creator->ForgetBadRows();
    }
    FieldCount = Reader->FieldCount();
    WriteErrorsCapped = false;
}

// A shared destination opens once, with the first item that gets this far (the first file of a
// folder may fail before it opens the table).
bool TGridDataConverter::SkipsWriterStart() {
    return Item->DestShared() && OpenWriter == Writer;
}
bool TGridDataConverter::SkipsWriterEnd() {
    return Item->DestShared() && !Item->IsLastItem();
}

void TGridDataConverter::StartConvert() {
    TIterativeConverter::StartConvert();
    LoopStarted = true;
    try {
        if (!SkipsWriterStart()) {
            Log().Debug("TGridDataConverter.StartConvert DataWriter.BeforeWork");
            Writer->BeforeWork();
            OpenWriter = Writer;
        }
        KeptAtStart = Writer->GetKeptRows();
        UpdateRejectLimit();
        Log().Debug("TGridDataConverter.StartConvert DataReader.GotoIndex");
        if (!Reader->IsStreamed() && Reader->RecordCount() > 0) Reader->GotoIndex(1);
        Log().Debug("TGridDataConverter.StartConvert Done");
    } catch (const std::exception& e) {
        ItemError(e.what());
        throw;
    }
}

bool TGridDataConverter::HasNext() {
    return Reader->HasNext();
}

void TGridDataConverter::Next() {
    Reader->Next();
}

bool TGridDataConverter::IsStreamed() {
    return Reader->IsStreamed();
}

void TGridDataConverter::CalcTotalRows() {
    FStatus.TotalRows = Reader->RecordCount();
    Log().Debug("CalcTotalRows: " + std::to_string(FStatus.TotalRows));
}

std::int64_t TGridDataConverter::RecNo() {
    return Reader->RecNo();
}

bool TGridDataConverter::SkipConvert() {
    return Reader->RecordCount() == 0 && NotCreateEmptyExportFile();
}

void TGridDataConverter::ConvertOneRecord() {
    Writer->BeginRecord();
    std::string& text = ValueText;
    for (int i = 0; i < FieldCount; ++i) {
        // A value the reader holds as it is written goes to the writer as a view: no copy.
        std::string_view view;
        bool viewed = false, null = false;
        try {
            null = Reader->ValueIsNull(i);
            if (!null) viewed = Reader->FilteredValueView(i, view);
            if (!null && !viewed) Reader->FilteredValueInto(i, text);
        } catch (const std::exception& e) {
            Log().Debug("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + std::to_string(i) +
                        ")");
            ReadError(e.what());
            return;
        }
        try {
            if (null)
                Writer->SetNull(i);
            else if (viewed)
                Writer->SetValueView(i, view);
            else
                Writer->SetValue(i, text);
        } catch (const std::exception& e) {
            Log().Debug("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + std::to_string(i) + ")");
            SetValueError(i, viewed ? std::string(view) : text, e.what());
            return;
        }
    }
    try {
        Writer->Write();
    } catch (const EWriteAborted&) {
        throw; // the destination takes no more rows: the item ends here
    } catch (const std::exception& e) {
        if (FStatus.ErrorRows < 20) {
            Log().Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write " + Reader->PositionDesc() +
                        ": " + e.what());
        } else if (!WriteErrorsCapped) {
            WriteErrorsCapped = true;
            Log().Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
        }
        WriteError(e.what());
    }
}

void TGridDataConverter::Report(const std::string& text, const std::string& failure) {
    FStatus.LastError = text + "\r\n" + failure;
    FStatus.FireError();
    if (LoggedErrors < 5) {
        Log().Error(failure);
        ++LoggedErrors;
    }
}

void TGridDataConverter::Warning(const std::string& text) {
    // Shown as a message of the run (the log), which keeps the stop message it may hold.
    const std::string message = FStatus.Message;
    FStatus.Message = text;
    FStatus.FireMessage();
    FStatus.Message = message;
}

void TGridDataConverter::UpdateRejectLimit() {
    if (!Writer) return;
    Writer->SetRejectLimit(
        ErrorsToAllow > 0 ? std::max<std::int64_t>(1, ErrorsToAllow + 1 - FStatus.ErrorRows) : 0);
}

bool TGridDataConverter::RowsBeforeDecided() {
    // Under an error limit the rows a batching writer holds come before this one: they are
    // written (or rejected) first, so the rejected rows are counted in their order and the run
    // stops at the same row as one written row by row.
    if (ErrorsToAllow <= 0 || !Writer->IsBatch()) return true;
    try {
        Writer->FlushBatch();
    } catch (const EWriteAborted&) {
        throw;
    } catch (const std::exception& e) {
        WriteError(e.what());
    }
    if (!ErrorLimitReached()) return true;
    --FStatus.ReadRows; // the run stops before this row
    return false;
}

void TGridDataConverter::ReadError(const std::string& failure) {
    if (!RowsBeforeDecided()) return;
    ++FStatus.ErrorRows;
    UpdateRejectLimit();
    Report("Read Data Error, at: " + Reader->PositionDesc(), failure);
}

void TGridDataConverter::SetValueError(int index, const std::string& text, const std::string& failure) {
    if (!RowsBeforeDecided()) return;
    ++FStatus.ErrorRows;
    UpdateRejectLimit();
    Report("Set Value Error, at " + Reader->PositionDesc() + ", Col: " + std::to_string(index) + " [" +
               Reader->FieldName(index) + "]" + ", Value: " + text,
           failure);
    if (Creator) Creator->WriteRow();
}

void TGridDataConverter::WriteError(const std::string& failure) {
    if (Writer->IsBatch()) {
        FStatus.ErrorRows += Writer->GetErrorCount();
        // Rows after the one that reached the error limit were not written: as in a run row by
        // row, they were never taken.
        FStatus.ReadRows -= Writer->TakeDroppedRows();
        UpdateRejectLimit();
        if (Creator) {
            std::string bad = Writer->GetBadData();
            if (!bad.empty()) Creator->AppendText(bad);
        }
        std::string errors = Writer->GetErrorText();
        Report(errors.empty() ? std::string("Write Data Error") : errors, failure);
        return;
    }
    ++FStatus.ErrorRows;
    std::string text = "Write Data Error, at: " + Reader->PositionDesc() + "\r\n";
    for (int i = 0; i < FieldCount; ++i) {
        std::string v;
        try {
            v = TrimText(Reader->Value(i));
        } catch (...) {
        }
        text +=
            "Col: " + std::to_string(i) + "  Value: " + v + "  Length: " + std::to_string(v.size()) + "\r\n";
    }
    Report(text, failure);
    if (Creator) Creator->WriteRow();
}

void TGridDataConverter::AfterLoop() {
    // Every writer hears of the end of a source: batch writers write what they hold, writers with
    // a transaction commit, so a later source cannot take these rows with it.
    try {
        Writer->FlushBatch();
    } catch (const EWriteAborted&) {
        throw;
    } catch (const std::exception& e) {
        if (!Writer->IsBatch()) throw;
        WriteError(e.what());
    }
    ErrorLimitReached();
    if (Writer->IsBatch()) AfterSome(true);
}

void TGridDataConverter::LoopFailed() {
    // Rows already held back by a batching writer are written (or rejected) before the item
    // fails, so the counts stay exact and nothing read is silently dropped.
    if (!Writer || HandlingWriteAbort()) return;
    try {
        AfterLoop();
    } catch (...) {
    }
}

void TGridDataConverter::TakeSkipped() {
    if (!Reader) return;
    try {
        FStatus.SkippedStatements = Reader->SkippedStatements();
        FStatus.SkipDiagnostics = Reader->SkipDiagnostics();
        FStatus.ReadWarnings = Reader->ReadWarnings();
    } catch (const std::exception& e) {
        Log().Debug(std::string("TGridDataConverter: diagnostics not available: ") + e.what());
    }
}

void TGridDataConverter::TakeNotes() {
    if (!Writer) return;
    for (auto& line : Writer->TakeNotes())
        FStatus.WriterNotes.push_back(std::move(line));
}

void TGridDataConverter::EndConvert() {
    TakeSkipped();
    TakeNotes();
    // A source of which not one statement could be read (a binary file under an RDF name) is
    // not an empty success.
    // The syntax reader's first words say why (a page or a compressed body under an RDF name).
    if (FStatus.ReadRows == 0 && FStatus.SkippedStatements > 0) {
        std::string said;
        for (std::size_t i = 0; i < FStatus.SkipDiagnostics.size() && i < 3; ++i)
            said += "\n" + FStatus.SkipDiagnostics[i];
        throw Exception("No statement could be read (" + std::to_string(FStatus.SkippedStatements) +
                        " statements skipped). " + FStatus.SourceDesc + said);
    }
    try {
        // A load that is all or nothing (Replace) is undone when it does not end cleanly.
        std::string undone;
        if (FStatus.ErrorRows > 0 || Stopped())
            undone = Writer->MarkIncomplete(FStatus.ErrorRows > 0
                                                ? std::to_string(FStatus.ErrorRows) + " rows rejected"
                                                : std::string("the run was stopped"));
        if (!SkipsWriterEnd()) {
            OpenWriter = nullptr;
            if (undone.empty()) {
                Log().Debug("TGridDataConverter.EndConvert DataWriter.AfterWork");
                Writer->AfterWork();
            } else {
                Log().Debug("TGridDataConverter.EndConvert DataWriter.AbortWork");
                Writer->AbortWork();
                ItemError(undone);
                // Rows count as converted only when the table kept them.
                const std::int64_t kept = Writer->GetKeptRows();
                if (KeptAtStart >= 0 && kept >= 0)
                    FStatus.ConvertedRows = std::max<std::int64_t>(0, kept - KeptAtStart);
            }
        }
        // A column change still under way when the rows ran out is done by now.
        TakeNotes();
        if (Creator) Creator->Finish();
        Log().Debug("TGridDataConverter.EndConvert Done");
        if (Creator && Creator->HasBadRows()) {
            FStatus.BadFile = Creator->GetPath();
            ItemError("Please see the Bad File: " + Creator->GetPath() + ".");
        }
    } catch (const EWriteAborted&) {
        throw; // reported once, as the item's failure
    } catch (const std::exception& e) {
        ItemError(e.what());
        throw;
    }
    TIterativeConverter::EndConvert();
}

void TGridDataConverter::ExecuteFailed() {
    // A destination of its own ends with its item; one shared by several items stays open for
    // the next (its rows so far are kept), unless it can take no more rows at all.
    if (Writer && OpenWriter == Writer && (!Item->DestShared() || HandlingWriteAbort(true))) {
        OpenWriter = nullptr;
        try {
            Writer->AbortWork();
        } catch (const std::exception& e) {
            Log().Debug(std::string("TGridDataConverter.ExecuteFailed DataWriter.AbortWork: ") + e.what());
        }
    }
    if (!LoopStarted) return;
    // Rows count as converted only when the destination kept them.
    if (KeptAtStart >= 0 && Writer) {
        const std::int64_t kept = Writer->GetKeptRows();
        if (kept >= 0) {
            const std::int64_t delta = kept - KeptAtStart;
            FStatus.ConvertedRows = std::max<std::int64_t>(0, delta);
            FStatus.LostEarlierRows = std::max<std::int64_t>(0, -delta);
        }
    }
    if (FStatus.SkipDiagnostics.empty()) TakeSkipped();
    if (Creator && Creator->HasBadRows()) FStatus.BadFile = Creator->GetPath();
    TakeNotes();
    FStatus.Failed = true;
    FStatus.StopRequested = StopFlag;
    FStatus.Finish();
}

void TGridDataConverter::FinishWriter() {
    LostAtFinish = 0;
    if (!OpenWriter) return;
    TDataWriter* w = OpenWriter;
    OpenWriter = nullptr;
    Log().Debug("TGridDataConverter.FinishWriter DataWriter.AfterWork");
    const std::int64_t before = w->GetKeptRows();
    try {
        w->AfterWork();
    } catch (...) {
        const std::int64_t after = w->GetKeptRows();
        LostAtFinish = before >= 0 && after >= 0 && before > after ? before - after : 0;
        throw;
    }
}

void TGridDataConverter::ItemError(const std::string& message) {
    std::int64_t rec = 0;
    try {
        if (Reader) rec = Reader->RecNo();
    } catch (...) {
    }
    FStatus.LastError = "On record index " + std::to_string(rec) + ", " + message;
    FStatus.FireError();
    Log().Error(message);
}

void TGridDataConverter::Cleanup() {
    // The writer may outlive this converter: it warns no one after the run.
    if (Writer) Writer->OnWarning = nullptr;
    if (Creator) {
        try {
            Creator->EndCreate();
        } catch (...) {
        }
    }
    if (Reader) {
        try {
            Reader->Close();
        } catch (const std::exception& e) {
            Log().Debug(std::string("Close reader error: ") + e.what());
        }
    }
}

} // namespace quandrel
