#pragma once
// The result grid: record numbers beside the rows, and a choice of what "Copy" takes: a column
// (a click on its title), a row (a click on its number), a cell, or everything (the corner).
#include <QString>
#include <QTableView>

namespace quandrel {

class TCursorModel;
class TPanDBGrid;

class TDBGridSelectOptions {
public:
    explicit TDBGridSelectOptions(TPanDBGrid* grid) : Grid(grid) {}
    // 0 nothing chosen, 1 column, 2 row, 3 cell, 4 all.
    int Mode = 0;
    int ColumnIndex = -1;
    int RowIndex = -1;

    void SelectColumn(int column);
    void SelectRow(int recordNumber);
    void SelectCell(int column, int row);
    void SelectAll();
    // The text Copy puts on the clipboard for the rows the model holds; empty (nothing to copy)
    // with no choice or no rows. CR LF ends lines, TAB separates values.
    QString CopyText(const TCursorModel& model, int currentRow) const;

private:
    TPanDBGrid* Grid;
};

class TPanDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TPanDBGrid(QWidget* parent = nullptr);
    TCursorModel* CursorModel() const;
    TDBGridSelectOptions& SelectOptions() { return Options; }
    // Copies according to the choice; a column or everything first reads the remaining rows.
    // False when nothing was copied (no choice, no rows).
    bool CopySelection();
    // Every column wider than 200 pixels narrowed to 200.
    void NarrowWideColumns();
    void selectAll() override;
    void setModel(QAbstractItemModel* model) override;
    // Width of the record-number column in pixels: starts at 30 and only grows, to
    // (digits of the highest number) x (font size in points) + 11.
    int IndicatorWidth() const { return Indicator; }

private:
    TDBGridSelectOptions Options{this};
    int Indicator = 30;
    void UpdateIndicatorWidth();
};

} // namespace quandrel
