/*
 * A combo-box cell editor whose entries come from the owner's callback for each cell. The editor
 * opens on the cell's current text, and on commit the combo's current text is written back to the
 * model in the edit role.
 */
#include "wizard/ComboDelegate.h"

#include <QComboBox>

namespace quandrel {

QWidget* TComboDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex& index) const {
    auto* combo = new QComboBox(parent);
    combo->setObjectName("cbbCellEditor");
    combo->setEditable(Editable);
    // Items is called each time an editor is created, so entries can differ per cell and follow
    // changes in the model.
    combo->addItems(Items(index));
    // The column header becomes the editor's accessible name.
    combo->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
    return combo;
}

void TComboDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    // Only an exact, case-sensitive entry is selected. An editable combo shows an unmatched value
    // as typed text; a fixed list selects nothing rather than showing the value as one of its
    // entries.
    const int i = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        combo->setCurrentIndex(i);
    else if (Editable)
        combo->setEditText(text);
    else
        combo->setCurrentIndex(-1);
}

void TComboDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
    // currentText is the typed text for an editable combo and the selected entry otherwise.
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

} // namespace quandrel
