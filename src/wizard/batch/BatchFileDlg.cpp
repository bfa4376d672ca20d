/*
 * Builds and runs the "Create Batch File" dialog. The constructor asks the TBatchFileCreator to
 * fill FOptions, shows the source and target logons from those options, and lays out the session,
 * log and batch file rows with their browse buttons. OK and "Create && Schedule Task" both go
 * through Create, which copies the three fields into FOptions, validates them and writes the batch
 * file. The dialog closes only after a successful write. The schedule button then passes the batch
 * file to the ScheduleTask callback, which the constructor leaves empty for the caller to set.
 */
#include "wizard/batch/BatchFileDlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quandrel {

namespace {

// Builds one logon group box: a bold label for the database type over a wrapping, mouse-selectable
// label for its parameters. Each widget gets the given object name so it can be looked up by name,
// and the panel is parented to parent, which owns it.
QWidget* LogonPanel(QWidget* parent, const QString& name, const QString& typeName, const QString& typeText,
                    const QString& paramName, const QString& paramText) {
    auto* panel = new QGroupBox(parent);
    panel->setObjectName(name);
    auto* lay = new QVBoxLayout(panel);
    auto* type = new QLabel(typeText, panel);
    type->setObjectName(typeName);
    QFont bold = type->font();
    bold.setBold(true);
    type->setFont(bold);
    auto* params = new QLabel(paramText, panel);
    params->setObjectName(paramName);
    params->setWordWrap(true);
    params->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(type);
    lay->addWidget(params);
    return panel;
}

} // namespace

