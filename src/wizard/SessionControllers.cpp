/*
 * Wires the wizard's source, destination, summary and run steps to their widgets and option
 * models. The set controllers own sub-controllers and pass each one the matching nested options
 * from SetModel; they also forward every sub-controller change upward through NotifyChange. The
 * folder page scans a folder by file mask, tracks whether that scan is still current, and checks
 * the move-to folder. The row-selection and miscellaneous controllers copy field values between
 * their controls and their options in both directions. The run controller checks the target
 * connection before a TConvertRunner starts the session.
 */
#include "wizard/SessionControllers.h"

#include "session/DBObjectFactory.h"
#include "base/AppGlobals.h"
#include "base/Exception.h"
#include "base/Places.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionExecutor.h"
#include "session/DestOptions.h"
#include "session/RdfSourceOptions.h"
#include "session/SourceSetOptions.h"
#include "textio/ProgressMonitor.h"
#include "wizard/WizardMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>

namespace quandrel {

// ---- 1-to-1 source ----

T1ItemSourceSetController::T1ItemSourceSetController() : Source(std::make_unique<TRdfSourceController>()) {
    // Source is the only sub-controller. Its change callback re-raises the change as the set's
    // own, so listeners of the set hear about edits made on the source page.
    SubControllers = {Source.get()};
    Source->OnChange = [this](QObject* sender) { NotifyChange(sender); };
}

void T1ItemSourceSetController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    // When the model is not a TSourceSetOptions, Options becomes null and the source controller
    // gets nullptr. The controller is then detached instead of keeping an older model.
    Options = dynamic_cast<TSourceSetOptions*>(model);
    Source->SetModel(Options ? Options->Source.get() : nullptr);
}

void T1ItemSourceSetController::InitSubControllers() {
    // The one-item set has no part packages, so it hands its own package straight to the source
    // controller.
    Source->SetPackage(Package);
}

TSourceOptions* T1ItemSourceSetController::CurrentSource() const {
    // Null while no TSourceSetOptions model is set.
    return Options ? Options->Source.get() : nullptr;
}

// ---- folder ----

void TFolderChoiceUIPackage::Bind(QWidget* dialog) {
    EdtDataFolder = Find<QLineEdit>(dialog, "edtDataFolder");
    CbbFilter = Find<QComboBox>(dialog, "cbbFilter");
    ChkRecursive = Find<QCheckBox>(dialog, "chkRecursive");
    BtnPreview = Find<QPushButton>(dialog, "btnPreview");
    LblFileCount = Find<QLabel>(dialog, "lblFileCount");
    // Controls looked up with false here are treated as optional. The view and controller test
    // each of them for null before every use.
    LblFirstFile = Find<QLabel>(dialog, "lblFirstFile", false);
    ChkFileNameAsColumn = Find<QCheckBox>(dialog, "chkFileNameAsColumn", false);
    ChkWithoutExt = Find<QCheckBox>(dialog, "chkWithoutExt", false);
    ChkMoveFiles = Find<QCheckBox>(dialog, "chkMoveFiles", false);
    EdtMoveToFolder = Find<QLineEdit>(dialog, "edtMoveToFolder", false);
    LblMoveToFolder = Find<QLabel>(dialog, "lblMoveToFolder", false);
    HintPreview = Find<QLabel>(dialog, "hintPreview", false);
}

