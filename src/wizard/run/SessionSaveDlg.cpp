/*
 * A modal dialog asks for the session file name and whether to also make a batch file, and hands
 * the answer back as a TSaveChoice. Run builds the dialog from the session's kind and file,
 * proposes a name for an unsaved session, and returns Choice() after exec. Finish checks the name
 * with TSessionSaver and asks before replacing an existing file, unless that exact name was
 * already settled. The line edit's "asked" property tracks that name; the constructor and the
 * browse button set it. ShowMessage and AskYesNo default to message boxes and can be replaced.
 */
#include "wizard/run/SessionSaveDlg.h"

#include "session/ConvertSession.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

namespace quandrel {

TSessionSaveDlg::TSessionSaveDlg(const QString& description, const QString& fileName, const QString& filter,
                                 const QString& defaultExt, QWidget* parent)
    : QDialog(parent), Filter(filter), DefaultExt(defaultExt) {
    setObjectName("TSessionSaveDlg");
    setWindowTitle("Save Session");
    ShowMessage = [this](const QString& t) { QMessageBox::information(this, "Save Session", t); };
    AskYesNo = [this](const QString& q) {
        return QMessageBox::question(this, "Save Session", q, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };

    // Line breaks in the description become two spaces, so a From/To description reads as one
    // line.
    lblSessionDesc = new QLabel("Save Session (" + QString(description).replace("\r\n", "  ") + ")", this);
    lblSessionDesc->setObjectName("lblSessionDesc");
    lblSessionDesc->setWordWrap(true);
    auto* fileLabel = new QLabel("Session &File", this);
    edtSessionFile = new QLineEdit(fileName, this);
    edtSessionFile->setObjectName("edtSessionFile");
    // Saving again to the session's own file needs no question.
    edtSessionFile->setProperty("asked", fileName);
    edtSessionFile->setMinimumWidth(440);
    fileLabel->setBuddy(edtSessionFile);
    btnBrowse = new QPushButton("...", this);
    btnBrowse->setObjectName("btnBrowse");
    btnBrowse->setAccessibleName("Browse for the session file");
    // Only OK is a default button, so Enter in the edit saves rather than browsing or making a
    // batch file.
    btnBrowse->setAutoDefault(false);
    // Sized to fit its text plus a margin.
    btnBrowse->setMaximumWidth(btnBrowse->fontMetrics().horizontalAdvance("....") + 16);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(edtSessionFile, 1);
    fileRow->addWidget(btnBrowse);

    btnSave = new QPushButton("OK", this);
    btnSave->setObjectName("btnSave");
    btnSave->setDefault(true);
    btnBatch = new QPushButton("Save && Make &Batch File", this);
    btnBatch->setObjectName("btnBatch");
    btnBatch->setAutoDefault(false);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnBatch);
    buttons->addWidget(btnCancel);

    auto* top = new QVBoxLayout(this);
    top->addWidget(lblSessionDesc);
    top->addLayout(fileRow);
    top->addStretch(1);
    top->addLayout(buttons);

    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        // Starts from the typed name and the session kind's filter in Qt's format. AcceptSave
        // makes the file dialog confirm replacing an existing file, and the default suffix is
        // added to names that have none.
        QFileDialog dlg(this, "Save Session", edtSessionFile->text(),
                        QString::fromStdString(DialogFilterOf(Filter.toStdString())));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(DefaultExt);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) {
            edtSessionFile->setText(dlg.selectedFiles().first());
            edtSessionFile->setProperty("asked", dlg.selectedFiles().first()); // it asked about replacing
        }
    });
    connect(btnSave, &QPushButton::clicked, this, [this] { Finish(false); });
    connect(btnBatch, &QPushButton::clicked, this, [this] { Finish(true); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(edtSessionFile, btnBrowse);
    setTabOrder(btnBrowse, btnSave);
    setTabOrder(btnSave, btnBatch);
    setTabOrder(btnBatch, btnCancel);
}

// The dialog stays open on a rejected name or a declined replace, with focus back on the edit.
// Only a fully checked name fills the choice and accepts.
void TSessionSaveDlg::Finish(bool batch) {
    std::string file;
    try {
        // The checked name that is returned is used, not the raw text; a thrown error's message is
        // shown to the user.
        file = TSessionSaver::CheckSessionFileName(edtSessionFile->text().toStdString(),
                                                   DefaultExt.toStdString());
    } catch (const std::exception& e) {
        ShowMessage(QString::fromStdString(e.what()));
        edtSessionFile->setFocus();
        return;
    }
    // The checked name is compared with the stored text, so a name the check changed is asked
    // about again. A failed existence check counts as not existing.
    std::error_code ec;
    // The file chooser asked already when the name came from it; a typed name is asked about here.
    if (std::filesystem::exists(file, ec) &&
        QString::fromStdString(file) != edtSessionFile->property("asked").toString() &&
        !AskYesNo(QString::fromStdString(file) + " already exists.\nDo you want to replace it?")) {
        edtSessionFile->setFocus();
        return;
    }
    FChoice.Accepted = true;
    FChoice.MakeBatch = batch;
    FChoice.FileName = file;
    accept();
}

// FChoice is only filled by Finish, so Cancel or closing the dialog leaves it not accepted.
TSaveChoice TSessionSaveDlg::Run(const TConvertSession& session, QWidget* parent) {
    const std::string file = session.GetFileName();
    std::string desc = file;
    // An unsaved session is described by its source and destination, joined by a CRLF that the
    // label turns into spaces.
    if (desc.empty())
        desc = "From : " + session.SourceDescription() + "\r\nTo : " + session.DestDescription();
    TSessionSaveDlg dlg(QString::fromStdString(desc), QString::fromStdString(file),
                        QString::fromStdString(session.KindSetting.Filter),
                        QString::fromStdString(session.KindSetting.DefaultExt), parent);
    // A session not saved yet starts from its table's name (replacing such a file is still asked).
    if (file.empty()) dlg.edtSessionFile->setText(QString::fromStdString(ProposedSessionFile(session)));
    dlg.exec();
    return dlg.Choice();
}

} // namespace quandrel
