#include "wizard/schema/BarDelegate.h"

#include "wizard/schema/ProfileModels.h"

#include <QApplication>
#include <QPainter>

namespace quandrel {

void TBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const double share = std::clamp(index.data(kBarShareRole).toDouble(), 0.0, 1.0);
    const QRect area = option.rect.adjusted(3, 3, -3, -3);
    painter->save();
    if (share > 0.0) {
        QRect bar = area;
        // A share above nothing stays visible as a sliver.
        bar.setWidth(std::max(2, static_cast<int>(area.width() * share + 0.5)));
        const bool selected = option.state & QStyle::State_Selected;
        QColor fill = selected ? QColor(255, 255, 255, 110) : QColor(120, 170, 230);
        painter->fillRect(bar, fill);
    }
    // The number over the bar, in the cell's text colour (dark on the light bar).
    painter->setPen(opt.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                            : QPalette::Text));
    painter->drawText(area.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter->restore();
}

QSize TBarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Room for a bar that can be read next to the number.
    s.setWidth(std::max(s.width() + 60, 140));
    return s;
}

} // namespace quandrel
