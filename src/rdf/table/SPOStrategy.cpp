/*
 * Serves the S-P-O view's rows in one of two ways. With Table set, OpenRows walks the triple
 * table's rows directly by the index Pos. Otherwise it steps an SQL statement over t_spo in rowid
 * order. OpenRows chooses the way and records it in DirectOpen; the move and read methods follow
 * whichever way is open, and HasRow tells whether a current row exists.
 */
#include "rdf/table/SPOStrategy.h"

#include "rdf/syntax/RdfUtil.h"
#include "rdf/store/TripleTable.h"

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
    // Ends any earlier pass first, so a statement left open from before is closed before a new one
    // starts or the direct path takes over.
    CloseRows();
    if (Table) {
        DirectOpen = true;
        Pos = 0;
        HasRow = Pos < Table->RowCount();
        return;
    }
    Rows = Query.Prepare("select " + ColumnList() + " from t_spo order by rowid");
    HasRow = Rows.Step();
}

void TSPOStrategy::CloseRows() {
    Rows.Close();
    DirectOpen = false;
    HasRow = false;
}

void TSPOStrategy::MoveNextRow() {
    if (DirectOpen) {
        // Pos advances only while a row is current, so once the end is reached, further calls
        // leave Pos at RowCount and do nothing.
        if (HasRow) HasRow = ++Pos < Table->RowCount();
        return;
    }
    if (HasRow) HasRow = Rows.Step();
}

void TSPOStrategy::MoveFirstRow() {
    // Reopening the direct path sets Pos back to 0, which is all a rewind needs there.
    if (DirectOpen) return OpenRows();
    if (!Rows.IsOpen()) return OpenRows();
    Rows.Reset();
    HasRow = Rows.Step();
}

bool TSPOStrategy::ReadRowViews(std::vector<std::string_view>& row) {
    // False tells the caller that views are not offered on the SQL path, so it must read through
    // ReadRow instead.
    if (!DirectOpen) return false;
    if (!HasRow) {
        row.clear();
        return true;
    }
    // Four columns for N-Quads (subject, predicate, object, graph_name) and three otherwise, the
    // same as ColumnList gives.
    const int n = FormatName == "nquads" ? 4 : 3;
    row.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        row[static_cast<size_t>(i)] = Table->Value(Pos, i);
    return true;
}

void TSPOStrategy::ReadRow(std::vector<std::string>& row) {
    if (!HasRow) {
        row.clear();
        return;
    }
    if (DirectOpen) {
        // subject, predicate, object[, graph_name]: the table's first columns, in that order.
        const int n = FormatName == "nquads" ? 4 : 3;
        row.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            row[static_cast<size_t>(i)].assign(Table->Value(Pos, i));
        return;
    }
    const int n = Rows.ColumnCount();
    row.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        row[static_cast<size_t>(i)].assign(Rows.ColumnText(i));
}

} // namespace quandrel
