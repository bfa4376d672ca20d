#include "wizard/remote/OpenUrlDlg.h"

#include "base/Places.h"
#include "base/StrUtil.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>

namespace quandrel {

// ---- TOpenUrlController ----

TOpenUrlController::TOpenUrlController(QObject* parent) : QObject(parent), View(this) {
    FMonitor.Setup(&View);
    FMonitor.UnitWord = "bytes";
    FDownloader.SetMonitor(&FMonitor);
}

TOpenUrlController::~TOpenUrlController() {
    if (Worker.joinable()) {
        FDownloader.Stop();
        Worker.join();
    }
}

void TOpenUrlController::Bind(QProgressBar* bar, QLabel* message, QLabel* percent, QLabel* notify) {
    View.Bind(bar, message, percent, notify);
}

QString TOpenUrlController::ProposeFileName(const QString& url) const {
    const std::string folder =
        ProposalFolder.isEmpty() ? TPlaces::AppDataFolder() : ProposalFolder.toStdString();
    return QString::fromStdString(
        ProposedDownloadFileName(folder, TrimText(url.toStdString()), SourceKind.toStdString()));
}

void TOpenUrlController::SetUrl(const QString& url) {
    Url = url;
    SaveTo = ProposeFileName(url);
}

TOpenUrlController::TCheck TOpenUrlController::CheckInput() const {
    if (TrimText(Url.toStdString()).empty()) return {"Please enter URL.", fUrl};
    if (TrimText(SaveTo.toStdString()).empty()) return {"Please enter \"Save To\" filename.", fFile};
    return {};
}

bool TOpenUrlController::StartDownload() {
    if (Running || !CheckInput().Message.isEmpty()) return false;
    if (Worker.joinable()) Worker.join();
    Running = true;
    WorkerEnded = false;
    Complete = Ok = false;
    Error.clear();
    emit DownloadStarted();
    const std::string address = TrimText(Url.toStdString()), file = SaveTo.toStdString();
    Worker = std::thread([this, address, file] {
        try {
            FDownloader.Download(address, file);
            Ok = true;
        } catch (const std::exception& e) {
            Error = QString::fromStdString(e.what());
        }
        WorkerEnded = true;
        QMetaObject::invokeMethod(
            this, [this] { WorkerDone(); }, Qt::QueuedConnection);
    });
    return true;
}

void TOpenUrlController::WorkerDone() {
    if (!Worker.joinable()) return;
    Worker.join();
    Running = false;
    Complete = Ok;
    View.Apply();
    emit DownloadFinished(Ok, Ok ? QString("Download Complete.") : Error);
}

void TOpenUrlController::Stop() {
    if (Running) FDownloader.Stop();
}

bool TOpenUrlController::WaitForFinished(int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Running && !WorkerEnded) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (Running) WorkerDone();
    return true;
}

TOpenUrlController::TCheck TOpenUrlController::ValidateDownload(bool* needDownload) const {
    if (needDownload) *needDownload = false;
    TCheck c = CheckInput();
    if (!c.Message.isEmpty()) return c;
    std::error_code ec;
    if (!std::filesystem::exists(SaveTo.toStdString(), ec)) return {"File " + SaveTo + " not exists.", fFile};
    if (Complete) return {};
    if (needDownload && !Running) {
        *needDownload = true;
        return {};
    }
    return {"Download not complete, please try again.", fNone};
}

// ---- TOpenUrlDlg ----

