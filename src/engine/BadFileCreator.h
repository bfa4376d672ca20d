#pragma once
// The bad-record file of one item: a UTF-8 CSV beside the source holding the rows that could not
// be written, in their source form, so the user can correct them and load them again. It is named
// after the source and the target table ("library_books_bad.txt"), so a run only ever replaces or
// deletes the file of its own source and table, never one another load left beside the source.
#include "engine/TxtWriter.h"

#include <memory>
#include <string>

namespace quandrel {

class TDataReader;

class TBadFileCreator {
public:
    TBadFileCreator();
    ~TBadFileCreator();
    // The target (a table's name) the next items write to; part of the file's name.
    void SetTargetName(const std::string& name) { TargetName = name; }
    // Prepares for a new item; the file is created only when the first bad row comes.
    void StartCreate(TDataReader* reader);
    void ForgetBadRows() { BadRowsWritten = false; }
    // Copies the reader's current row (its unchanged values) into the file.
    // A row that cannot be saved (full disk, no folder to write to) raises EWriteAborted: the
    // rejected rows would otherwise be lost without a trace, so the item ends there.
    void WriteRow();
    // Appends a block of lines (the failed rows of a batch the writer reports); raises as WriteRow.
    void AppendText(const std::string& text);
    // Closes the file of an item that ended normally; raises EWriteAborted when it cannot.
    void Finish();
    // Closes the file (errors only logged), and deletes it when no bad row was written.
    void EndCreate();

    const std::string& GetPath() const { return Path; }
    bool HasBadRows() const { return BadRowsWritten; }

private:
    bool EnsureOpen();
    TDataReader* Reader = nullptr;
    std::string TargetName;
    std::string Path;
    bool Opened = false;
    bool BadRowsWritten = false;
    int FieldCount = 0;
    std::unique_ptr<TTxtWriter> Writer;
};

// The reader's bad-record file name with the target's name before its "_bad" ending
// ("/d/library_bad.txt" + "books" gives "/d/library_books_bad.txt"); characters a file name cannot
// hold become "_". The name as it is when the target is empty.
std::string BadFileNameFor(const std::string& readerBadFile, const std::string& target);

} // namespace quandrel
