#pragma once
// A data reader over one local file: the file's own fields (FieldNames, filled by the concrete
// reader on Open), optionally followed by a "FileName" field, the bad-record file name, and the
// once-per-process description of the file in the debug log.
#include "engine/DataReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quandrel {

class TFileReader : public TDataReader {
public:
    bool FileNameAsColumn = false; // one more field "FileName" after the source's own fields
    bool WithoutFileExt = false;   // ... holding the bare name without its extension
    std::int64_t LineCount = 0;    // text lines of the file, when NeedLineCount
    std::string FilePath;
    std::vector<std::string> FieldNames; // the source's own fields, in order

    // Slots 20..22, after the 19 of the contract.
    virtual bool LogFileContent() { return false; } // 20 the file's opening lines go to the debug log
    virtual bool NeedLineCount() { return false; }  // 21 SetFileName counts the file's lines
    virtual std::string RawValue(int index) = 0;    // 22 the source's own field `index`, current row

    // Checks and stores the file: "Can not find file: " / "The file is empty: " + path.
    void SetFileName(const std::string& path);
    // Describes the file in the debug log, at most once per path per process.
    void LogFileInfo();

    std::string FieldName(int index) override;
    std::string Value(int index) override;
    int FieldCount() override;
    std::string SourceDesc() override;
    std::string BadFileName() override;
    std::string ClassName() const override { return "TFileReader"; }

    // The value of the "FileName" field for this reader's file.
    std::string FileNameValue() const;
};

// Shared by every reader and by the RDF file structure, which logs a file when it loads it:
// writes the path, the size in words, the line count (lineCount >= 0) and, when withContent,
// a preview of the text. Returns false when the path was described before in this process.
bool LogFileDescription(const std::string& path, std::int64_t lineCount, bool withContent);

// The bad-record file of a source: same folder and name + "_bad", ".csv" for .txt/.xls/.xlsx
// sources (exact case) and ".txt" for every other.
std::string BadFileNameOf(const std::string& path);

// Number of text lines of a file, from the process-wide line-count cache.
std::int64_t CountFileLines(const std::string& path);

} // namespace quandrel
