#pragma once
// The converter of one item: rows from the item's data reader to its data writer, failed rows
// to the bad-record file, every error worded for the log.
#include "engine/IterativeConverter.h"

#include <cstdint>
#include <string>

namespace quandrel {

class TDataReader;
class TDataWriter;
class TBadFileCreator;

// What the converter needs of a convert item; the session's item implements it.
class TConvertItemBase {
public:
    virtual ~TConvertItemBase() = default;
    virtual void Prepare() = 0;
    virtual void AfterReaderOpen() = 0;
    virtual TDataReader* GetReader() = 0;
    virtual TDataWriter* GetWriter() = 0;
    virtual TBadFileCreator* GetBadFileCreator() = 0;
    virtual std::int64_t GetErrorsToAllow() = 0;
    // Position flags of the destination: shared by all items, this item first, this item last.
    virtual bool DestShared() = 0;
    virtual bool IsFirstItem() = 0;
    virtual bool IsLastItem() = 0;
};

class TGridDataConverter : public TIterativeConverter {
public:
    void SetConvertItem(TConvertItemBase* item) { Item = item; }
    // The "NotCreateEmptyExportFile" setting of [DBExport] in config.ini, read once.
    static bool NotCreateEmptyExportFile();
    static void SetNotCreateEmptyExportFile(bool on);
    // Closes a writer still open after the last run: a destination shared by several items
    // stays open between them, and a stop or a failing last item must not leave it unclosed.
    // When closing fails, LostAtFinish holds the rows counted as converted that were not kept.
    void FinishWriter();
    std::int64_t LostAtFinish = 0;
    bool WriterIsOpen() const { return OpenWriter != nullptr; }

protected:
    void Init() override;
    void StartConvert() override;
    void AfterLoop() override;
    void EndConvert() override;
    void Cleanup() override;
    bool SkipConvert() override;
    bool HasNext() override;
    void Next() override;
    void ConvertOneRecord() override;
    bool IsStreamed() override;
    void CalcTotalRows() override;
    std::int64_t RecNo() override;
    void LoopFailed() override;
    void ExecuteFailed() override;

private:
    void Report(const std::string& text, const std::string& failure);
    void ReadError(const std::string& failure);
    void SetValueError(int index, const std::string& text, const std::string& failure);
    void WriteError(const std::string& failure);
    // A warning of the writer, for the run's log.
    void Warning(const std::string& text);
    // Tells the writer how many more rejected rows end the run.
    void UpdateRejectLimit();
    // Before a row rejected here: the rows the writer holds are decided first; false when they
    // reached the error limit (this row is then not taken).
    bool RowsBeforeDecided();
    void ItemError(const std::string& message);
    // The item failed: counts only the rows the writer keeps, closes the item's counts and, for a
    // destination of its own, ends the write (a Replace keeps the table's old rows).
    void ItemFailed(bool writerAborted);
    bool SkipsWriterStart();
    bool SkipsWriterEnd();

    TConvertItemBase* Item = nullptr;
    TDataReader* Reader = nullptr;
    TDataWriter* Writer = nullptr;
    TBadFileCreator* Creator = nullptr;
    int FieldCount = 0;
    std::string ValueText; // the value being converted; its storage serves every row
    bool WriteErrorsCapped = false;
    TDataWriter* OpenWriter = nullptr; // opened by BeforeWork, not yet closed
    std::int64_t KeptAtStart = -1;     // the writer's kept rows when this item started
    bool LoopStarted = false;          // the status was started (its end is reported)

    void TakeSkipped();
    // The writer's notes on what it changed in the destination, into the status.
    void TakeNotes();
};

} // namespace quandrel
