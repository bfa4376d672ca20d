#include "wizard/OpenUrlPage.h"

#include "wizard/WizardMessages.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace quandrel {

TOpenUrlPage::TOpenUrlPage(QWidget* parent) : TWizardDlg(parent) {
    setObjectName("OpenUrlPage");
    auto* grid = new QGridLayout;
    WorkLayout()->addLayout(grid);
    auto* lblUrl = new QLabel("&Url:", this);
    edtUrl = new QLineEdit(this);
    edtUrl->setObjectName("edtUrl");
    edtUrl->setPlaceholderText("https://");
    lblUrl->setBuddy(edtUrl);
    grid->addWidget(lblUrl, 0, 0);
    grid->addWidget(edtUrl, 0, 1, 1, 2);

    auto* lblSave = new QLabel("Save &To: ", this);
    edtSaveToFileName = new QLineEdit(this);
    edtSaveToFileName->setObjectName("edtSaveToFileName");
    lblSave->setBuddy(edtSaveToFileName);
    btnSaveToBrowse = new QPushButton("...", this);
    btnSaveToBrowse->setObjectName("btnSaveToBrowse");
    btnSaveToBrowse->setAccessibleName("Browse for the file to save to");
    btnSaveToBrowse->setAutoDefault(false);
    grid->addWidget(lblSave, 1, 0);
    grid->addWidget(edtSaveToFileName, 1, 1);
    grid->addWidget(btnSaveToBrowse, 1, 2);

    btnSaveFile = new QPushButton("&Save File", this);
    btnSaveFile->setObjectName("btnSaveFile");
    btnSaveFile->setAutoDefault(false);
    btnStopSave = new QPushButton("St&op", this);
    btnStopSave->setObjectName("btnStopSave");
    btnStopSave->setToolTip("Stop Save");
    btnStopSave->setAccessibleName("Stop");
    btnStopSave->setAutoDefault(false);
    btnStopSave->setEnabled(false);
    auto* actions = new QHBoxLayout;
    actions->addWidget(btnSaveFile);
    actions->addWidget(btnStopSave);
    actions->addStretch(1);
    grid->addLayout(actions, 2, 1, 1, 2);

    lblPercent = new QLabel(this);
    lblPercent->setObjectName("lblPercent");
    lblPercent->setMinimumWidth(lblPercent->fontMetrics().horizontalAdvance("100 %") + 8);
    pgSaveFile = new QProgressBar(this);
    pgSaveFile->setObjectName("pgSaveFile");
    pgSaveFile->setTextVisible(false);
    pgSaveFile->setAccessibleName("Download progress");
    grid->addWidget(lblPercent, 3, 0);
    grid->addWidget(pgSaveFile, 3, 1, 1, 2);
    lblMessage = new QLabel(this);
    lblMessage->setObjectName("lblMessage");
    lblNotify = new QLabel(this);
    lblNotify->setObjectName("lblNotify");
    lblNotify->setWordWrap(true);
    grid->addWidget(lblMessage, 4, 1, 1, 2);
    grid->addWidget(lblNotify, 5, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    WorkLayout()->addStretch(1);

    FController.Bind(pgSaveFile, lblMessage, lblPercent, lblNotify);

    connect(edtUrl, &QLineEdit::textEdited, this, [this](const QString& t) {
        try {
            FController.SetUrl(t);
            edtSaveToFileName->setText(FController.GetSaveToFileName());
        } catch (const std::exception& e) {
            FController.SetSaveToFileName(edtSaveToFileName->text());
            TWizardMessages::Show(this, e.what());
        }
    });
    connect(edtSaveToFileName, &QLineEdit::textChanged, this,
            [this](const QString& t) { FController.SetSaveToFileName(t); });
    connect(btnSaveToBrowse, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getSaveFileName(this, "Save To", edtSaveToFileName->text());
        if (!f.isEmpty()) edtSaveToFileName->setText(f);
    });
    connect(btnSaveFile, &QPushButton::clicked, this, &TOpenUrlPage::StartDownload);
    connect(btnStopSave, &QPushButton::clicked, this, [this] {
        AfterDownload = nullptr;
        FController.Stop();
    });
    connect(&FController, &TOpenUrlController::DownloadStarted, this, [this] {
        btnSaveFile->setEnabled(false);
        btnStopSave->setEnabled(true);
        NextButton()->setEnabled(false);
        QApplication::setOverrideCursor(Qt::BusyCursor);
    });
    connect(&FController, &TOpenUrlController::DownloadFinished, this,
            [this](bool ok, const QString& message) {
                QApplication::restoreOverrideCursor();
                btnSaveFile->setEnabled(true);
                btnStopSave->setEnabled(false);
                NextButton()->setEnabled(true);
                if (!ok && message != "Download Stopped.") lblNotify->setText(message);
                auto next = std::move(AfterDownload);
                AfterDownload = nullptr;
                if (ok && next) {
                    if (FController.IsComplete())
                        next();
                    else
                        TWizardMessages::Show(this, "Download not complete, please try again.");
                }
            });
    // A download going on is stopped (and waited for) before the page goes away.
    CanClose = [this] {
        FController.Stop();
        FController.WaitForFinished(5000);
        return true;
    };

    QWidget* order[] = {edtUrl,      edtSaveToFileName, btnSaveToBrowse, btnSaveFile,
                        btnStopSave, BackButton(),      NextButton(),    CancelButton()};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void TOpenUrlPage::Focus(TOpenUrlController::TField f) {
    if (f == TOpenUrlController::fUrl) edtUrl->setFocus();
    if (f == TOpenUrlController::fFile) edtSaveToFileName->setFocus();
}

bool TOpenUrlPage::CheckInput() {
    // The address as typed; its file name stays what the user sees.
    if (edtUrl->text() != FController.GetUrl()) {
        const QString file = edtSaveToFileName->text();
        try {
            FController.SetUrl(edtUrl->text());
        } catch (const std::exception&) {
        }
        if (!file.isEmpty()) FController.SetSaveToFileName(file);
        edtSaveToFileName->setText(FController.GetSaveToFileName());
    }
    const auto check = FController.CheckInput();
    if (check.Message.isEmpty()) return true;
    TWizardMessages::Show(this, check.Message.toStdString());
    Focus(check.Focus);
    return false;
}

void TOpenUrlPage::StartDownload() {
    if (!CheckInput()) return;
    lblNotify->clear();
    FController.StartDownload();
}

void TOpenUrlPage::WhenDownloaded(std::function<void()> done) {
    if (!CheckInput()) return;
    bool need = false;
    const auto check = FController.ValidateDownload(&need);
    if (!check.Message.isEmpty()) {
        // No file yet: download it, then go on.
        if (check.Focus == TOpenUrlController::fFile && !FController.IsRunning()) {
            AfterDownload = std::move(done);
            StartDownload();
            return;
        }
        TWizardMessages::Show(this, check.Message.toStdString());
        Focus(check.Focus);
        return;
    }
    if (need) {
        AfterDownload = std::move(done);
        StartDownload();
        return;
    }
    done();
}

} // namespace quandrel
