#pragma once
// The summary page's preview (grdPreview): the source's sample rows under the destination fields
// they go to. Row 0 holds the headings, column 0 the row numbers; a source column that is not taken
// keeps its place at width 0, so the columns stay where the source has them.
#include <string>
#include <vector>

class QTableWidget;

namespace quandrel {

class TSourceOptions;

struct TSummaryPreviewLayout {
    // Per grid column (column 0 is the row number, column c + 1 the source column c).
    std::vector<std::string> Headings;
    std::vector<bool> Hidden;
    // Per sample row: the source values (without the row number).
    std::vector<std::vector<std::string>> Rows;
};

// The headings follow the field map: a taken source column shows the destination field at its
// position among the taken columns (fields holds one per taken column, in that order); columns
// not taken, and taken ones beyond the fields, stay empty. At most 10 rows.
TSummaryPreviewLayout SummaryPreviewLayout(const TSourceOptions& source,
                                           const std::vector<std::string>& fields);

// Fills the grid. Column 0 is 20 wide; the others grow to the font's size times the length of their
// widest text, but no wider than 200; hidden columns are 0 wide.
void FillSummaryPreview(QTableWidget* grid, const TSummaryPreviewLayout& layout);

} // namespace quandrel