TFolderChoiceView::TFolderChoiceView(TFolderChoiceUIPackage* package) : P(package) {
    // Editing the folder, filter or recursion invalidates the last scan, so Validate must scan
    // again. The hint only appears when events are not suspended, which keeps it quiet during
    // LoadFromModel. The single-shot timer uses the label as its context, so it hides the label
    // after HintMs (5000 ms) and is dropped if the label is destroyed first.
    auto reset = [this] {
        Scanned = false;
        Files.clear();
        P->LblFileCount->setText("Files :");
        if (P->LblFirstFile) P->LblFirstFile->setText("First File :");
        if (P->HintPreview && !EventsSuspended()) {
            P->HintPreview->setText("Click \"Preview\" button to see the chanage");
            P->HintPreview->show();
            QTimer::singleShot(HintMs, P->HintPreview, [hint = P->HintPreview] { hint->hide(); });
        }
    };
    // The without-extension box is enabled only while the file-name column is checked. The move-to
    // folder controls are enabled only while moving is checked. The call below sets this state
    // once, before any toggle happens.
    auto enable = [this] {
        if (P->ChkWithoutExt && P->ChkFileNameAsColumn)
            P->ChkWithoutExt->setEnabled(P->ChkFileNameAsColumn->isChecked());
        const bool move = P->ChkMoveFiles && P->ChkMoveFiles->isChecked();
        if (P->EdtMoveToFolder) P->EdtMoveToFolder->setEnabled(move);
        if (P->LblMoveToFolder) P->LblMoveToFolder->setEnabled(move);
    };
    if (P->ChkFileNameAsColumn) connect(P->ChkFileNameAsColumn, &QCheckBox::toggled, this, enable);
    if (P->ChkMoveFiles) connect(P->ChkMoveFiles, &QCheckBox::toggled, this, enable);
    enable();
    connect(P->EdtDataFolder, &QLineEdit::textChanged, this, reset);
    connect(P->CbbFilter, &QComboBox::currentTextChanged, this, reset);
    connect(P->ChkRecursive, &QCheckBox::toggled, this, reset);
    connect(P->BtnPreview, &QPushButton::clicked, this, [this] { Preview(); });
    WatchEvent(P->EdtDataFolder, "OnChange");
}

// Scans the folder, then marks the scan current so Validate will not repeat it. An empty result
// shows a message and raises no change; a non-empty one notifies listeners through Changed.
void TFolderChoiceView::Preview() {
    if (P->HintPreview) P->HintPreview->hide();
    const std::string folder = ToStd(P->EdtDataFolder->text());
    const std::string mask = ToStd(P->CbbFilter->currentText());
    Files = ScanFolder(folder, mask, P->ChkRecursive->isChecked());
    Scanned = true;
    P->LblFileCount->setText("Files : " + QString::number(Files.size()));
    std::string first;
    // The first file shown is the first file in scan order with a size above zero. For example, if
    // the scan returns a 0-byte a and a 10-byte b, the label shows b. If every file is empty, the
    // label shows no name.
    for (const auto& f : Files) {
        std::error_code ec;
        // On error, file_size with an error_code returns the all-ones value, which is greater than
        // zero, so the !ec test is what skips unreadable files.
        if (std::filesystem::file_size(f, ec) > 0 && !ec) {
            first = f;
            break;
        }
    }
    if (P->LblFirstFile) P->LblFirstFile->setText("First File : " + QString::fromStdString(first));
    if (Files.empty())
        TWizardMessages::Show(P->BtnPreview->window(), "No " + mask + " file in this folder.");
    else
        Changed(P->BtnPreview);
}

// Checks run in this order: the data folder is set; when moving is on, the move-to folder is set,
// exists and differs from the data folder; finally, at least one file is found. A folder that was
// never scanned, or whose scan is stale, is scanned here with the view suspended, so Next works
// without pressing Preview.
bool TFolderChoiceView::Validate() {
    if (ToStd(P->EdtDataFolder->text()).empty()) {
        Fail(P->EdtDataFolder, "Please select data folder.");
        return false;
    }
    if (P->ChkMoveFiles && P->ChkMoveFiles->isChecked() && P->EdtMoveToFolder) {
        const std::string data = ToStd(P->EdtDataFolder->text());
        const std::string move = ToStd(P->EdtMoveToFolder->text());
        std::error_code ec;
        if (move.empty()) {
            Fail(P->EdtMoveToFolder, "Please select Move To Folder.");
            return false;
        }
        // is_directory reports false on error, so a path that does not exist fails here.
        if (!std::filesystem::is_directory(move, ec)) {
            Fail(P->EdtMoveToFolder, "The Move To Folder \"" + move + "\" not exists.");
            return false;
        }
        // The same folder written differently (a trailing separator, a link) is the same folder.
        if (move == data || std::filesystem::equivalent(move, data, ec)) {
            Fail(P->EdtMoveToFolder, "The Move To Folder can not same to Data Folder.");
            return false;
        }
    }
    if (!Scanned) {
        TSuspend s(this);
        Preview();
    }
    // The "no file" message already came from Preview; this branch only returns focus to the
    // folder edit.
    if (Files.empty()) {
        P->EdtDataFolder->setFocus();
        return false;
    }
    return true;
}

void TFolderChoiceController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    Options = dynamic_cast<TFolderChoiceOptions*>(model);
}

