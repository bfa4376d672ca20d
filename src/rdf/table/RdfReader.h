#pragma once
// The data reader over one RDF file, in the data mode and class its source options set: rows
// come from the cached file structure, batch by batch for a file that is not loaded whole.
#include "engine/FileReader.h"
#include "rdf/table/RdfFileStruct.h"

#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TRdfReader : public TFileReader {
public:
    TRdfReader() { FHasHeader = true; }
    ~TRdfReader() override;

    std::string DataMode = "S-P-O";
    std::string ClassType;
    TQuadsOptions QuadsOptions; // the Quads mode's options
    std::int64_t RowTotal = 0;
    std::shared_ptr<TRdfFileStruct> FileStruct; // shared with the structure cache
    // The current row's values. While ViewsOnly, they are views into the triple table
    // (CurrentViews), copied into CurrentValues only when a caller wants strings.
    std::vector<std::string> CurrentValues;

    // As TFileReader::SetFileName, except that an empty N-Triples, N-Quads, Turtle or N3 file
    // is accepted: it is a valid document with no statements and reads as 0 rows in every mode.
    // (An empty RDF/XML or JSON file is not a document and stays "The file is empty: ".)
    void SetFileName(const std::string& path);
    void Open() override;
    void Close() override;
    void GotoIndex(std::int64_t index) override;
    bool HasNext() override;
    void Next() override;
    std::int64_t RecordCount() override { return RowTotal; }
    // Known before Open too: a file over the whole-load limit is always read in parts.
    bool IsStreamed() override;
    bool LogFileContent() override { return true; }
    bool NeedLineCount() override { return true; }
    std::string RawValue(int index) override;
    // A value the current row does not have (a relational column its subject has no statement
    // for) is the writer's null marker NullText here, written as NULL; Value gives it as empty
    // text, and IsNullValue tells it apart from an empty literal.
    std::string FilteredValue(int index) override;
    void FilteredValueInto(int index, std::string& out) override;
    bool FilteredValueView(int index, std::string_view& out) override;
    bool IsNullValue(int index);
    static constexpr std::string_view NullText = "(null)";
    // NULL: a Quads part the statement does not have, or a Relational column the subject lacks.
    bool ValueIsNull(int index) override;
    // The Quads rows hold every part of a statement as written; their NULLs are parts it lacks.
    bool TextsAreData() const override { return DataMode == "Quads"; }

private:
    void ReadCurrent();
    // Per field of the current row: it has no value (relational mode only).
    std::vector<char> CurrentNull;
    void ReadNulls();
    const std::vector<std::string>& Values();
    std::vector<std::string_view> CurrentViews;
    bool ViewsOnly = false;
    std::uint64_t ViewGeneration = 0;
    std::uint32_t NullMask = 0; // the current row's NULL columns

public:
    // The syntax loader's diagnostics for this file.
    std::int64_t SkippedStatements() override;
    std::vector<std::string> SkipDiagnostics() override;
    std::int64_t ReadWarnings() override;
    std::string ClassName() const override { return "TRdfReader"; }
};

} // namespace quandrel
