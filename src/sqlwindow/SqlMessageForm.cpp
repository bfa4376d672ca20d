/*
 * Builds the "Sql Message" dialog: a word-wrapped, mouse-selectable message label above a
 * read-only SQL editor, with a Close button that accepts the dialog. SetMessage records the error
 * flag and colours the label; SetSql and the getters pass text straight to and from the two
 * controls.
 */
#include "sqlwindow/SqlMessageForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

namespace quandrel {

TSqlMessageForm::TSqlMessageForm(QWidget* parent) : QDialog(parent) {
    setObjectName("SqlMessageForm");
    setWindowTitle("Sql Message");
    resize(511, 331);
    auto* root = new QVBoxLayout(this);
    txtMessage = new QLabel(this);
    txtMessage->setObjectName("txtMessage");
    txtMessage->setWordWrap(true);
    txtMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    root->addWidget(txtMessage);
    edtSql = new QsciScintilla(this);
    edtSql->setObjectName("edtSql");
    edtSql->setAccessibleName("SQL text");
    auto* lexer = new QsciLexerSQL(edtSql);
    QFont mono("Courier New");
    mono.setStyleHint(QFont::Monospace);
    // Styles 0 to 31 all get the monospace font, so highlighted SQL keeps one character width.
    for (int style = 0; style < 32; ++style)
        lexer->setFont(mono, style);
    edtSql->setLexer(lexer);
    edtSql->setUtf8(true);
    edtSql->setReadOnly(true);
    root->addWidget(edtSql, 1);
    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    btnClose = new QPushButton("&Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setDefault(true);
    // Close accepts rather than rejects, so a modal exec() reports Accepted.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(btnClose);
    root->addLayout(bottom);
    setTabOrder(edtSql, btnClose);
}

void TSqlMessageForm::SetMessage(const QString& text, bool isError) {
    IsError = isError;
    txtMessage->setText(text);
    // Only WindowText is changed on a copy of the label's palette, so its other roles stay as they
    // were.
    QPalette p = txtMessage->palette();
    p.setColor(QPalette::WindowText, isError ? QColor(Qt::red) : QColor(Qt::black));
    txtMessage->setPalette(p);
}

void TSqlMessageForm::SetSql(const QString& text) {
    edtSql->setText(text);
}
QString TSqlMessageForm::Message() const {
    return txtMessage->text();
}
QString TSqlMessageForm::Sql() const {
    return edtSql->text();
}

} // namespace quandrel
