/*
 * Downloads a file from an address on a worker thread and wraps the job in a reusable form and a
 * wizard dialog. TOpenUrlController holds the address and target file and starts the thread. When
 * the worker ends it posts WorkerDone back to the controller's thread, which joins it, records
 * Complete and emits DownloadFinished. TOpenUrlForm feeds typed text into the controller, switches
 * its buttons on the started and finished signals, and runs a pending AfterDownload callback only
 * after a complete download. TOpenUrlDlg's Next validates, fetching the file again first when
 * needed; closing during a download asks to stop it and waits up to ten seconds.
 */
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
    // Progress goes from the downloader to the monitor and from there to View; the widgets are
    // attached to View later, through Bind.
    FMonitor.Setup(&View);
    FMonitor.UnitWord = "bytes";
    FDownloader.SetMonitor(&FMonitor);
}

// Stop comes before join so that a running download ends instead of blocking the destructor until
// it finishes.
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
    // ProposalFolder, when set, takes the place of the application-data folder.
    const std::string folder =
        ProposalFolder.isEmpty() ? TPlaces::AppDataFolder() : ProposalFolder.toStdString();
    return QString::fromStdString(
        ProposedDownloadFileName(folder, TrimText(url.toStdString()), SourceKind.toStdString()));
}

// Url is assigned before the proposal is made, so if ProposeFileName throws, Url is already new
// while SaveTo keeps its old value; the form's CheckInput relies on this.
void TOpenUrlController::SetUrl(const QString& url) {
    Url = url;
    SaveTo = ProposeFileName(url);
}

TOpenUrlController::TCheck TOpenUrlController::CheckInput() const {
    // The checks run on trimmed text, so an address of only blanks, such as "  ", fails with fUrl
    // as its focus.
    if (TrimText(Url.toStdString()).empty()) return {"Please enter URL.", fUrl};
    if (TrimText(SaveTo.toStdString()).empty()) return {"Please enter \"Save To\" filename.", fFile};
    return {};
}

bool TOpenUrlController::StartDownload() {
    if (Running || !CheckInput().Message.isEmpty()) return false;
    // A worker that has ended but whose queued WorkerDone has not run yet is still joinable;
    // assigning a new std::thread over it would call std::terminate.
    if (Worker.joinable()) Worker.join();
    Running = true;
    WorkerEnded = false;
    Complete = Ok = false;
    Error.clear();
    // This is emitted before the thread starts, so the form disables its buttons before any
    // progress arrives.
    emit DownloadStarted();
    // Copies go into the lambda, so the worker never reads Url or SaveTo while the GUI thread
    // changes them.
    const std::string address = TrimText(Url.toStdString()), file = SaveTo.toStdString();
    Worker = std::thread([this, address, file] {
        try {
            FDownloader.Download(address, file);
            Ok = true;
        } catch (const std::exception& e) {
            Error = QString::fromStdString(e.what());
        }
        // This is set before the post so that WaitForFinished's polling loop sees the end even
        // while the event loop is blocked.
        WorkerEnded = true;
        // A queued call runs WorkerDone in the controller's own thread, where the join and the
        // signal belong.
        QMetaObject::invokeMethod(
            this, [this] { WorkerDone(); }, Qt::QueuedConnection);
    });
    return true;
}

void TOpenUrlController::WorkerDone() {
    // WorkerDone can be reached twice, once directly from WaitForFinished and once later through
    // the queued call; the second call finds nothing to join and returns.
    if (!Worker.joinable()) return;
    Worker.join();
    Running = false;
    // Complete is true only when Download returned without throwing; the finished message is then
    // "Download Complete.", otherwise the exception's text.
    Complete = Ok;
    View.Apply();
    emit DownloadFinished(Ok, Ok ? QString("Download Complete.") : Error);
}

void TOpenUrlController::Stop() {
    // This only asks the downloader to stop; the end still goes through the worker's normal path
    // and WorkerDone.
    if (Running) FDownloader.Stop();
}

// The loop polls every 5 ms, so a 10000 ms timeout allows about 2000 polls. On timeout it returns
// false with Running still true.
bool TOpenUrlController::WaitForFinished(int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Running && !WorkerEnded) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The queued WorkerDone cannot run while this loop holds the event loop, so the join and the
    // signal are done here directly.
    if (Running) WorkerDone();
    return true;
}

// The order is input check, then file existence, then completion. For example, with the file
// present, Complete false, Running false and a pointer given, the result is needDownload true and
// an empty check. With Running true, the result is the "not complete" message.
TOpenUrlController::TCheck TOpenUrlController::ValidateDownload(bool* needDownload) const {
    if (needDownload) *needDownload = false;
    TCheck c = CheckInput();
    if (!c.Message.isEmpty()) return c;
    std::error_code ec;
    // With an error_code, exists does not throw; a failed check counts as a missing file.
    if (!std::filesystem::exists(SaveTo.toStdString(), ec)) return {"File " + SaveTo + " not exists.", fFile};
    if (Complete) return {};
    if (needDownload && !Running) {
        *needDownload = true;
        return {};
    }
    return {"Download not complete, please try again.", fNone};
}

