#pragma once
// The one contract through which every source of rows is read: an ordered list of named fields
// and a sequence of rows whose values are all strings. The converter, the bad-record file, the
// sample reader of the source options and the wizard's grid previews use nothing else.
//
// Order of calls of a conversion run: SourceDesc, Open, FieldCount; RecordCount; GotoIndex(1)
// when the reader is not streamed and RecordCount > 0; while HasNext: FilteredValue(0 ..
// FieldCount-1), Next; Close. Row numbers and counts are 64-bit: streamed files can exceed 2^31 rows.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quandrel {

class TDataReader {
public:
    TDataReader() = default;
    virtual ~TDataReader() = default;
    TDataReader(const TDataReader&) = delete;
    TDataReader& operator=(const TDataReader&) = delete;

    // The slots below keep their fixed order; readers and wrappers override them.
    virtual std::int64_t RecNo();                  // 1  1-based number of the current row; 0 before the first
    virtual std::string PositionDesc();            // 2  " Row " + RecNo (leading blank on purpose)
    virtual bool HasHeader();                      // 3  field names belong at the head of a copy of the rows
    virtual std::string Description();             // 4  "DataReader class <name>\r\n Desc: " + SourceDesc
    virtual void Open() = 0;                       // 5  field names and record count available afterwards
    virtual void Close() = 0;                      // 6  the reader may be opened again
    virtual bool OpenAll();                        // 7  Open; true
    virtual void OpenFirst(std::int64_t rowCount); // 8 Open; the count is a hint only
    virtual void GotoIndex(std::int64_t index) = 0; // 9 1-based; afterwards RecNo == index
    virtual bool HasNext() = 0;                     // 10 true while the reader stands on a row
    virtual void Next() = 0;                        // 11 RecNo + 1
    virtual std::string FieldName(int index) = 0;   // 12 0-based
    virtual std::string Value(int index) = 0;       // 13 value of the current row, unchanged
    virtual std::string FilteredValue(int index);   // 14 the form written to the destination; Value here
    virtual std::int64_t RecordCount() = 0;         // 15 known after Open (an estimate when IsStreamed)
    virtual int FieldCount() = 0;                   // 16
    virtual bool IsStreamed();                      // 17 rows come block by block; RecordCount is no bound
    virtual std::string SourceDesc() = 0;           // 18 one line for logs and the run's status
    virtual std::string BadFileName() = 0;          // 19 full path of this source's bad-record file

    // FilteredValue into the caller's string, so a converter reuses one buffer row after row
    // instead of a new string per value. Readers that can hand out a value without a temporary
    // override it.
    virtual void FilteredValueInto(int index, std::string& out) { out = FilteredValue(index); }
    // The same value without a copy, where the reader holds it as it is written: valid until the
    // reader moves to another row. False when the reader has no such value (use FilteredValueInto).
    virtual bool FilteredValueView(int index, std::string_view& out) { return false; }
    // True when the current row has no value at all in the column (SQL NULL), which is not the
    // same as empty text. Readers whose values are always text answer false.
    virtual bool ValueIsNull(int index) { return false; }
    // True when ValueIsNull is the only NULL of this source: every text is data, so a value that
    // reads "null" or "(null)" is that text, never a NULL marker.
    virtual bool TextsAreData() const { return false; }

    // Statements of the source its syntax reader could not read and skipped (rows that never
    // reached the converter), and the first of their diagnostics, "file:line:col: message".
    // Complete once the rows have been read to the end. 0 and none for sources without syntax.
    virtual std::int64_t SkippedStatements() { return 0; }
    virtual std::vector<std::string> SkipDiagnostics() { return {}; }
    // Warnings of the syntax reader: every statement was read, but text was repaired on the way
    // (bytes that were not valid in the file's character set). Their lines lead SkipDiagnostics.
    virtual std::int64_t ReadWarnings() { return 0; }

    // Name used in Description; concrete readers answer their own class name.
    virtual std::string ClassName() const { return "TDataReader"; }

    void SetHasHeader(bool value) { FHasHeader = value; }

protected:
    bool FHasHeader = false;
    std::int64_t FRecNo = 0;
};

} // namespace quandrel