void TFolderChoiceController::CreateView() {
    auto* pkg = PackageAs<TFolderChoiceUIPackage>(Package, "TPartUIPackage", "TFolderChoiceUIPackage");
    View = std::make_unique<TFolderChoiceView>(pkg);
}

// Optional controls that are absent leave their option values untouched. Rescan comes last, after
// the folder, filter and recursion are written, so the option's file list follows the new
// settings.
void TFolderChoiceController::SaveToModel() {
    if (!Options) return;
    auto* p = FolderView()->P;
    Options->DataFolder = ToStd(p->EdtDataFolder->text());
    Options->Filter = ToStd(p->CbbFilter->currentText());
    Options->Recursive = p->ChkRecursive->isChecked();
    if (p->ChkFileNameAsColumn) Options->AddFileNameColumn = p->ChkFileNameAsColumn->isChecked();
    if (p->ChkWithoutExt) Options->FileNameWithoutExt = p->ChkWithoutExt->isChecked();
    if (p->ChkMoveFiles) Options->MoveFiles = p->ChkMoveFiles->isChecked();
    if (p->EdtMoveToFolder) Options->MoveToFolder = ToStd(p->EdtMoveToFolder->text());
    Options->Rescan();
}

// Setting the folder edit fires the view's reset, which clears Files, drops Scanned and writes a
// bare "Files :". The labels are therefore filled from the options after the edits are set.
// Scanned stays false, so Validate scans again.
void TFolderChoiceController::LoadFromModel() {
    if (!Options) return;
    auto* v = FolderView();
    TDataConvertView::TSuspend s(v);
    v->P->EdtDataFolder->setText(QString::fromStdString(Options->DataFolder));
    // An empty stored filter keeps the combo's current text.
    if (!Options->Filter.empty()) v->P->CbbFilter->setEditText(QString::fromStdString(Options->Filter));
    v->P->ChkRecursive->setChecked(Options->Recursive);
    if (v->P->ChkFileNameAsColumn) v->P->ChkFileNameAsColumn->setChecked(Options->AddFileNameColumn);
    if (v->P->ChkWithoutExt) v->P->ChkWithoutExt->setChecked(Options->FileNameWithoutExt);
    if (v->P->ChkMoveFiles) v->P->ChkMoveFiles->setChecked(Options->MoveFiles);
    if (v->P->EdtMoveToFolder) v->P->EdtMoveToFolder->setText(QString::fromStdString(Options->MoveToFolder));
    v->P->LblFileCount->setText("Files : " + QString::number(Options->GetItemCount()));
    if (v->P->LblFirstFile)
        v->P->LblFirstFile->setText("First File : " + QString::fromStdString(Options->FirstFile));
}

TNItemSourceSetController::TNItemSourceSetController()
    : Folder(std::make_unique<TFolderChoiceController>()), Source(std::make_unique<TRdfSourceController>()) {
    SubControllers = {Folder.get(), Source.get()};
    // A folder change first opens the folder's first file on the source page, and only then
    // notifies listeners.
    Folder->OnChange = [this](QObject* sender) {
        ShowFirstFile();
        NotifyChange(sender);
    };
    Source->OnChange = [this](QObject* sender) { NotifyChange(sender); };
}

void TNItemSourceSetController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    Options = dynamic_cast<TSourceSetOptions*>(model);
    // The folder options come from the N-item set's Choice and the file options from the set's
    // Source. Either can be null without affecting the other.
    auto* n = dynamic_cast<TNItemSourceSetOptions*>(model);
    Folder->SetModel(n ? n->Choice.get() : nullptr);
    Source->SetModel(Options ? Options->Source.get() : nullptr);
}

void TNItemSourceSetController::InitSubControllers() {
    // The N-item package carries two part packages: the folder controller uses FolderPart and the
    // source controller uses FilePart.
    auto* pkg = PackageAs<TNItemSourceUIPackage>(Package, "TUIPackage", "TNItemSourceUIPackage");
    Folder->SetPackage(&pkg->FolderPart);
    Source->SetPackage(&pkg->FilePart);
}

TSourceOptions* TNItemSourceSetController::CurrentSource() const {
    return Options ? Options->Source.get() : nullptr;
}

// Does nothing when there are no folder options or the folder has no first item. Otherwise the
// source page opens the item's full path.
void TNItemSourceSetController::ShowFirstFile() {
    if (!Folder->Options) return;
    const std::string first = Folder->Options->GetFirstItem();
    if (!first.empty()) Source->OpenSourceFile(Folder->Options->ToFullPath(first));
}