// ---- TOpenUrlForm ----

TOpenUrlForm::TOpenUrlForm(QPushButton* next, QWidget* parent) : QWidget(parent), Next(next) {
    setObjectName("OpenUrlForm");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(8);
    Label3 = new QLabel("&Url:", this);
    Label3->setObjectName("Label3");
    edtUrl = new QLineEdit(this);
    edtUrl->setObjectName("edtUrl");
    edtUrl->setPlaceholderText("https://");
    Label3->setBuddy(edtUrl);
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(edtUrl, 0, 1, 1, 2);

    Label1 = new QLabel("Save &To:", this);
    Label1->setObjectName("Label1");
    edtSaveToFileName = new QLineEdit(this);
    edtSaveToFileName->setObjectName("edtSaveToFileName");
    Label1->setBuddy(edtSaveToFileName);
    btnSaveToBrowse = new QPushButton("...", this);
    btnSaveToBrowse->setObjectName("btnSaveToBrowse");
    btnSaveToBrowse->setAccessibleName("Browse for the file to save to");
    btnSaveToBrowse->setAutoDefault(false);
    // The button is just wide enough for "...." plus 16 px.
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
    // A grid with its own row spacing passes none on: the buttons keep the style's gap.
    actions->setSpacing(grid->horizontalSpacing());
    actions->addWidget(btnSaveFile);
    actions->addWidget(btnStopSave);
    actions->addStretch(1);
    grid->addLayout(actions, 2, 1, 1, 2);

    lblPercent = new QLabel(this);
    lblPercent->setObjectName("lblPercent");
    // This keeps room for the widest text, "100 %", so the layout does not jump.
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

    FController.Bind(pgSaveFile, lblMessage, lblPercent, lblNotify);

    // textEdited fires only on user edits, not on setText. If making the proposal throws, the file
    // name shown is kept in the controller and the error is shown.
    connect(edtUrl, &QLineEdit::textEdited, this, [this](const QString& t) {
        try {
            FController.SetUrl(t);
            edtSaveToFileName->setText(FController.GetSaveToFileName());
        } catch (const std::exception& e) {
            FController.SetSaveToFileName(edtSaveToFileName->text());
            ShowMessage(QString::fromStdString(e.what()));
        }
    });
    // textChanged also fires on setText, so the controller's SaveTo follows every change,
    // proposals included.
    connect(edtSaveToFileName, &QLineEdit::textChanged, this,
            [this](const QString& t) { FController.SetSaveToFileName(t); });
    connect(btnSaveToBrowse, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getSaveFileName(this, "Save To", edtSaveToFileName->text());
        if (!f.isEmpty()) edtSaveToFileName->setText(f);
    });
    connect(btnSaveFile, &QPushButton::clicked, this, &TOpenUrlForm::StartDownload);
    connect(btnStopSave, &QPushButton::clicked, this, [this] {
        // The pending step is dropped so that a stopped download neither moves on nor starts
        // again.
        AfterDownload = nullptr;
        FController.Stop();
    });
    connect(&FController, &TOpenUrlController::DownloadStarted, this, [this] {
        btnSaveFile->setEnabled(false);
        btnStopSave->setEnabled(true);
        Next->setEnabled(false);
        // This is paired with restoreOverrideCursor in the DownloadFinished handler; every start
        // is followed by exactly one finish.
        QApplication::setOverrideCursor(Qt::BusyCursor);
    });
    connect(&FController, &TOpenUrlController::DownloadFinished, this,
            [this](bool ok, const QString& message) {
                QApplication::restoreOverrideCursor();
                btnSaveFile->setEnabled(true);
                btnStopSave->setEnabled(false);
                Next->setEnabled(true);
                // A user stop shows no notice; any other failure message goes to lblNotify.
                if (!ok && message != "Download Stopped.") lblNotify->setText(message);
                // The callback is moved out and cleared before it is called, so a callback that
                // calls DownloadThen again can install a new AfterDownload without having it
                // wiped.
                auto then = std::move(AfterDownload);
                AfterDownload = nullptr;
                if (ok && then) {
                    if (FController.IsComplete())
                        then();
                    else
                        ShowMessage("Download not complete, please try again.");
                }
            });

    setTabOrder(edtUrl, edtSaveToFileName);
    setTabOrder(edtSaveToFileName, btnSaveToBrowse);
    setTabOrder(btnSaveToBrowse, btnSaveFile);
    setTabOrder(btnSaveFile, btnStopSave);
}

