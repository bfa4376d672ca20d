/*
 * Shows a TCursorModel in a grid, while TDBGridSelectOptions records what Copy should take. Clicks
 * on a column title, a record number, a cell or the corner set Mode. CopySelection turns that
 * choice into clipboard text through CopyText, and when a column or everything is chosen it first
 * reads the rest of the result. The record-number column widens as rows arrive.
 */
#include "sqlwindow/PanDBGrid.h"

#include "sqlwindow/CursorModel.h"

#include "gui/BackgroundJob.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QHeaderView>

namespace quandrel {

void TDBGridSelectOptions::SelectColumn(int column) {
    Mode = 1;
    ColumnIndex = column;
    RowIndex = -1;
    Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    Grid->selectColumn(column);
}

void TDBGridSelectOptions::SelectRow(int recordNumber) {
    Mode = 2;
    ColumnIndex = -1;
    RowIndex = recordNumber;
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Record numbers start at 1, so record 5 is view row 4.
    Grid->selectRow(recordNumber - 1);
    // Switches back to single items, so the next click picks a cell rather than a row.
    Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
}

// Only records the choice; the view's own selection is left as the click made it.
void TDBGridSelectOptions::SelectCell(int column, int row) {
    Mode = 3;
    ColumnIndex = column;
    RowIndex = row;
}

void TDBGridSelectOptions::SelectAll() {
    // A second select-all changes nothing.
    if (Mode == 4) return;
    Mode = 4;
    ColumnIndex = -1;
    RowIndex = -1;
}

QString TDBGridSelectOptions::CopyText(const TCursorModel& model, int currentRow) const {
    const int rows = model.rowCount();
    const int cols = model.columnCount();
    if (rows == 0 || Mode == 0) return {};
    QString out;
    auto rowText = [&](int r) {
        QStringList values;
        for (int c = 0; c < cols; ++c)
            values << model.CellText(r, c);
        return values.join('\t');
    };
    switch (Mode) {
    case 1:
        if (ColumnIndex < 0 || ColumnIndex >= cols) return {};
        out = model.ColumnName(ColumnIndex) + "\r\n";
        for (int r = 0; r < rows; ++r)
            out += model.CellText(r, ColumnIndex) + "\r\n";
        break;
    case 2:
        // Row and cell copies use the current row, or row 0 when there is none, and end with no
        // line break.
        out = rowText(currentRow < 0 ? 0 : currentRow);
        break;
    case 3:
        out = model.CellText(currentRow < 0 ? 0 : currentRow, ColumnIndex);
        break;
    case 4: {
        QStringList labels;
        for (int c = 0; c < cols; ++c)
            labels << model.ColumnName(c);
        // Example: columns a and b with rows (1, x) and (2, NULL) give "a TAB b", then "1 TAB x",
        // then "2 TAB" with nothing after it, each line ending in CR LF.
        out = labels.join('\t') + "\r\n";
        for (int r = 0; r < rows; ++r)
            out += rowText(r) + "\r\n";
        break;
    }
    default:
        return {};
    }
    return out;
}

TPanDBGrid::TPanDBGrid(QWidget* parent) : QTableView(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(true);
    verticalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        if (model()) Options.SelectColumn(c);
    });
    connect(verticalHeader(), &QHeaderView::sectionClicked, this, [this](int r) {
        // Header sections count from 0, record numbers from 1.
        if (model()) Options.SelectRow(r + 1);
    });
    connect(this, &QTableView::clicked, this,
            [this](const QModelIndex& i) { Options.SelectCell(i.column(), i.row()); });
}

void TPanDBGrid::setModel(QAbstractItemModel* m) {
    QTableView::setModel(m);
    if (!m) return;
    connect(m, &QAbstractItemModel::rowsInserted, this, &TPanDBGrid::UpdateIndicatorWidth);
    connect(m, &QAbstractItemModel::modelReset, this, &TPanDBGrid::UpdateIndicatorWidth);
    UpdateIndicatorWidth();
}

void TPanDBGrid::UpdateIndicatorWidth() {
    const int rows = model() ? model()->rowCount() : 0;
    const int digits = QString::number(std::max(rows, 1)).size();
    const int points = std::max(1, QFontInfo(font()).pointSize());
    // Example: 1234 rows at 9 points give 4 × 9 + 11 = 47 pixels; the width never shrinks back.
    Indicator = std::max(Indicator, digits * points + 11);
    verticalHeader()->setMinimumWidth(Indicator);
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

TCursorModel* TPanDBGrid::CursorModel() const {
    return qobject_cast<TCursorModel*>(model());
}

void TPanDBGrid::selectAll() {
    QTableView::selectAll();
    if (model()) Options.SelectAll();
}

bool TPanDBGrid::CopySelection() {
    TCursorModel* m = CursorModel();
    if (!m || m->rowCount() == 0 || Options.Mode == 0) return false;
    if (Options.Mode == 1 || Options.Mode == 4) {
        // The whole result, not only the rows read so far.
        WaitUntilDone([m](std::function<void()> done) { m->FetchAll([done](const QString&) { done(); }); },
                      {false, false});
    }
    // With no current cell, a row copy uses the chosen record, RowIndex − 1.
    const int current =
        currentIndex().isValid() ? currentIndex().row() : (Options.Mode == 2 ? Options.RowIndex - 1 : 0);
    const QString text = Options.CopyText(*m, current);
    // A row or a cell whose text is empty, such as a NULL cell, still goes to the clipboard as
    // empty text.
    if (text.isEmpty() && Options.Mode != 3 && Options.Mode != 2) return false;
    QApplication::clipboard()->setText(text);
    return true;
}

void TPanDBGrid::NarrowWideColumns() {
    if (!model()) return;
    // Columns are first fitted to their contents, then capped.
    resizeColumnsToContents();
    for (int c = 0; c < model()->columnCount(); ++c)
        if (columnWidth(c) > 200) setColumnWidth(c, 200);
}

} // namespace quandrel
