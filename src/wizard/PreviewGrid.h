#pragma once
// A read-only grid of rows under named columns with the row number in front, as the source page's
// preview shows them. The rows are held by the model and painted as the view asks for them.
#include <QAbstractTableModel>
#include <string>
#include <vector>

class QTableView;

namespace quandrel {

class TPreviewTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Column 0 is the row number; columns 1.. the names. At most limit rows (all when < 0).
    void SetData(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& rows,
                 long long limit);
    void Clear() { SetData({}, {}, 0); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<std::string>& Names() const { return FNames; }
    const std::vector<std::vector<std::string>>& Rows() const { return FRows; }
    QString Cell(int row, int column) const; // row and column of the data, from 0

private:
    std::vector<std::string> FNames;
    std::vector<std::vector<std::string>> FRows;
};

// Fills the grid's model and sizes the columns: a heading's width is its length in average
// characters plus 5 pixels; a value widens its column up to 300 pixels.
void FillPreviewGrid(QTableView* grid, const std::vector<std::string>& names,
                     const std::vector<std::vector<std::string>>& rows, long long limit);

} // namespace quandrel
