/*
 * Feeds a table view from a list-based model. SetData replaces the column names and a row-limited
 * copy of the rows in one reset. The model reports one column more than the names, with the
 * 1-based row number in column 0. FillPreviewGrid reuses the grid's model or installs one, then
 * sizes each column from its heading and its values.
 */
#include "wizard/PreviewGrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

namespace quandrel {

void TPreviewTableModel::SetData(const std::vector<std::string>& names,
                                 const std::vector<std::vector<std::string>>& rows, long long limit) {
    beginResetModel();
    FNames = names;
    // A negative limit keeps every row. Otherwise the limit caps the count: with limit 100 and 250
    // rows, n is 100.
    const std::size_t n = limit < 0 ? rows.size() : std::min<std::size_t>(rows.size(), limit);
    FRows.assign(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n));
    endResetModel();
}

int TPreviewTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no item has children.
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TPreviewTableModel::columnCount(const QModelIndex& parent) const {
    // With no names there are no columns at all, even if rows were given, so an empty preview
    // shows nothing.
    return parent.isValid() || FNames.empty() ? 0 : static_cast<int>(FNames.size()) + 1;
}

QString TPreviewTableModel::Cell(int row, int column) const {
    // Out-of-range rows and cells past a short row's end both give an empty string instead of
    // failing.
    if (row < 0 || row >= static_cast<int>(FRows.size())) return {};
    const auto& r = FRows[row];
    return column >= 0 && column < static_cast<int>(r.size()) ? QString::fromStdString(r[column]) : QString();
}

QVariant TPreviewTableModel::data(const QModelIndex& index, int role) const {
    // Tooltips show the same text as the cell, so truncated values can be read in full.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    // Rows are numbered from 1, and data columns are shifted by one to make room.
    if (index.column() == 0) return index.row() + 1;
    return Cell(index.row(), index.column() - 1);
}

QVariant TPreviewTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return {};
    // The row-number column has a blank heading.
    if (section == 0) return QString();
    return section - 1 < static_cast<int>(FNames.size()) ? QString::fromStdString(FNames[section - 1])
                                                         : QString();
}

void FillPreviewGrid(QTableView* grid, const std::vector<std::string>& names,
                     const std::vector<std::vector<std::string>>& rows, long long limit) {
    auto* model = qobject_cast<TPreviewTableModel*>(grid->model());
    // The model is created with the grid as parent, so it lives as long as the grid. Later calls
    // reuse it.
    if (!model) {
        model = new TPreviewTableModel(grid);
        grid->setModel(model);
    }
    model->SetData(names, rows, limit);
    // A heading sets its column's width; a value widens it, up to 300 pixels.
    const QFontMetrics fm(grid->font());
    const QFontMetrics hm(grid->horizontalHeader()->font());
    grid->setWordWrap(false);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    if (!names.empty())
        grid->setColumnWidth(0, fm.horizontalAdvance(QString::number(model->Rows().size())) + 16);
    for (std::size_t c = 0; c < names.size(); ++c) {
        // Starts at the heading's width plus 16, or 64 pixels for a blank heading.
        int width = names[c].empty() ? 64 : hm.horizontalAdvance(QString::fromStdString(names[c])) + 16;
        for (const auto& r : model->Rows()) {
            // Scanning stops once 300 is reached. A 500-pixel value makes the width 510, the loop
            // breaks, and the column is set to 300.
            if (width >= 300) break;
            if (c < r.size())
                width = std::max(width, fm.horizontalAdvance(QString::fromStdString(r[c])) + 10);
        }
        grid->setColumnWidth(static_cast<int>(c) + 1, std::min(width, 300));
    }
}

} // namespace quandrel
