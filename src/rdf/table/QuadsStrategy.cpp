/*
 * Exposes the triple table's rows one to one. Each row position becomes a TQuadsRow built from
 * five stored columns, and a cursor made of Pos and HasRow walks positions 0 up to RowCount.
 * OpenRows must come before reading, and once HasRow is false the cursor stays at the end until
 * reopened.
 */
#include "rdf/table/QuadsStrategy.h"

#include "rdf/store/TripleTable.h"

namespace quandrel {

void TQuadsStrategy::BuildColumns() {
    Columns.clear();
    for (int c = 0; c < TQuadsRow::ColumnCount; ++c)
        Columns.emplace_back(TQuadsRow::ColumnName(c));
}

std::int64_t TQuadsStrategy::CountRows() {
    return Table.RowCount();
}

TQuadsRow TQuadsStrategy::Row(std::int64_t pos) const {
    TQuadsRow r;
    r.From(Table.Value(pos, TTripleTable::colSubject), Table.Value(pos, TTripleTable::colPredicate),
           Table.Value(pos, TTripleTable::colObject), Table.Value(pos, TTripleTable::colGraphName),
           Table.Value(pos, TTripleTable::colObjectDatatype));
    return r;
}

void TQuadsStrategy::LoadPreview(std::int64_t limit) {
    PreviewRows.clear();
    // Stops at the smaller of limit and the row count; a limit of 0 gives an empty preview.
    for (std::int64_t i = 0; i < Table.RowCount() && i < limit; ++i) {
        const TQuadsRow r = Row(i);
        PreviewRows.emplace_back(std::begin(r.Values), std::end(r.Values));
    }
}

void TQuadsStrategy::OpenRows() {
    Pos = 0;
    // An empty table opens already at the end.
    HasRow = Pos < Table.RowCount();
}

void TQuadsStrategy::MoveNextRow() {
    // With 3 rows at Pos 2, Pos becomes 3 and HasRow false; later calls leave Pos unchanged.
    if (HasRow) HasRow = ++Pos < Table.RowCount();
}

bool TQuadsStrategy::ReadRowViews(std::vector<std::string_view>& row) {
    // At the end the row is emptied and true is still returned.
    if (!HasRow) {
        row.clear();
        return true;
    }
    const TQuadsRow r = Row(Pos);
    row.assign(std::begin(r.Values), std::end(r.Values));
    return true;
}

void TQuadsStrategy::ReadRow(std::vector<std::string>& row) {
    if (!HasRow) {
        row.clear();
        return;
    }
    const TQuadsRow r = Row(Pos);
    // Resized rather than cleared, so the existing strings keep their buffers for assign.
    row.resize(TQuadsRow::ColumnCount);
    for (int c = 0; c < TQuadsRow::ColumnCount; ++c)
        row[static_cast<std::size_t>(c)].assign(r.Values[c]);
}

// Gives 0 when the cursor is at the end.
std::uint32_t TQuadsStrategy::RowNullMask() const {
    // Read for every row before its values: only the two columns that decide it.
    return HasRow ? TQuadsRow::NullMaskOf(Table.Value(Pos, TTripleTable::colGraphName),
                                          Table.Value(Pos, TTripleTable::colObjectDatatype))
                  : 0;
}

} // namespace quandrel
