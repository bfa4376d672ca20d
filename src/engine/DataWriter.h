#pragma once
// The data writer contract: where converted rows go. Implemented by the database writer, the SQL
// script writer and the flat-file writers; driven by the iterative converter.
//
// Caller's order: BeforeWork once; per record BeginRecord, SetValue for every column in order,
// Write; after the last record of a source FlushBatch (batch writers write what they hold, and
// writers with a transaction commit the source's rows); AfterWork once. When one writer serves
// several source files into one table, BeforeWork runs before the first file and AfterWork after
// the last. A failed row raises from SetValue/Write (row-by-row writers) or from Write/FlushBatch
// (batch writers, which then report the failed rows through GetErrorCount/GetBadData).
#include "base/Exception.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quandrel {

class TTableStruct;

// A failure after which the destination takes no more rows (the connection to the server is
// lost, rejected rows cannot be saved): it ends the item at once instead of failing row by row.
class EWriteAborted : public Exception {
public:
    explicit EWriteAborted(const std::string& message, bool writerGone = true)
        : Exception(message), WriterGone(writerGone) {}
    // The writer itself can take no more rows (false: only the item's bad-record file failed).
    bool WriterGone;
};

// One line of the bad-record file (and of GetBadData) for a row's source values: every value in
// double quotes with inner quotes doubled, CR turned into a blank and LF removed, comma-separated.
// Lines of several rows are joined with CR LF.
inline std::string BadDataLine(const std::vector<std::string>& values) {
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) line += ',';
        line += '"';
        for (char c : values[i]) {
            if (c == '"')
                line += "\"\"";
            else if (c == '\r')
                line += ' ';
            else if (c != '\n')
                line += c;
        }
        line += '"';
    }
    return line;
}

// Up to a few sample rows of a source, each with one value per source column.
using TSampleRows = std::vector<std::vector<std::string>>;

class TDataWriter {
public:
    virtual ~TDataWriter() = default;

    // 1. The ordered list of written column names.
    virtual std::vector<std::string> GetFieldNames() { return {}; }
    // 2. Open for writing.
    virtual void BeforeWork() {}
    // 3. Close.
    virtual void AfterWork() {}
    // 4. A new record starts.
    virtual void BeginRecord() {}
    // 5. Value of column `column` (0-based, in GetFieldNames order) of the current record.
    virtual void SetValue(std::int64_t column, const std::string& text) {}
    // 5a. The same from a view that stays valid until Write() returns; writers that can keep the
    //     view instead of a copy override it.
    virtual void SetValueView(std::int64_t column, std::string_view text) {
        ViewCopy.assign(text);
        SetValue(column, ViewCopy);
    }
    // 5b. The column of the current record has no value (SQL NULL); writers without NULL write
    //     empty text.
    virtual void SetNull(std::int64_t column) { SetValue(column, std::string()); }
    // Whether texts such as "null" and "(null)" are written as NULL (on by default; off for a
    // source whose texts are all data and whose NULLs come through SetNull).
    virtual void SetNullMarkerTexts(bool on) {}
    // 6. The record is complete.
    virtual void Write() {}
    // 7. True when rows are held back and written in groups.
    virtual bool IsBatch() { return false; }
    // 8. The source values of the rows that failed in the last group, one BadDataLine per row
    //    (joined with CR LF): the user corrects them in the bad-record file and loads them again.
    virtual std::string GetBadData() { return {}; }
    // 9. The collected error texts, one per line.
    virtual std::string GetErrorText() { return {}; }
    // 10. The number of rows that failed in the last group.
    virtual std::int64_t GetErrorCount() { return 0; }
    // 11. Write the rows still held back.
    virtual void FlushBatch() {}
    // 12. What the writer writes to, for the log ("To Table: schema.table").
    virtual std::string GetDescription() { return {}; }
    // 13. True when the writer needs the source's table structure before BeforeWork.
    virtual bool NeedsSourceTableStruct() { return true; }
    // 14. Take the source's table structure (file writers derive their columns from it).
    virtual void InitBySourceTableStruct(TTableStruct& structure) {}
    // 15. True when some written column has the date format "auto detect".
    virtual bool NeedsSourceSample() { return false; }
    // 16. Resolve the "auto detect" date formats from the source's sample rows.
    virtual void ReadSourceSample(const TSampleRows& sample) {}
    // 17. Lines for the run's log about what the writer changed in its destination (a column
    //     widened to take a value), each given once.
    virtual std::vector<std::string> TakeNotes() { return {}; }

    // Rows written since BeforeWork that are kept (committed, or in a transaction that commits
    // when the writer closes normally); -1 when the writer cannot tell. Rows of a transaction
    // that was rolled back or lost are no longer counted, so the converter reports only rows
    // that are really in the destination.
    virtual std::int64_t GetKeptRows() { return -1; }
    // Ends a write that failed: a writer that loads in one transaction (Replace) rolls it back so
    // the destination keeps its old content. Writers without a transaction just close.
    virtual void AbortWork() { AfterWork(); }

    // The rejected rows at which the run stops, counted from now (0: no limit). A writer that
    // holds rows back writes none after the row that reaches it, as a run row by row would have
    // stopped there, and hands the count of those rows to TakeDroppedRows.
    virtual void SetRejectLimit(std::int64_t rows) {}
    virtual std::int64_t TakeDroppedRows() { return 0; }
    // The write will not end cleanly (rows were rejected, or the run was stopped; `why` says so).
    // A writer that loads all or nothing (a Replace in one transaction) then undoes the load when
    // it closes, AbortWork and AfterWork alike, and returns the line that says so; others return
    // an empty text.
    virtual std::string MarkIncomplete(const std::string& why) { return {}; }
    // Warnings for the run's log (set by the converter; may be empty).
    std::function<void(const std::string&)> OnWarning;

private:
    std::string ViewCopy;
};

} // namespace quandrel