TLogonBatchFileCreateDlg::TLogonBatchFileCreateDlg(const TBatchFileCreator& creator, QWidget* parent)
    : QDialog(parent) {
    setObjectName("TLogonBatchFileCreateDlg");
    setWindowTitle("Create Batch File");
    // SetupOptions must run first, because the panels below read the database types and parameter
    // texts from FOptions.
    creator.SetupOptions(FOptions);
    // These are the defaults for the replaceable callbacks. ScheduleTask stays empty, so the
    // schedule button only writes the file unless a caller sets it.
    ShowMessage = [](QWidget* p, const QString& text) {
        QMessageBox::information(p, "Create Batch File", text);
    };
    OpenInEditor = [](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };

    auto* top = new QVBoxLayout(this);
    // A type label only for a side that has a database.
    const QString srcType = QString::fromStdString(FOptions.GetSourceDBType());
    QWidget* src =
        LogonPanel(this, "pnlSourceDB", "lblSourceDBType", srcType.isEmpty() ? "" : srcType + " (Source DB)",
                   "lblSourceDBOptionString", QString::fromStdString(FOptions.GetSourceParamText()));
    src->setVisible(!srcType.isEmpty());
    top->addWidget(src);
    const QString dstType = QString::fromStdString(FOptions.GetTargetDBType());
    QWidget* dst =
        LogonPanel(this, "pnlDestDB", "lblDestDBType", dstType.isEmpty() ? "" : dstType + " (Target DB)",
                   "lblDestDBOptionString", QString::fromStdString(FOptions.GetTargetParamText()));
    dst->setVisible(!dstType.isEmpty());
    top->addWidget(dst);

    auto* form = new QFormLayout;
    // Adds one form row (label, stretching edit, narrow browse button) and returns the edit and
    // the button, so the caller can keep the edit and connect the button. The label is the edit's
    // buddy, so its &-mnemonic focuses the edit.
    auto row = [&](const QString& labelName, const QString& caption, const QString& editName,
                   const QString& browseWhat) -> std::pair<QLineEdit*, QPushButton*> {
        auto* label = new QLabel(caption, this);
        label->setObjectName(labelName);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(editName);
        edit->setMinimumWidth(420);
        label->setBuddy(edit);
        auto* browse = new QPushButton("...", this);
        browse->setObjectName(editName + "Browse");
        browse->setAccessibleName("Browse for the " + browseWhat);
        browse->setToolTip("Browse for the " + browseWhat);
        // Not auto-default, so Enter in an edit still triggers the default OK button rather than
        // this browse button.
        browse->setAutoDefault(false);
        browse->setMaximumWidth(browse->fontMetrics().horizontalAdvance("....") + 16);
        auto* h = new QHBoxLayout;
        h->addWidget(edit, 1);
        h->addWidget(browse);
        form->addRow(label, h);
        return {edit, browse};
    };
    auto [session, sessionBrowse] = row("lblSessionFile", "&Session File", "edtSessionFile", "session file");
    auto [log, logBrowse] = row("lblLogFile", "&Log File", "edtLogFile", "log file");
    auto [batch, batchBrowse] = row("lblBatchFile", "&Batch File", "edtBatchFile", "batch file");
    edtSessionFile = session;
    edtLogFile = log;
    edtBatchFile = batch;
    top->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnScheduleTask = buttons->addButton("Create && Sc&hedule Task", QDialogButtonBox::ActionRole);
    btnScheduleTask->setObjectName("btnScheduleTask");
    btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
    btnCancel->setObjectName("btnCancel");
    top->addWidget(buttons);

    connect(sessionBrowse, &QPushButton::clicked, this, [this] {
        Browse(edtSessionFile, "Session File",
               "1 To 1 Rdf Import Session (*.rif);;N To 1 Rdf Import Session (*.rin);;All files (*)", false);
        // This runs whenever the field holds text after Browse returns, even when the file dialog
        // was cancelled. In both cases the log and batch fields are set again to the proposed
        // names.
        if (!edtSessionFile->text().isEmpty()) SetSessionFile(edtSessionFile->text());
    });
    connect(logBrowse, &QPushButton::clicked, this,
            [this] { Browse(edtLogFile, "Log File", "Log files (*.log);;All files (*)", true); });
    connect(batchBrowse, &QPushButton::clicked, this,
            [this] { Browse(edtBatchFile, "Batch File", "Shell scripts (*.sh);;All files (*)", true); });
    // When Create fails, only its message appears and the dialog stays open for a correction. On
    // success the written file is announced, opened in the editor if that callback is set, and the
    // dialog is accepted.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (!Create()) return;
        const QString file = QString::fromStdString(FOptions.BatchFile);
        ShowMessage(this, "File " + file + " Created.");
        if (OpenInEditor) OpenInEditor(file);
        accept();
    });
    // The file is written first and then scheduled: ScheduleTask gets the path as FOptions holds
    // it after Create, and the call is skipped when no caller set the callback.
    connect(btnScheduleTask, &QPushButton::clicked, this, [this] {
        if (!Create()) return;
        if (ScheduleTask) ScheduleTask(this, QString::fromStdString(FOptions.BatchFile));
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Tab order follows the rows, then the buttons.
    setTabOrder(edtSessionFile, sessionBrowse);
    setTabOrder(sessionBrowse, edtLogFile);
    setTabOrder(edtLogFile, logBrowse);
    setTabOrder(logBrowse, edtBatchFile);
    setTabOrder(edtBatchFile, batchBrowse);
    setTabOrder(batchBrowse, btnOK);
    setTabOrder(btnOK, btnScheduleTask);
    setTabOrder(btnScheduleTask, btnCancel);
}

// TBatchFileCreator derives the log and batch names from the session path, and they overwrite
// whatever the two fields held.
void TLogonBatchFileCreateDlg::SetSessionFile(const QString& sessionFile) {
    const std::string s = sessionFile.toStdString();
    edtSessionFile->setText(sessionFile);
    edtLogFile->setText(QString::fromStdString(TBatchFileCreator::ProposedLogFile(s)));
    edtBatchFile->setText(QString::fromStdString(TBatchFileCreator::ProposedBatchFile(s)));
}

// Opens a file dialog in the folder of the field's current path, with that path preselected, and
// writes the chosen file back only when the dialog is accepted with a selection. In save mode, a
// name typed without an extension gets a default suffix that depends on which field is being
// browsed.
void TLogonBatchFileCreateDlg::Browse(QLineEdit* edit, const QString& caption, const QString& filter,
                                      bool save) {
    QFileDialog dlg(this, caption, QFileInfo(edit->text()).absolutePath(), filter);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save) dlg.setDefaultSuffix(edit == edtBatchFile ? "bat" : "log");
    if (!edit->text().isEmpty()) dlg.selectFile(edit->text());
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        edit->setText(dlg.selectedFiles().first());
}

// Copies the three fields into FOptions as typed (not trimmed) and shows FOptions.ErrorText when
// Validate fails. The write runs under a wait cursor, which is restored on both the normal and the
// exception path so it is never left on. A std::exception from the write is shown as a message and
// turns into false.
bool TLogonBatchFileCreateDlg::Create() {
    FOptions.SessionFile = edtSessionFile->text().toStdString();
    FOptions.LogFile = edtLogFile->text().toStdString();
    FOptions.BatchFile = edtBatchFile->text().toStdString();
    if (!FOptions.Validate()) {
        ShowMessage(this, QString::fromStdString(FOptions.ErrorText));
        return false;
    }
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FOptions.WriteBatch();
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        ShowMessage(this, QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

} // namespace quandrel