// ---- destination side ----

T1ItemDestSetController::T1ItemDestSetController() : Dest(std::make_unique<TTableDestController>()) {
    SubControllers = {Dest.get()};
    Dest->OnChange = [this](QObject* sender) { NotifyChange(sender); };
}

void T1ItemDestSetController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    // A model other than TDestSetOptions detaches the destination controller with nullptr.
    auto* set = dynamic_cast<TDestSetOptions*>(model);
    Dest->SetModel(set ? set->Dest.get() : nullptr);
}

void T1ItemDestSetController::InitSubControllers() {
    Dest->SetPackage(Package);
}

// Both methods only forward to the table destination controller.
void T1ItemDestSetController::SetSourceOptions(TSourceOptions* source) {
    Dest->SetSourceOptions(source);
}

void T1ItemDestSetController::RefreshFromSource() {
    Dest->RefreshFromSource();
}

// ---- row selection ----

void TConvertRowsSelectUIPackage::Bind(QWidget* dialog) {
    CbbConvertRows = Find<QComboBox>(dialog, "cbbConvertRows");
    EdtConvertRows = Find<QLineEdit>(dialog, "edtConvertRows");
    LblSkipRows = Find<QLabel>(dialog, "lblSkipRows");
    EdtSkipRows = Find<QLineEdit>(dialog, "edtSkipRows");
}

// The count and skip edits show only for a combo index above zero, that is, any choice except the
// first. They start hidden.
void TConvertRowsSelectController::CreateView() {
    P = PackageAs<TConvertRowsSelectUIPackage>(Package, "TPartUIPackage", "TConvertRowsSelectUIPackage");
    View = std::make_unique<TDataConvertView>();
    connect(P->CbbConvertRows, &QComboBox::currentIndexChanged, this, [this](int i) { ShowPart(i > 0); });
    ShowPart(false);
}

void TConvertRowsSelectController::ShowPart(bool on) {
    P->EdtConvertRows->setVisible(on);
    P->EdtSkipRows->setVisible(on);
    P->LblSkipRows->setVisible(on);
}

// LoadRows is 0 when the type is "All". Qt's toLongLong gives 0 for text that is not a number, so
// " 500 " becomes 500 and "abc" becomes 0. SkipRows follows the same rule.
void TConvertRowsSelectController::SaveToModel() {
    auto* o = dynamic_cast<TConvertRowsSelectOptions*>(Model);
    if (!o) return;
    o->LoadRowsType = P->CbbConvertRows->currentText().toStdString();
    o->LoadRows = o->LoadRowsType != "All" ? P->EdtConvertRows->text().trimmed().toLongLong() : 0;
    o->SkipRows = P->EdtSkipRows->text().trimmed().toLongLong();
}

void TConvertRowsSelectController::LoadFromModel() {
    auto* o = dynamic_cast<TConvertRowsSelectOptions*>(Model);
    if (!o) return;
    // The type name is matched ignoring case. If it is not found, the combo keeps its index.
    // ShowPart then follows the options' IsPart rather than the combo.
    const int i = P->CbbConvertRows->findText(QString::fromStdString(o->LoadRowsType), Qt::MatchFixedString);
    if (i >= 0) P->CbbConvertRows->setCurrentIndex(i);
    ShowPart(o->IsPart());
    P->EdtConvertRows->setText(QString::number(o->LoadRows));
    P->EdtSkipRows->setText(QString::number(o->SkipRows));
}

// ---- miscellaneous ----

void TConvertMiscUIPackage::Bind(QWidget* dialog) {
    EdtErrorsToAllow = Find<QLineEdit>(dialog, "edtErrorsToAllow");
    EdtLogFile = Find<QLineEdit>(dialog, "edtLogFile");
    MemSummary = Find<QPlainTextEdit>(dialog, "memSummary", false);
}

// The log file goes in the application data folder; if looking that folder up throws, the system
// temp folder is used instead. The file name is today's date as eight digits (year, month, day)
// plus ".log".
std::string DefaultLogFile() {
    std::string folder;
    try {
        folder = TPlaces::AppDataFolder();
    } catch (const std::exception&) {
        folder = QDir::tempPath().toStdString();
    }
    return (std::filesystem::path(folder) /
            (QDate::currentDate().toString("yyyyMMdd").toStdString() + ".log"))
        .string();
}

