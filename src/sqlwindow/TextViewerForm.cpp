/*
 * A fixed-size dialog around one read-only, unwrapped, monospaced text box with a Close button.
 * SetText and Text fill and read the box. ShowText fills it and then blocks in exec until the
 * dialog is closed.
 */
#include "sqlwindow/TextViewerForm.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quandrel {

TTextViewerForm::TTextViewerForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TextViewerForm");
    setWindowTitle("Text");
    resize(584, 362);
    auto* layout = new QVBoxLayout(this);
    memLog = new QPlainTextEdit(this);
    memLog->setObjectName("memLog");
    memLog->setReadOnly(true);
    // Without wrapping, each long line stays on one row and is scrolled sideways.
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memLog->setAccessibleName("Text");
    layout->addWidget(memLog);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName("btnClose");
    // Close is wired to reject, so exec returns Rejected when the dialog is closed this way.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TTextViewerForm::SetText(const QString& text) {
    memLog->setPlainText(text);
}
QString TTextViewerForm::Text() const {
    return memLog->toPlainText();
}

void TTextViewerForm::ShowText(const QString& text) {
    SetText(text);
    exec();
}

} // namespace quandrel
