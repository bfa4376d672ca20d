#pragma once
// A grid cell edited in a drop-down list whose entries the owner supplies per cell.
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>

namespace quandrel {

class TComboDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TComboDelegate(QObject* parent, std::function<QStringList(const QModelIndex&)> items, bool editable)
        : QStyledItemDelegate(parent), Items(std::move(items)), Editable(editable) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    std::function<QStringList(const QModelIndex&)> Items;
    bool Editable;
};

} // namespace quandrel
