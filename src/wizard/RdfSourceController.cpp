/*
 * Runs the RDF source step. The UI package finds the page's widgets by object name. The view loads
 * a file's structure off the UI thread, shows its text and a class list with subject counts, and
 * previews rows for the chosen data mode. Typing in the file field restarts a 400 ms timer, and
 * loading starts only after the pause. Changes the code makes itself are wrapped in TSuspend, so
 * the mode and class handlers, which check EventsSuspended, do not run twice. The controller
 * copies file, mode, class and contexts folder between the view and TRdfSourceOptions.
 */
#include "wizard/RdfSourceController.h"

#include "base/Exception.h"
#include "rdf/table/RdfFileStructCache.h"
#include "session/RdfSourceOptions.h"
#include "textio/FileUtil.h"
#include "textio/TxtFileLineCounter.h"
#include "wizard/PreviewGrid.h"
#include "wizard/WizardMessages.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <algorithm>
#include <filesystem>

namespace quandrel {

void TRdfSourceUIPackage::Bind(QWidget* dialog) {
    Dialog = dialog;
    // The file label and field are looked up as required only for "SetType1To1". The note label
    // and browse button are always looked up with false.
    const bool fileRequired = SetType == "SetType1To1";
    LblDataFile = Find<QLabel>(dialog, "lblDataFile", fileRequired);
    EdtDataFile = Find<QLineEdit>(dialog, "edtDataFile", fileRequired);
    RgDataViewAs = Find<QGroupBox>(dialog, "rgDataViewAs");
    LblRdfClassType = Find<QLabel>(dialog, "lblRdfClassType");
    CbbRdfClassType = Find<QComboBox>(dialog, "cbbRdfClassType");
    EdtFileData = Find<QPlainTextEdit>(dialog, "edtFileData");
    GrdData = Find<QTableView>(dialog, "grdData");
    LblPreviewNote = Find<QLabel>(dialog, "lblPreviewNote", false);
    BtnBrowse = Find<QWidget>(dialog, "btnBrowseDataFile", false);
    if (!fileRequired) {
        // The files of a set come from the folder page.
        if (EdtDataFile) EdtDataFile->setEnabled(false);
        if (BtnBrowse) BtnBrowse->setEnabled(false);
    }
}

// Gives each class with its subject count, or 0 when the structure has no table, sorted by count,
// highest first. stable_sort keeps the class list's order for ties, so {A:3, B:7, C:3} becomes B,
// A, C. No class list gives an empty result.
std::vector<std::pair<std::string, long long>> CountClassSubjects(TRdfFileStruct& fs) {
    std::vector<std::pair<std::string, long long>> out;
    if (!fs.Classes) return out;
    if (fs.Table) {
        // The subjects a class's relational view lists: those whose own type statement names it.
        const auto counts = CountClassSubjects(*fs.Table, fs.Classes->Items());
        for (std::size_t i = 0; i < counts.size(); ++i)
            out.emplace_back(fs.Classes->Items()[i], counts[i]);
    } else {
        for (const auto& cls : fs.Classes->Items())
            out.emplace_back(cls, 0);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

TRdfSourceView::TRdfSourceView(TRdfSourceUIPackage* package)
    : ContextsDir(TRdfSourceOptions::WindowContextsDir()), P(package) {
    // Single-shot and restarted on each keystroke, so a file loads only 400 ms after typing stops.
    TypingPause.setSingleShot(true);
    TypingPause.setInterval(400);
    connect(&TypingPause, &QTimer::timeout, this, [this] { FileEdited(); });
    if (P->EdtDataFile) {
        // textChanged only restarts the timer and does not check suspension. OpenFile stops the
        // timer again after setting the text itself.
        connect(P->EdtDataFile, &QLineEdit::textChanged, this, [this] { TypingPause.start(); });
        // Return or leaving the field loads at once.
        connect(P->EdtDataFile, &QLineEdit::editingFinished, this, [this] { FlushPendingLoad(); });
        WatchEvent(P->EdtDataFile, "OnChange");
    }
    // The mode's preview follows the checked button however it became checked (a click, a key,
    // or code): the choice is the value, not the click.
    connect(Group(), &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // A mode checked under TSuspend, or with no file named, builds no preview here.
        if (checked && !EventsSuspended() && !GetFileName().empty()) ApplyDataMode();
    });
    connect(P->CbbRdfClassType, &QComboBox::currentIndexChanged, this, [this] { ApplyClassType(); });
    WatchEvent(Group(), "OnChange");
    WatchEvent(P->CbbRdfClassType, "OnChange");
    // Starts with an empty grid so the grid has its model from the beginning.
    FillPreviewGrid(P->GrdData, {}, {}, 0);
}

QButtonGroup* TRdfSourceView::Group() const {
    return P->RgDataViewAs->findChild<QButtonGroup*>();
}

void TRdfSourceView::FileEdited() {
    if (IsBusy()) {
        // A load is already running, so this one is put off by another 400 ms instead of being
        // dropped.
        TypingPause.start(); // the page is still reading; try again after it
        return;
    }
    // The name that is already loaded is not loaded again, so retyping it costs nothing.
    if (GetFileName().empty() || GetFileName() == Loaded) return;
    // A missing file is ignored here; Validate reports it when Next is pressed.
    if (!std::filesystem::is_regular_file(GetFileName())) return; // reported on Next
    const bool wasSuspended = EventsSuspended();
    ClearPage();
    (void)wasSuspended;
    LoadFile();
}

void TRdfSourceView::FlushPendingLoad() {
    // Nothing happens only when no timer is pending and the name is empty or already loaded.
    // Otherwise the pending load runs now.
    if (!TypingPause.isActive() && (GetFileName().empty() || GetFileName() == Loaded)) return;
    TypingPause.stop();
    FileEdited();
}

void TRdfSourceView::ClearPage() {
    // Suspended so that going back to S-P-O does not trigger ApplyDataMode on the old structure.
    TSuspend s(this);
    Group()->button(0)->setChecked(true);
    P->CbbRdfClassType->clear();
    SetRelationalVisible(false);
    FillPreviewGrid(P->GrdData, {}, {}, 0);
}

void TRdfSourceView::SetRelationalVisible(bool on) {
    P->LblRdfClassType->setVisible(on);
    P->CbbRdfClassType->setVisible(on);
}

void TRdfSourceView::LoadFile() {
    const std::string name = GetFileName();
    if (name.empty()) return;
    if (!std::filesystem::is_regular_file(name)) {
        Fail(P->EdtDataFile, "Rdf File: \"" + name + "\" not exists.");
        return;
    }
    // The results are gathered in locals and stored in members only after the background step
    // succeeds.
    std::shared_ptr<TRdfFileStruct> fs;
    std::string text;
    std::vector<std::pair<std::string, long long>> classes;
    try {
        RunInBackground([&] {
            fs = TRdfFileStructCache::Instance().GetFileStruct(name);
            // A structure a previous run left on a later batch starts again at the first.
            if (fs->IsPaged() && fs->BatchIndex() != 0) fs->Restart();
            text = FilePreviewText(name, TFileLineCountCache::GetExtent(name).Lines);
            classes = CountClassSubjects(*fs);
        });
    } catch (const std::exception& e) {
        // After a failure no file counts as loaded, so Validate refuses Next.
        Loaded.clear();
        FileStruct.reset();
        Fail(P->EdtDataFile, e.what());
        return;
    }
    Loaded = name;
    FileStruct = fs;
    // JSON-LD previews 20 rows; other formats preview 100.
    PreviewRowLimit = fs->FormatName == "jsonld" ? 20 : 100;
    ShowFileText(text);
    {
        TSuspend s(this);
        P->CbbRdfClassType->clear();
        // The shown text is "class  (n)" and the item data is the bare class. GetClassType and
        // SelectClassType use the data, so the count suffix never reaches the options.
        for (const auto& [cls, n] : classes)
            P->CbbRdfClassType->addItem(QString::fromStdString(cls) + "  (" + QString::number(n) + ")",
                                        QString::fromStdString(cls));
        // No class is chosen until Relational is picked; ApplyDataMode then takes the first one,
        // which has the most subjects.
        P->CbbRdfClassType->setCurrentIndex(-1);
        // Reset to S-P-O under suspension; the preview comes from the one ApplyDataMode call
        // below.
        Group()->button(0)->setChecked(true);
    }
    // S-P-O and Quads read a large file batch by batch; the relational view gathers each subject's
    // statements from the whole triple table, so it is offered only for a file loaded whole.
    P->RgDataViewAs->setEnabled(true);
    // Button 1 is Relational. It is enabled only when the structure allows choosing the data mode.
    Group()->button(1)->setEnabled(fs->DataModeSelectable);
    Group()->button(1)->setToolTip(
        fs->DataModeSelectable ? QString()
                               : QString("Relational reads the whole file into memory: files up to 20 MiB."));
    if (P->LblPreviewNote) {
        P->LblPreviewNote->setVisible(!fs->DataModeSelectable);
        P->LblPreviewNote->setText(
            "This file is larger than 20 MiB: it is read in batches, so the preview comes from its first "
            "batch, and it can be converted as S-P-O or Quads, not as Relational.");
    }
    // Under a caller's TSuspend, as in LoadFromModel, no preview is built here; the caller applies
    // the saved mode afterwards.
    if (!EventsSuspended()) ApplyDataMode();
}

void TRdfSourceView::OpenFile(const std::string& fileName) {
    // The page is cleared and the text set under suspension. Stopping the timer then cancels the
    // load that textChanged queued.
    ClearPage();
    {
        TSuspend s(this);
        P->EdtDataFile->setText(QString::fromStdString(fileName));
    }
    TypingPause.stop();
    // Loaded is cleared so that if the file is missing, the previous name no longer counts as
    // loaded and Validate fails.
    Loaded.clear();
    LoadFile();
}

void TRdfSourceView::ApplyDataMode() {
    if (!FileStruct) return;
    const std::string mode = GetDataMode();
    if (mode == "Relational") {
        SetRelationalVisible(true);
        // Relational with no class chosen picks index 0 under suspension and applies it once,
        // below.
        if (P->CbbRdfClassType->count() > 0 && P->CbbRdfClassType->currentIndex() < 0) {
            TSuspend s(this);
            P->CbbRdfClassType->setCurrentIndex(0);
        }
        ApplyClassType();
        return;
    }
    SetRelationalVisible(false);
    try {
        RunInBackground([&] {
            if (mode == "Quads") {
                // A copy of the structure's quads options gets this view's contexts folder, so the
                // preview reads contexts the same way a run will.
                TQuadsOptions options = FileStruct->QuadsOptions;
                options.ContextsDir = ContextsDir;
                FileStruct->SetQuadsOptions(options);
            }
            FileStruct->SetDataMode(mode);
        });
    } catch (const std::exception& e) {
        // no rows of the mode left before stay under the one that failed
        FillPreviewGrid(P->GrdData, {}, {}, 0);
        Fail(P->RgDataViewAs, e.what());
        return;
    }
    ShowPreview();
    Changed(Group());
}

void TRdfSourceView::ApplyClassType() {
    if (!FileStruct) return;
    // The grid is emptied first, so a failure leaves no rows of the previous class on show.
    FillPreviewGrid(P->GrdData, {}, {}, 0);
    const std::string cls = GetClassType();
    const std::string mode = GetDataMode();
    try {
        RunInBackground([&] {
            // The mode is set before the class type.
            FileStruct->SetDataMode(mode);
            FileStruct->SetClassType(cls);
        });
    } catch (const std::exception& e) {
        Fail(P->CbbRdfClassType, e.what());
        return;
    }
    ShowPreview();
    Changed(P->CbbRdfClassType);
}

void TRdfSourceView::ShowFileText(const std::string& text) {
    P->EdtFileData->setPlainText(QString::fromStdString(text));
}

void TRdfSourceView::ShowPreview() {
    if (!FileStruct) return;
    const long long limit = PreviewRowLimit;
    try {
        RunInBackground([&] {
            // A paged structure is rewound to its first batch, so the preview always shows the
            // file's start.
            if (FileStruct->IsPaged() && FileStruct->BatchIndex() != 0) FileStruct->Restart();
            FileStruct->LoadPreview(limit);
        });
    } catch (const std::exception& e) {
        Fail(P->GrdData, e.what());
        return;
    }
    FillPreviewGrid(P->GrdData, FileStruct->DisplayColumns, FileStruct->PreviewRows, limit);
}

std::string TRdfSourceView::GetFileName() const {
    // Without a file field, the loaded name stands in.
    return P->EdtDataFile ? ToStd(P->EdtDataFile->text()) : Loaded;
}

std::string TRdfSourceView::GetDataMode() const {
    auto* b = Group()->checkedButton();
    // The data mode is the checked button's caption: "S-P-O", "Relational" or "Quads".
    return b ? b->text().toStdString() : std::string();
}

std::string TRdfSourceView::GetClassType() const {
    return P->CbbRdfClassType->currentData().toString().toStdString();
}

void TRdfSourceView::SelectDataMode(const std::string& mode) {
    for (auto* b : Group()->buttons()) {
        if (b->text().toStdString() == mode) {
            {
                // Checked under suspension and applied explicitly, so the mode is applied once.
                // This also covers a button that was already checked, where no toggle signal
                // fires.
                TSuspend s(this);
                b->setChecked(true);
            }
            ApplyDataMode();
            return;
        }
    }
    Fail(P->RgDataViewAs, "DataMode: \"" + mode + "\" not exists.");
}

void TRdfSourceView::SelectClassType(const std::string& classType) {
    // Searches the item data, which holds the bare class name.
    const int i = P->CbbRdfClassType->findData(QString::fromStdString(classType));
    if (i < 0) {
        Fail(P->CbbRdfClassType, "RdfClassType: \"" + classType + "\" not exists.");
        return;
    }
    {
        TSuspend s(this);
        P->CbbRdfClassType->setCurrentIndex(i);
    }
    ApplyClassType();
}

bool TRdfSourceView::Validate() {
    // A missing or disabled file field, as on set wizards, leaves nothing to check here.
    if (!P->EdtDataFile || !P->EdtDataFile->isEnabled()) return true;
    const std::string name = GetFileName();
    if (name.empty()) {
        Fail(P->EdtDataFile, "Please select data file.");
        return false;
    }
    if (!std::filesystem::is_regular_file(name)) {
        Fail(P->EdtDataFile, "Rdf File: \"" + name + "\" not exists.");
        return false;
    }
    // Loads a name typed less than 400 ms ago. The step is valid only if a structure for this
    // exact name loaded.
    FlushPendingLoad();
    return FileStruct != nullptr && Loaded == name;
}

// ---- controller ----

void TRdfSourceController::CreateView() {
    auto* pkg = PackageAs<TRdfSourceUIPackage>(Package, "TSourceUIPackage", "TRdfSourceUIPackage");
    View = std::make_unique<TRdfSourceView>(pkg);
}

void TRdfSourceController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    Options = dynamic_cast<TRdfSourceOptions*>(model);
    // A model of another type raises a cast error. A null model leaves Options null, and the save
    // and load methods then do nothing.
    if (model && !Options) CastError("TDataConvertModel", "TRdfSourceOptions", model->ClassName());
}

void TRdfSourceController::SaveToModel() {
    if (!Options) return;
    auto* v = SourceView();
    Options->SetSourceFile(v->GetFileName());
    Options->DataMode = v->GetDataMode();
    Options->SetClassType(v->GetClassType());
    // the folder the preview read with, so a run (here or from the command line) reads alike
    Options->ContextsDir = Options->IsQuads() ? v->ContextsDir : std::string();
}

void TRdfSourceController::LoadFromModel() {
    if (!Options) return;
    auto* v = SourceView();
    // Held for the whole load, so OpenFile builds no intermediate S-P-O preview before the saved
    // mode is selected.
    TDataConvertView::TSuspend s(v);
    v->ContextsDir =
        Options->ContextsDir.empty() ? TRdfSourceOptions::WindowContextsDir() : Options->ContextsDir;
    v->OpenFile(Options->GetSourceFile());
    if (!Options->DataMode.empty()) v->SelectDataMode(Options->DataMode);
    // A saved class is applied only when the mode that ended up selected is Relational.
    if (v->GetDataMode() == "Relational" && !Options->ClassType.empty())
        v->SelectClassType(Options->ClassType);
}

void TRdfSourceController::OpenSourceFile(const std::string& fileName) {
    SourceView()->OpenFile(fileName);
}

} // namespace quandrel
