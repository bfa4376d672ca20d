/*
 * Builds the information dialog: one read-only tab holding the target's DatabaseInfoText, taken
 * once at construction, plus Copy and Close buttons.
 */
#include "mainwindow/DBInfoDlg.h"

#include "session/DBObjectFactory.h"
#include "postgres/logon/DBLogon.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quandrel {

QString DatabaseInfoText(TDBObjectFactory* target) {
    // No factory or a closed connection gives an empty text, so the dialog then shows an empty
    // page.
    if (!target || !target->IsConnected()) return {};
    return "[Target DB]\nDB Type: " + QString::fromStdString(target->GetLogon()->DBTypeName) +
           "\nVersion: " + QString::fromStdString(target->ServerVersionText()) + "\n\n";
}

TDBInfoDlg::TDBInfoDlg(TDBObjectFactory* target, QWidget* parent) : QDialog(parent) {
    setObjectName("DBInfoDlg");
    setWindowTitle("Database Information");
    auto* pages = new QTabWidget(this);
    pages->setObjectName("pgcInfo");
    memInfo = new QPlainTextEdit(this);
    memInfo->setObjectName("memInfo");
    memInfo->setReadOnly(true);
    memInfo->setAccessibleName("Database information");
    // Tab moves focus on to the buttons instead of being typed into the read-only text.
    memInfo->setTabChangesFocus(true);
    pages->addTab(memInfo, " Info");
    memHide = new QPlainTextEdit(this);
    memHide->setObjectName("memHide");
    memHide->hide();
    btnClose = new QPushButton("&Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setDefault(true);
    btnCopy = new QPushButton("C&opy", this);
    btnCopy->setObjectName("btnCopy");
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCopy, &QPushButton::clicked, this, &TDBInfoDlg::Copy);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(buttons);
    setTabOrder(memInfo, btnCopy);
    setTabOrder(btnCopy, btnClose);
    memInfo->setPlainText(DatabaseInfoText(target));
    // About 60 average characters wide and 14 text lines high, scaled with the dialog's font.
    resize(fontMetrics().averageCharWidth() * 60, fontMetrics().height() * 14);
}

void TDBInfoDlg::Copy() {
    // Copies through the hidden memHide: the whole text is selected and copied there, while
    // memInfo keeps whatever part the user had selected.
    memHide->setPlainText(memInfo->toPlainText());
    memHide->selectAll();
    memHide->copy();
}

} // namespace quandrel
