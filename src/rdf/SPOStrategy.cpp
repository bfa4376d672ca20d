/*
 * Presents t_spo as it stands: one row per triple, with graph_name added only for the "nquads"
 * format. Columns, the preview and the cursor all read the same ColumnList in rowid order, so they
 * agree on columns and order. OpenRows must come before MoveNextRow and ReadRow.
 */
#include "rdf/SPOStrategy.h"

#include "rdf/RdfUtil.h"

namespace quandrel {

std::string TSPOStrategy::ColumnList() const {
    return FormatName == "nquads" ? "subject,predicate,object,graph_name" : "subject,predicate,object";
}

void TSPOStrategy::BuildColumns() {
    SplitText(ColumnList(), ",", Columns);
}

std::int64_t TSPOStrategy::CountRows() {
    return Query.QueryInt64("select count(1) from t_spo");
}

void TSPOStrategy::LoadPreview(std::int64_t limit) {
    PreviewRows.clear();
    // SQLite treats a negative limit as no limit, so a negative value previews every triple.
    auto st = Query.Prepare("select " + ColumnList() + " from t_spo order by rowid limit ?1");
    st.Bind(1, limit);
    while (st.Step()) {
        std::vector<std::string> row;
        for (int i = 0; i < st.ColumnCount(); ++i)
            row.emplace_back(st.ColumnText(i));
        PreviewRows.push_back(std::move(row));
    }
}

void TSPOStrategy::OpenRows() {
    CloseRows();
    Rows = Query.Prepare("select " + ColumnList() + " from t_spo order by rowid");
    HasRow = Rows.Step();
}

void TSPOStrategy::CloseRows() {
    Rows.Close();
    HasRow = false;
}

void TSPOStrategy::MoveNextRow() {
    if (HasRow) HasRow = Rows.Step();
}

void TSPOStrategy::MoveFirstRow() {
    // An open statement is reset and stepped again rather than prepared anew.
    if (!Rows.IsOpen()) return OpenRows();
    Rows.Reset();
    HasRow = Rows.Step();
}

void TSPOStrategy::ReadRow(std::vector<std::string>& row) {
    if (!HasRow) {
        row.clear();
        return;
    }
    const int n = Rows.ColumnCount();
    row.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        row[static_cast<size_t>(i)].assign(Rows.ColumnText(i));
}

} // namespace quandrel