void TOpenUrlForm::SetUrl(const QString& url) {
    edtUrl->setText(url);
    FController.SetUrl(url);
    edtSaveToFileName->setText(FController.GetSaveToFileName());
}

void TOpenUrlForm::SetSaveToFileName(const QString& file) {
    edtSaveToFileName->setText(file);
}

bool TOpenUrlForm::Report(const TOpenUrlController::TCheck& check) {
    if (check.Message.isEmpty()) return true;
    ShowMessage(check.Message);
    if (check.Focus == TOpenUrlController::fUrl) edtUrl->setFocus();
    if (check.Focus == TOpenUrlController::fFile) edtSaveToFileName->setFocus();
    return false;
}

bool TOpenUrlForm::CheckInput() {
    // An address put in without typing (no proposal made yet): the file name shown stays, an
    // empty one gets the proposal, and the field shows what is checked.
    if (edtUrl->text() != FController.GetUrl()) {
        const QString file = edtSaveToFileName->text();
        try {
            // A throw here is ignored: the controller's Url is already updated, and the file name
            // is restored just below.
            FController.SetUrl(edtUrl->text());
        } catch (const std::exception&) {
        }
        if (!file.isEmpty()) FController.SetSaveToFileName(file);
        edtSaveToFileName->setText(FController.GetSaveToFileName());
    }
    return Report(FController.CheckInput());
}

void TOpenUrlForm::StartDownload() {
    if (!CheckInput()) return;
    // The previous failure notice is cleared only when the input passed, so a failed check leaves
    // it visible.
    lblNotify->clear();
    // This returns false and does nothing while a download is already running.
    FController.StartDownload();
}

void TOpenUrlForm::DownloadThen(std::function<void()> done) {
    AfterDownload = std::move(done);
    StartDownload();
}

// ---- TOpenUrlDlg ----

TOpenUrlDlg::TOpenUrlDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("TOpenUrlDlg");
    setWindowTitle("Open Url");
    // These default handlers use message boxes; tests replace them.
    ShowMessage = [this](const QString& t) { QMessageBox::information(this, "Open Url", t); };
    AskYesNo = [this](const QString& q) {
        return QMessageBox::question(this, "Open Url", q, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };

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

    // The form disables btnNext while a download runs.
    Form = new TOpenUrlForm(btnNext, this);
    Form->edtUrl->setMinimumWidth(460);
    // Through the dialog's own, which tests replace.
    Form->ShowMessage = [this](const QString& t) { ShowMessage(t); };

    auto* top = new QVBoxLayout(this);
    top->addWidget(Form);
    top->addStretch(1);
    top->addLayout(buttons);

    connect(btnNext, &QPushButton::clicked, this, [this] {
        if (ValidateDownload()) accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &TOpenUrlDlg::reject);

    setTabOrder(Form->btnStopSave, btnBack);
    setTabOrder(btnBack, btnNext);
    setTabOrder(btnNext, btnCancel);
}

QString TOpenUrlDlg::GetUrl() const {
    return Form->Controller().GetUrl();
}
void TOpenUrlDlg::SetUrl(const QString& url) {
    Form->SetUrl(url);
}
QString TOpenUrlDlg::GetSaveToFileName() const {
    return Form->Controller().GetSaveToFileName();
}
void TOpenUrlDlg::SetSaveToFileName(const QString& file) {
    Form->SetSaveToFileName(file);
}

bool TOpenUrlDlg::ValidateDownload() {
    if (!CheckInput()) return false;
    bool again = false;
    // "again" is set only when the file exists, this download is not complete and none is running.
    const auto check = Controller().ValidateDownload(&again);
    if (again) {
        // The file is there but this download did not complete: fetch it again, then go on.
        Form->DownloadThen([this] {
            if (ValidateDownload()) accept();
        });
        // The dialog stays open. The callback validates again after the new download, and by then
        // Complete is set.
        return false;
    }
    return Form->Report(check);
}

bool TOpenUrlDlg::MayClose() {
    if (!Controller().IsRunning()) return true;
    if (!AskYesNo("A download is running. Stop it first?")) return false;
    Controller().Stop();
    // If the worker does not end within 10 s, this returns false and the dialog stays open.
    return Controller().WaitForFinished(10000);
}

void TOpenUrlDlg::closeEvent(QCloseEvent* e) {
    // The title-bar close and Cancel (reject) both go through MayClose, so neither path leaves a
    // running download behind.
    if (MayClose())
        QDialog::closeEvent(e);
    else
        e->ignore();
}

void TOpenUrlDlg::reject() {
    if (MayClose()) QDialog::reject();
}

} // namespace quandrel
