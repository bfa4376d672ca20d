/*
 * Asks for a new tab caption. Execute fills the edit with the current caption, runs the dialog
 * modally and reports OK versus Cancel, and NewName then returns the edit's text.
 */
#include "mainwindow/TabRenameDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quandrel {

TTabRenameDlg::TTabRenameDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("TabRenameDlg");
    setWindowTitle("Rename Tab Name");
    lblCurrentName = new QLabel("Current Tab name: ", this);
    lblCurrentName->setObjectName("lblCurrentName");
    // Plain text format, so a caption that contains markup is shown literally.
    lblCurrentName->setTextFormat(Qt::PlainText);
    auto* lblNewName = new QLabel("&New Tab name:", this);
    lblNewName->setObjectName("lblNewName");
    edtNewName = new QLineEdit(this);
    edtNewName->setObjectName("edtNewName");
    edtNewName->setAccessibleName("New Tab name");
    // Wide enough for about 40 average characters of the dialog's font.
    edtNewName->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    lblNewName->setBuddy(edtNewName);
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(lblNewName, edtNewName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblCurrentName);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setTabOrder(edtNewName, btnOK);
    setTabOrder(btnOK, btnCancel);
}

bool TTabRenameDlg::Execute(const QString& currentName) {
    lblCurrentName->setText("Current Tab name: " + currentName);
    edtNewName->setText(currentName);
    // The old name is selected, so typing replaces all of it at once.
    edtNewName->selectAll();
    edtNewName->setFocus();
    return exec() == QDialog::Accepted;
}

// Returned as typed and untrimmed; it may be empty or equal to the old caption, so callers should
// read it only after Execute returned true.
QString TTabRenameDlg::NewName() const {
    return edtNewName->text();
}

} // namespace quandrel
