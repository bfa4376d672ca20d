/*
 * Makes a form's default "&Close" button; a click closes the MDI subwindow holding the form, or
 * the form itself when it has no such parent.
 */
#include "sqlwindow/CloseButton.h"

#include <QPushButton>

namespace quandrel {

QPushButton* NewCloseButton(QWidget* form) {
    auto* button = new QPushButton("&Close", form);
    button->setObjectName("btnClose");
    button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, form, [form] {
        // Inside an MDI area the form's parent is the subwindow, so that is what gets closed.
        if (auto* w = form->parentWidget(); w && w->inherits("QMdiSubWindow"))
            w->close();
        else
            form->close();
    });
    return button;
}

} // namespace quandrel
