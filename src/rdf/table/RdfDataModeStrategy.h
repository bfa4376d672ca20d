#pragma once
// How the triples of t_spo reach the rest of the system as rows of named columns. A strategy
// builds its column list, counts its rows, fills a preview and keeps one open cursor over its
// rows, which the file structure reads from. Every statement is prepared with bound values.
#include "rdf/store/SqliteStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quandrel {

using TPreviewRows = std::vector<std::vector<std::string>>;

class TRdfDataModeStrategy {
public:
    // The lists and the store belong to the file structure and are shared with it.
    TRdfDataModeStrategy(TSqliteStore& query, std::vector<std::string>& columns, TPreviewRows& previewRows)
        : Columns(columns), PreviewRows(previewRows), Query(query) {}
    virtual ~TRdfDataModeStrategy() = default;
    TRdfDataModeStrategy(const TRdfDataModeStrategy&) = delete;
    TRdfDataModeStrategy& operator=(const TRdfDataModeStrategy&) = delete;

    std::string FormatName;
    std::vector<std::string>& Columns;
    TPreviewRows& PreviewRows;
    TSqliteStore& Query; // the store t_spo lives in

    virtual void BuildColumns() = 0;
    virtual std::int64_t CountRows() = 0;
    virtual void LoadPreview(std::int64_t limit) = 0;
    // Opens the cursor on the mode's rows, standing on the first row.
    virtual void OpenRows() = 0;
    virtual void CloseRows() = 0;

    // The open cursor.
    virtual bool RowsEof() const = 0;
    virtual void MoveNextRow() = 0;
    virtual void MoveFirstRow() = 0;
    // Empties the list and adds the current row's columns as text, in order.
    virtual void ReadRow(std::vector<std::string>& row) = 0;
    // The same as views into the triple table, valid until its Generation changes; false when
    // the mode's rows are not held there as they are.
    virtual bool ReadRowViews(std::vector<std::string_view>& row) { return false; }
    // The current row's columns that are NULL rather than text, bit i for column i.
    virtual std::uint32_t RowNullMask() const { return 0; }
};

} // namespace quandrel
