/*
 * Builds and runs the conversion wizard. Build creates the dialogs through the page registry in
 * step order, wires navigation, binds the UI packages, then creates the session, the controller
 * configuration and the save agent, which need the earlier parts. Switch keeps one dialog visible
 * at a time. Each forward step validates and saves its controllers into the session, then calls
 * the destination's AfterLoad so its structure follows. Subclasses supply the source-side dialogs,
 * titles and package bindings for the 1-to-1 and N-to-1 flows. CloseAll ends the nested event loop
 * that Run waits in.
 */
#include "wizard/ConvertWizard.h"

#include "session/DBObjectFactory.h"
#include "base/AppGlobals.h"
#include "base/Exception.h"
#include "base/Log.h"
#include "postgres/logon/DBLogon.h"
#include "session/ConvertSession.h"
#include "session/DestOptions.h"
#include "session/ItemMapOptions.h"
#include "session/RdfSourceOptions.h"
#include "session/SourceOptions.h"
#include "session/SourceSetOptions.h"
#include "wizard/OpenRdfDlg.h"
#include "wizard/OpenUrlPage.h"
#include "wizard/SetTableDlg.h"
#include "wizard/SummaryDlg.h"
#include "wizard/SummaryPreview.h"
#include "wizard/WizardMessages.h"
#include "wizard/batch/BatchTools.h"
#include "wizard/run/SessionSaveDlg.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

