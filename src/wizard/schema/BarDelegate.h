#pragma once
// Paints a cell's share (kBarShareRole, 0..1) as a bar behind its text: the subject counts of the
// classes and the coverage of the predicates read as a chart without leaving the grid.
#include <QStyledItemDelegate>

namespace quandrel {

class TBarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace quandrel