TOpenUrlDlg::TOpenUrlDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("TOpenUrlDlg");
    setWindowTitle("Open Url");
    ShowMessage = [this](const QString& t) { QMessageBox::information(this, "Open Url", t); };
    AskYesNo = [this](const QString& q) {
        return QMessageBox::question(this, "Open Url", q, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(8);
    Label3 = new QLabel("&Url:", this);
    Label3->setObjectName("Label3");
    edtUrl = new QLineEdit(this);
    edtUrl->setObjectName("edtUrl");
    edtUrl->setMinimumWidth(460);
    edtUrl->setPlaceholderText("https://");
    Label3->setBuddy(edtUrl);
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(edtUrl, 0, 1, 1, 2);

    Label1 = new QLabel("Save &To: ", this);
    Label1->setObjectName("Label1");
    edtSaveToFileName = new QLineEdit(this);
    edtSaveToFileName->setObjectName("edtSaveToFileName");
    Label1->setBuddy(edtSaveToFileName);
    btnSaveToBrowse = new QPushButton("...", this);
    btnSaveToBrowse->setObjectName("btnSaveToBrowse");
    btnSaveToBrowse->setAccessibleName("Browse for the file to save to");
    btnSaveToBrowse->setAutoDefault(false);
    btnSaveToBrowse->setMaximumWidth(btnSaveToBrowse->fontMetrics().horizontalAdvance("....") + 16);
    grid->addWidget(Label1, 1, 0);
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

    btnBack = new QPushButton("&Back", this);
    btnBack->setObjectName("btnBack");
    btnBack->setAutoDefault(false);
    btnBack->hide(); // shown when the wizard has a step before this one
    btnNext = new QPushButton("&Next", this);
    btnNext->setObjectName("btnNext");
    btnNext->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnCancel);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addStretch(1);
    top->addLayout(buttons);

    FController.Bind(pgSaveFile, lblMessage, lblPercent, lblNotify);

    connect(edtUrl, &QLineEdit::textEdited, this, [this](const QString& t) {
        try {
            FController.SetUrl(t);
            edtSaveToFileName->setText(FController.GetSaveToFileName());
        } catch (const std::exception& e) {
            FController.SetSaveToFileName(edtSaveToFileName->text());
            ShowMessage(QString::fromStdString(e.what()));
        }
    });
    connect(edtSaveToFileName, &QLineEdit::textChanged, this,
            [this](const QString& t) { FController.SetSaveToFileName(t); });
    connect(btnSaveToBrowse, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getSaveFileName(this, "Save To", edtSaveToFileName->text());
        if (!f.isEmpty()) edtSaveToFileName->setText(f);
    });
    connect(btnSaveFile, &QPushButton::clicked, this, &TOpenUrlDlg::StartDownload);
    connect(btnStopSave, &QPushButton::clicked, this, [this] { FController.Stop(); });
    connect(&FController, &TOpenUrlController::DownloadStarted, this, [this] {
        btnSaveFile->setEnabled(false);
        btnStopSave->setEnabled(true);
        btnNext->setEnabled(false);
        QApplication::setOverrideCursor(Qt::BusyCursor);
    });
    connect(&FController, &TOpenUrlController::DownloadFinished, this,
            [this](bool ok, const QString& message) {
                QApplication::restoreOverrideCursor();
                btnSaveFile->setEnabled(true);
                btnStopSave->setEnabled(false);
                btnNext->setEnabled(true);
                if (!ok && message != "Download Stopped.") lblNotify->setText(message);
                if (ProceedAfterDownload) {
                    ProceedAfterDownload = false;
                    if (ValidateDownload()) accept();
                }
            });
    connect(btnNext, &QPushButton::clicked, this, [this] {
        if (ValidateDownload()) accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &TOpenUrlDlg::reject);

    setTabOrder(edtUrl, edtSaveToFileName);
    setTabOrder(edtSaveToFileName, btnSaveToBrowse);
    setTabOrder(btnSaveToBrowse, btnSaveFile);
    setTabOrder(btnSaveFile, btnStopSave);
    setTabOrder(btnStopSave, btnBack);
    setTabOrder(btnBack, btnNext);
    setTabOrder(btnNext, btnCancel);
}

QString TOpenUrlDlg::GetUrl() const {
    return FController.GetUrl();
}
void TOpenUrlDlg::SetUrl(const QString& url) {
    edtUrl->setText(url);
    FController.SetUrl(url);
    edtSaveToFileName->setText(FController.GetSaveToFileName());
}
QString TOpenUrlDlg::GetSaveToFileName() const {
    return FController.GetSaveToFileName();
}
void TOpenUrlDlg::SetSaveToFileName(const QString& file) {
    edtSaveToFileName->setText(file);
}

void TOpenUrlDlg::Focus(TOpenUrlController::TField f) {
    if (f == TOpenUrlController::fUrl) edtUrl->setFocus();
    if (f == TOpenUrlController::fFile) edtSaveToFileName->setFocus();
}

bool TOpenUrlDlg::CheckInput() {
    // The address as typed; its file name stays what the user sees.
    if (edtUrl->text() != FController.GetUrl()) {
        const QString file = edtSaveToFileName->text();
        try {
            FController.SetUrl(edtUrl->text());
        } catch (const std::exception&) {
        }
        FController.SetSaveToFileName(file);
    }
    const auto check = FController.CheckInput();
    if (check.Message.isEmpty()) return true;
    ShowMessage(check.Message);
    Focus(check.Focus);
    return false;
}

void TOpenUrlDlg::StartDownload() {
    if (!CheckInput()) return;
    lblNotify->clear();
    FController.StartDownload();
}

bool TOpenUrlDlg::ValidateDownload() {
    if (!CheckInput()) return false;
    bool again = false;
    const auto check = FController.ValidateDownload(&again);
    if (again) {
        // The file is there but this download did not complete: fetch it again, then go on.
        ProceedAfterDownload = true;
        StartDownload();
        return false;
    }
    if (check.Message.isEmpty()) return true;
    ShowMessage(check.Message);
    Focus(check.Focus);
    return false;
}

bool TOpenUrlDlg::MayClose() {
    if (!FController.IsRunning()) return true;
    if (!AskYesNo("A download is running. Stop it first?")) return false;
    FController.Stop();
    return FController.WaitForFinished(10000);
}

void TOpenUrlDlg::closeEvent(QCloseEvent* e) {
    if (MayClose())
        QDialog::closeEvent(e);
    else
        e->ignore();
}

void TOpenUrlDlg::reject() {
    if (MayClose()) QDialog::reject();
}

} // namespace quandrel