namespace quandrel {

// ---- page registry ----

TWizardPageRegistry& TWizardPageRegistry::Instance() {
    // A function-local static: built on first use, with all built-in makers registered by the
    // constructor.
    static TWizardPageRegistry registry;
    return registry;
}

TWizardPageRegistry::TWizardPageRegistry() {
    // One maker serves both "Source" and "SourceFirst", so the N-to-1 first-file step uses the
    // same dialog class as the 1-to-1 source step.
    auto rdf = [](QWidget* p) -> TWizardDlg* { return new TOpenRdfDlg(p); };
    Register("Rdf", "Source", rdf);
    Register("Rdf", "SourceFirst", rdf);
    Register("Rdf", "Url", [](QWidget* p) -> TWizardDlg* { return new TOpenUrlPage(p); });
    Register("RdfSet", "SourceSet", [](QWidget* p) -> TWizardDlg* { return new TFolderChoiceDlg(p); });
    Register("Table", "Dest", [](QWidget* p) -> TWizardDlg* { return new TSetTableDlg(p); });
    Register("Table", "Summary", [](QWidget* p) -> TWizardDlg* { return new TSummaryDlg(p); });
    Register("Rdf", "Convert", [](QWidget* p) -> TWizardDlg* { return new TConvertDlg(p); });
    Register("RdfSet", "Convert", [](QWidget* p) -> TWizardDlg* { return new TConvertDlg(p, true); });
}

void TWizardPageRegistry::Register(const std::string& type, const std::string& role, TMaker maker) {
    // Assignment through operator[] replaces any maker already held for the pair, so a later
    // registration overrides a built-in one.
    Makers[{type, role}] = std::move(maker);
}

bool TWizardPageRegistry::Has(const std::string& type, const std::string& role) const {
    return Makers.count({type, role}) > 0;
}

TWizardDlg* TWizardPageRegistry::Create(const std::string& type, const std::string& role,
                                        QWidget* parent) const {
    auto it = Makers.find({type, role});
    // The registry keeps no pointer to the dialog it makes; the caller owns it.
    if (it == Makers.end()) throw Exception("No wizard dialog for " + type + " " + role);
    return it->second(parent);
}

// ---- form mapper ----

void TConvertSessionFormMapper::LoadAll() {
    for (auto* c : Controllers)
        c->LoadSessionOptions();
}

void TConvertSessionFormMapper::SaveAll() {
    for (auto* c : Controllers)
        c->SaveSessionOptions();
}

// Validation stops at the first controller that fails, so the controllers after it are not
// validated.
bool TConvertSessionFormMapper::ValidateAll() {
    for (auto* c : Controllers)
        if (!c->ValidateAll()) return false;
    return true;
}

// ---- view configuration ----

TConvertSessionViewConfiguration::TConvertSessionViewConfiguration(TConvertSession& session,
                                                                   TConvertUIPackage& packages, bool nTo1)
    : Session(session) {
    // The initial source comes from the session; dest is null when the destination options are not
    // table options.
    TSourceOptions* source = session.SourceSet->Source.get();
    auto* dest = dynamic_cast<TTableDestOptions*>(session.DestSet->Dest.get());

    if (nTo1)
        SourceSet = std::make_unique<TNItemSourceSetController>();
    else
        SourceSet = std::make_unique<T1ItemSourceSetController>();
    SourceSet->SetModel(session.SourceSet.get());
    // The cast gives both branches the common type TUIPackage*.
    SourceSet->SetPackage(nTo1 ? static_cast<TUIPackage*>(&packages.SetSourcePackage)
                               : &packages.SourcePackage);

    DestSet = std::make_unique<T1ItemDestSetController>();
    DestSet->SetModel(session.DestSet.get());
    DestSet->SetSourceOptions(source);
    DestSet->SetPackage(&packages.DestPackage);

    ItemMap = std::make_unique<TNullController>();
    ItemMap->SetModel(session.ItemMap.get());

    FieldMap = std::make_unique<TFieldMapController>(source, dest);
    FieldMap->SetPackage(&packages.FieldMapPackage);

    Preview = std::make_unique<TNullController>();

    RowsSelect = std::make_unique<TConvertRowsSelectController>();
    RowsSelect->SetModel(&session.RowsSelect);
    RowsSelect->SetPackage(&packages.RowsSelectPackage);

    Execute = std::make_unique<TConvertSessionExecuteController>();
    Execute->Session = &session;
    Execute->NTo1 = nTo1;
    Execute->SetPackage(&packages.ExecutePackage);

    Misc = std::make_unique<TConvertMiscController>();
    Misc->SetModel(&session.Misc);
    Misc->SetPackage(&packages.MiscPackage);

    // This order is the order of LoadAll, SaveAll and ValidateAll: source before destination
    // before field map.
    Mapper.Controllers = {SourceSet.get(), DestSet.get(),    ItemMap.get(), FieldMap.get(),
                          Preview.get(),   RowsSelect.get(), Execute.get(), Misc.get()};

    // Source and destination edits come back here, so the dependent controllers follow them.
    SourceSet->OnChange = [this](QObject*) { SourceChanged(); };
    DestSet->OnChange = [this](QObject*) { DestChanged(); };
}

TConvertSessionViewConfiguration::~TConvertSessionViewConfiguration() = default;

// The order matters: both controllers get the new source, the destination refreshes and saves,
// AfterLoad rebuilds the destination's structure, and only then does the field map rebuild,
// against the updated destination.
void TConvertSessionViewConfiguration::SourceChanged() {
    TSourceOptions* source = SourceSet->CurrentSource();
    DestSet->SetSourceOptions(source);
    FieldMap->SetSourceOptions(source);
    DestSet->RefreshFromSource();
    // The table text may have become empty: the destination forgets the old table.
    DestSet->SaveSessionOptions();
    Session.DestSet->AfterLoad();
    FieldMap->RefreshFromSource();
}

void TConvertSessionViewConfiguration::DestChanged() {
    FieldMap->RefreshFromDest();
}

// ---- wizard ----

TConvertWizard::TConvertWizard(std::unique_ptr<TConvertTypeOptions> options, QWidget* parent)
    : Options(std::move(options)), Parent(parent) {}

// The controllers go first, while the dialogs still exist. A QPointer whose dialog was already
// destroyed yields null, and deleting null does nothing.
TConvertWizard::~TConvertWizard() {
    Configuration.reset();
    for (auto& d : Dialogs)
        delete d.data();
}

// The application-wide factory is used when there is one; otherwise the wizard makes its own once
// and keeps it for its lifetime.
TConvertSessionObjectFactory& TConvertWizard::Factory() {
    if (auto* f = TAppGlobals::SessionObjectFactory()) return *f;
    if (!OwnFactory) OwnFactory = std::make_unique<TBrisktalSessionObjectFactory>();
    return *OwnFactory;
}

// Dialogs keeps creation order, which is step order; GoBack and the step indices from SetSteps
// depend on it.
TWizardDlg* TConvertWizard::CreateDialog(const std::string& type, const std::string& role) {
    TWizardDlg* dlg = TWizardPageRegistry::Instance().Create(type, role, Parent);
    dlg->setWindowModality(Qt::ApplicationModal);
    Dialogs.emplace_back(dlg);
    return dlg;
}

// Dialogs are created in step order: source steps, target, subclass hook, summary, convert.
void TConvertWizard::Build() {
    CreateSourceDialogs();
    TargetDialog = CreateDialog(Options->DestType, "Dest");
    AfterCreateDialogs();
    SummaryDialog = static_cast<TSummaryDlg*>(CreateDialog(Options->DestType, "Summary"));
    ConvertDialog = static_cast<TConvertDlg*>(CreateDialog(Options->SourceType, "Convert"));

    // Only the target and summary Next actions are set here; the subclasses set the source steps'
    // Next.
    TargetDialog->OnNext = [this] { GoToSummary(); };
    SummaryDialog->OnNext = [this] { GoToConvert(); };
    for (auto& d : Dialogs) {
        TWizardDlg* dlg = d.data();
        dlg->OnBack = [this, dlg] { GoBack(dlg); };
        dlg->OnClose = [this, dlg] { CloseAll(dlg); };
        // A running conversion is never freed under its loop: closing asks it to stop instead.
        dlg->CanClose = [this, dlg] {
            // A run is asked about first, then stopped and waited for before anything is freed.
            if (Running() && !Configuration->Execute->Runner->ConfirmClose(dlg)) return false;
            // The wizard closing as a whole: a changed session is offered for saving once.
            if (Closing || !SaveAgent) return true;
            return SaveAgent->CloseQuery(*Session);
        };
    }
    // Errors from showing the result are reported on the convert dialog instead of leaving the
    // slot.
    ConvertDialog->OnStop = [this] { Configuration->Execute->Stop(); };
    ConvertDialog->OnSaveSession = [this] { SaveSession(); };
    ConvertDialog->OnView = [this] {
        try {
            Configuration->DestSet->Dest->ShowResult();
        } catch (const std::exception& e) {
            TWizardMessages::Show(ConvertDialog, e.what());
        }
    };

    // Packages are bound to the dialogs before the configuration that uses them exists; the
    // configuration needs both the packages and the session.
    Packages = std::make_unique<TConvertUIPackage>();
    AfterCreatePackages();
    BindPackages();
    // The session gets Options->Clone() rather than Options itself, which stays owned by the
    // wizard.
    Session = NewSession(Factory(), Options->Clone());
    AfterCreateSession();
    Configuration =
        std::make_unique<TConvertSessionViewConfiguration>(*Session, *Packages, Options->IsNTo1());
    // With the wizard as context, the connection ends when the wizard is destroyed; the QPointer
    // check covers a convert dialog already gone.
    connect(Configuration->Execute->Runner.get(), &TConvertRunner::Finished, this, [this] {
        if (!ConvertDialog) return;
        ConvertDialog->SetRunning(false);
        // "Converting..." no longer holds once the run ended.
        if (auto* message = ConvertDialog->findChild<QLabel*>("lblMessage")) message->clear();
    });

    // Created after the configuration and session, which its callbacks use.
    SaveAgent = std::make_unique<TSessionSaveLoadAgent>(Factory());
    SaveAgent->CommitPages = [this] {
        // Half-filled pages keep what they can: the question is about what the user entered.
        try {
            Configuration->Mapper.SaveAll();
            Session->DestSet->AfterLoad();
        } catch (const std::exception& e) {
            TLog::GetLogger().Debug(std::string("Session pages not fully committed: ") + e.what());
        }
    };
    SaveAgent->ValidatePages = [this] { return Configuration->Mapper.ValidateAll(); };
    SaveAgent->ReloadPages = [this] { Configuration->Mapper.LoadAll(); };
    SaveAgent->AskYesNo = [this](const std::string& q) { return TWizardMessages::Ask(Current(), q); };
    SaveAgent->ShowError = [this](const std::string& m) { TWizardMessages::Show(Current(), m); };
    SaveAgent->RunSaveDialog = [this](const TConvertSession& session) {
        // A test replacement of the save dialog takes precedence over the real one.
        if (RunSaveDialog) return RunSaveDialog(session);
        return TSessionSaveDlg::Run(session, Current());
    };
    SaveAgent->MakeBatchFile = [this](const std::string& file) {
        CreateBatchFileForSession(Current(), QString::fromStdString(file));
    };
    // The target logon is set only when application-wide target database objects exist.
    if (TDBObjectFactory* target = TAppGlobals::TargetDBObjects())
        SaveAgent->TargetLogon = &target->GetLogon()->GetLogonOption();

    // Titles are filled once all dialogs exist, since the subclasses count their optional steps;
    // each dialog gets its index in the step list.
    FillTitles();
    for (std::size_t i = 0; i < Dialogs.size(); ++i)
        Dialogs[i]->SetSteps(Titles, static_cast<int>(i));
}

// The first visible dialog in step order, or null when none is shown or all are destroyed.
TWizardDlg* TConvertWizard::Current() const {
    for (auto& d : Dialogs)
        if (d && d->isVisible()) return d.data();
    return nullptr;
}

// False before the configuration exists, which is during Build.
bool TConvertWizard::Running() const {
    return Configuration && Configuration->Execute->Running();
}

// Calling Start again while a dialog is visible leaves the current step as it is.
void TConvertWizard::Start() {
    if (!Current() && !Dialogs.empty()) Dialogs.front()->show();
}

// Waits in a nested event loop, ended by CloseAll; it is skipped when the wizard is already
// closing or nothing was shown.
void TConvertWizard::Run() {
    Start();
    if (!Closing && Current()) Loop.exec();
}

// The new dialog is shown before the old one is hidden, so one is always visible; when from equals
// to, nothing is hidden.
void TConvertWizard::Switch(TWizardDlg* from, TWizardDlg* to) {
    to->show();
    to->raise();
    to->activateWindow();
    if (from && from != to) from->hide();
}

// The search starts at index 1 because the first dialog has no previous step; a dialog not in the
// list does nothing.
void TConvertWizard::GoBack(TWizardDlg* from) {
    for (std::size_t i = 1; i < Dialogs.size(); ++i)
        if (Dialogs[i] == from) {
            Switch(from, Dialogs[i - 1]);
            return;
        }
}

// Each check runs before its own save: destination, then field map, then the rows selection. A
// failed validation stays on the target page; an exception is shown there and the page does not
// change.
void TConvertWizard::GoToSummary() {
    try {
        if (!Configuration->DestSet->ValidateAll()) return;
        Configuration->DestSet->SaveSessionOptions();
        if (!Configuration->FieldMap->ValidateAll()) return;
        Configuration->FieldMap->Commit();
        // The destination's structure takes the map just stored (fields, formats, NULL texts).
        Session->DestSet->AfterLoad();
        Configuration->RowsSelect->SaveSessionOptions();
        SummaryDialog->findChild<QPlainTextEdit*>("memSummary")
            ->setPlainText(QString::fromStdString(Session->Describe()));
        FillPreview();
    } catch (const std::exception& e) {
        TWizardMessages::Show(TargetDialog, e.what());
        return;
    }
    Switch(TargetDialog, SummaryDialog);
}

// Does nothing when the summary has no preview grid or no source is current.
void TConvertWizard::FillPreview() {
    auto* grid = SummaryDialog->findChild<QTableWidget*>("grdPreview");
    TSourceOptions* source = Configuration->SourceSet->CurrentSource();
    if (!grid || !source) return;
    FillSummaryPreview(grid, SummaryPreviewLayout(*source, Session->DestSet->Dest->FieldNames));
}

// The convert page is shown first; if saving the pages fails, the error appears there and no run
// starts. The page is marked running only when Run reports a start.
void TConvertWizard::GoToConvert() {
    Switch(SummaryDialog, ConvertDialog);
    try {
        Configuration->Mapper.SaveAll();
        Session->DestSet->AfterLoad();
    } catch (const std::exception& e) {
        TWizardMessages::Show(ConvertDialog, e.what());
        return;
    }
    if (Configuration->Execute->Run()) ConvertDialog->SetRunning(true);
}

// The Closing flag stops re-entry: closing each other dialog passes through CanClose, which then
// answers yes without asking again. The dialog that started the close is skipped since it is
// already closing.
void TConvertWizard::CloseAll(TWizardDlg* from) {
    if (Closing) return;
    Closing = true;
    for (auto& d : Dialogs)
        if (d && d.data() != from) d->close();
    Loop.quit();
    if (OnFinished) OnFinished();
}

void TConvertWizard::SaveSession() {
    SaveAgent->Save(*Session);
}

// On failure the error is shown against the parent window and the current page stays.
void TConvertWizard::LoadSessionFile(const std::string& path) {
    TLog::GetLogger().Debug("Load session file: " + path);
    try {
        Session->LoadFromFile(path);
        Configuration->Mapper.LoadAll();
    } catch (const std::exception& e) {
        TWizardMessages::Show(Parent, e.what());
        return;
    }
    ShowLoaded();
}

// A preview failure is only logged, so a loaded session is still shown on the summary page; Switch
// also works when no dialog was visible.
void TConvertWizard::ShowLoaded() {
    SummaryDialog->findChild<QPlainTextEdit*>("memSummary")
        ->setPlainText(QString::fromStdString(Session->Describe()));
    try {
        FillPreview();
    } catch (const std::exception& e) {
        TLog::GetLogger().Debug(std::string("Summary preview not filled: ") + e.what());
    }
    TWizardDlg* now = Current();
    Switch(now, SummaryDialog);
}

void TConvertWizard::OpenSourceFile(const std::string& path) {
    Configuration->SourceSet->SourceController()->OpenSourceFile(path);
}

// ---- 1 to 1 ----

T1To1Wizard::T1To1Wizard(std::unique_ptr<TConvertTypeOptions> options, QWidget* parent)
    : TConvertWizard(std::move(options), parent) {
    // Build runs here rather than in the base constructor, where the virtual hooks would not reach
    // this class's overrides.
    Build();
}

void T1To1Wizard::CreateSourceDialogs() {
    // An address source adds its page before the source page and becomes the first step, without
    // Back.
    if (Options->SourceStoreType == "Url") {
        UrlDialog = CreateDialog(Options->SourceType, "Url");
        UrlDialog->HideBack();
        UrlDialog->OnNext = [this] { UrlDone(); };
    }
    SourceDialog = CreateDialog(Options->SourceType, "Source");
    // The source page hides Back only when it is the first step.
    if (!UrlDialog) SourceDialog->HideBack();
    SourceDialog->OnNext = [this] { SourceDone(); };
}

// One title per dialog in step order (four, or five with the address page), so the SetSteps index
// matches.
void T1To1Wizard::FillTitles() {
    Titles.clear();
    if (UrlDialog) Titles.push_back({"Url", "Open Url"});
    Titles.push_back({"Source", "Open Source"});
    Titles.push_back({"Target", "Set Target"});
    Titles.push_back({"Summary", "Summary"});
    Titles.push_back({"Convert", "Convert Data"});
}

void T1To1Wizard::UrlDone() {
    auto* page = static_cast<TOpenUrlPage*>(UrlDialog);
    // The address and file name are read once the download ends; an error keeps the address page
    // shown.
    page->WhenDownloaded([this, page] {
        const std::string url = page->Controller().GetUrl().toStdString();
        const std::string file = page->Controller().GetSaveToFileName().toStdString();
        try {
            OpenSourceFile(file);
            // The session remembers the address: a run from the session file downloads it again.
            if (auto* source = dynamic_cast<TFileSourceOptions*>(Session->SourceSet->Source.get()))
                source->SourceUrl = url;
        } catch (const std::exception& e) {
            TWizardMessages::Show(UrlDialog, e.what());
            return;
        }
        Switch(UrlDialog, SourceDialog);
    });
}

void T1To1Wizard::ShowLoaded() {
    // A session read from an address shows its address and file on the first page.
    if (UrlDialog) {
        if (auto* source = dynamic_cast<TFileSourceOptions*>(Session->SourceSet->Source.get())) {
            auto* page = static_cast<TOpenUrlPage*>(UrlDialog);
            page->Form->SetUrl(QString::fromStdString(source->SourceUrl));
            page->Form->SetSaveToFileName(QString::fromStdString(source->SourceFile));
        }
    }
    TConvertWizard::ShowLoaded();
}

// Destination and field map share the target page; rows selection and miscellaneous options share
// the summary page.
void T1To1Wizard::BindPackages() {
    Packages->SourcePackage.Bind(SourceDialog);
    Packages->DestPackage.Bind(TargetDialog);
    Packages->FieldMapPackage.Bind(TargetDialog);
    Packages->RowsSelectPackage.Bind(SummaryDialog);
    Packages->MiscPackage.Bind(SummaryDialog);
    Packages->ExecutePackage.Bind(ConvertDialog);
}

// Only validates; the source options reach the session through Mapper.SaveAll in GoToConvert or
// when the save agent commits the pages.
void T1To1Wizard::SourceDone() {
    if (!Configuration->SourceSet->ValidateAll()) return;
    Switch(SourceDialog, TargetDialog);
}

// ---- N to 1 ----

TNTo1Wizard::TNTo1Wizard(std::unique_ptr<TConvertTypeOptions> options, QWidget* parent)
    : TConvertWizard(std::move(options), parent) {
    Build();
}

void TNTo1Wizard::CreateSourceDialogs() {
    // The folder page is always first; a first-file page follows only when the type without its
    // set part is a file source type.
    FolderDialog = CreateDialog(Options->SourceType, "SourceSet");
    FolderDialog->HideBack();
    FolderDialog->OnNext = [this] { SetDone(); };
    if (TConvertSessionObjectFactory::IsFileSourceType(TConvertTypeOptions::StripSet(Options->SourceType))) {
        FirstFileDialog = CreateDialog(TConvertTypeOptions::StripSet(Options->SourceType), "SourceFirst");
        FirstFileDialog->OnNext = [this] { FirstDone(); };
    }
}

// The title count follows the dialogs, four or five, in step order.
void TNTo1Wizard::FillTitles() {
    Titles = {{"Open Source", "Open Source Set"}};
    if (FirstFileDialog) Titles.push_back({"Source Config", "Config Source"});
    Titles.push_back({"Target", "Set Target"});
    Titles.push_back({"Summary", "Summary"});
    Titles.push_back({"Convert", "Convert Data"});
}

void TNTo1Wizard::BindPackages() {
    Packages->SetSourcePackage.FolderPart.Bind(FolderDialog);
    // The set type is assigned even when there is no first-file dialog to bind.
    Packages->SetSourcePackage.FilePart.SetType = "SetTypeNTo1";
    if (FirstFileDialog) Packages->SetSourcePackage.FilePart.Bind(FirstFileDialog);
    Packages->DestPackage.Bind(TargetDialog);
    Packages->FieldMapPackage.Bind(TargetDialog);
    Packages->RowsSelectPackage.Bind(SummaryDialog);
    Packages->MiscPackage.Bind(SummaryDialog);
    Packages->ExecutePackage.Bind(ConvertDialog);
}

void TNTo1Wizard::AfterCreateSession() {
    Session->DestSet->Dest->IsMultiItem = true;
}

// Validates and saves the folder, selects the first item when there is any, then shows the first
// file; it moves to the first-file page when one exists and to the target page otherwise.
void TNTo1Wizard::SetDone() {
    auto* set = static_cast<TNItemSourceSetController*>(Configuration->SourceSet.get());
    try {
        if (!set->Folder->ValidateAll()) return;
        set->Folder->SaveSessionOptions();
        if (Session->SourceSet->GetItemCount() > 0) Session->SourceSet->SelectItem(0);
        set->ShowFirstFile();
    } catch (const std::exception& e) {
        TWizardMessages::Show(FolderDialog, e.what());
        return;
    }
    Switch(FolderDialog, FirstFileDialog ? FirstFileDialog : TargetDialog);
}

void TNTo1Wizard::FirstDone() {
    if (!Configuration->SourceSet->ValidateAll()) return;
    Switch(FirstFileDialog, TargetDialog);
}

// sourceStoreType is used only for 1-to-1; an empty value becomes "File". An N-to-1 wizard ignores
// it.
std::unique_ptr<TConvertWizard> NewConvertWizard(bool nTo1, QWidget* parent,
                                                 const std::string& sourceStoreType) {
    auto options = TConvertTypeOptions::CreateForType(nTo1 ? "RdfSetToTable" : "RdfToTable");
    if (!nTo1) options->SourceStoreType = sourceStoreType.empty() ? "File" : sourceStoreType;
    if (nTo1) return std::make_unique<TNTo1Wizard>(std::move(options), parent);
    return std::make_unique<T1To1Wizard>(std::move(options), parent);
}

} // namespace quandrel