void TConvertMiscController::CreateView() {
    P = PackageAs<TConvertMiscUIPackage>(Package, "TPartUIPackage", "TConvertMiscUIPackage");
    View = std::make_unique<TDataConvertView>();
    // The default path fills the edit at creation. LoadFromModel replaces it only with a non-empty
    // stored log file.
    P->EdtLogFile->setText(QString::fromStdString(DefaultLogFile()));
}

void TConvertMiscController::SaveToModel() {
    auto* o = dynamic_cast<TConvertMiscOptions*>(Model);
    if (!o) return;
    bool ok = false;
    // Empty or non-numeric text gives DefaultErrorsToAllow; surrounding spaces are trimmed first,
    // so " 5 " gives 5.
    const long long n = P->EdtErrorsToAllow->text().trimmed().toLongLong(&ok);
    o->ErrorsToAllow = ok ? n : TConvertMiscOptions::DefaultErrorsToAllow;
    o->LogFile = ToStd(P->EdtLogFile->text());
}

void TConvertMiscController::LoadFromModel() {
    auto* o = dynamic_cast<TConvertMiscOptions*>(Model);
    if (!o) return;
    P->EdtErrorsToAllow->setText(QString::number(o->ErrorsToAllow));
    if (!o->LogFile.empty()) P->EdtLogFile->setText(QString::fromStdString(o->LogFile));
}

// ---- run ----

void TExecuteUIPackage::Bind(QWidget* dialog) {
    LblNotify = Find<QLabel>(dialog, "lblNotify");
    PbConvert = Find<QProgressBar>(dialog, "pbConvert");
    LblPercent = Find<QLabel>(dialog, "lblPercent");
    LblMessage = Find<QLabel>(dialog, "lblMessage");
    MemOutput = Find<QPlainTextEdit>(dialog, "memOutput");
    LblRate = Find<QLabel>(dialog, "lblRate", false);
    PbBatch = Find<QProgressBar>(dialog, "pbBatch", false);
    LblBatchNotify = Find<QLabel>(dialog, "lblBatchNotify", false);
    LblBatchPercent = Find<QLabel>(dialog, "lblBatchPercent", false);
    LblBatchMessage = Find<QLabel>(dialog, "lblBatchMessage", false);
    GrdFiles = Find<QTableWidget>(dialog, "grdFiles", false);
}

TConvertSessionExecuteController::TConvertSessionExecuteController()
    : Runner(std::make_unique<TConvertRunner>()) {}

TConvertSessionExecuteController::~TConvertSessionExecuteController() = default;

void TConvertSessionExecuteController::CreateView() {
    auto* p = PackageAs<TExecuteUIPackage>(Package, "TPartUIPackage", "TExecuteUIPackage");
    // The file progress widgets and the per-file grid are attached only for an N-to-1 run, and
    // each only when its optional control exists.
    Runner->SetProgressWidgets(p->PbConvert, p->LblNotify, p->LblPercent, p->LblMessage, p->MemOutput,
                               p->LblRate);
    if (NTo1 && p->PbBatch)
        Runner->SetBatchWidgets(p->PbBatch, p->LblBatchNotify, p->LblBatchPercent, p->LblBatchMessage,
                                "files");
    if (NTo1 && p->GrdFiles) Runner->SetFileGrid(p->GrdFiles);
}

// Refuses when a run is already going or no session is set. The connection is checked only when a
// target factory exists. An exception from Start is written to the output box and reported as
// false rather than passed on.
bool TConvertSessionExecuteController::Run() {
    if (Running() || !Session) return false;
    auto* p = PackageAs<TExecuteUIPackage>(Package, "TPartUIPackage", "TExecuteUIPackage");
    if (TDBObjectFactory* target = TAppGlobals::TargetDBObjects()) {
        if (!target->IsConnected()) {
            TWizardMessages::Show(p->MemOutput->window(), "Not connected to the target database.");
            return false;
        }
    }
    try {
        return Runner->Start(Session);
    } catch (const std::exception& e) {
        p->MemOutput->appendPlainText(QString::fromStdString(e.what()));
        return false;
    }
}

// Stopping when nothing runs does nothing. Otherwise the runner is told to stop and the
// application's display name is changed.
void TConvertSessionExecuteController::Stop() {
    if (!Running()) return;
    Runner->Stop();
    QApplication::setApplicationDisplayName("QuandrelConvert Stop");
}

} // namespace quandrel
